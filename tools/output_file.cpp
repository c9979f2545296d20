// Outputs (io.h): unnamed or hidden until complete, in place where they are not regular files,
// and the signal handler that removes hidden names.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "io.h"
#include "tool_error.h"

namespace lumivex_tool {
namespace {

// The text comes from errno as it stands at the call, so cleanup between a failing call and this
// one must save and restore errno, as the retry loops below do.
std::string systemError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Hidden names a signal must remove. Fixed storage and lock-free states, since the handler may
// neither allocate nor lock; outputs of several threads claim slots at once.
constexpr int kCleanupSlots = 256;
// Includes the terminating NUL, so the longest path a slot holds has PATH_MAX - 1 bytes.
constexpr size_t kPathCapacity = PATH_MAX;
// A slot goes from kFree to kFilling to kInUse and back to kFree. kFilling keeps other threads out
// while the path is copied and keeps the handler from unlinking a half-written name.
enum SlotState : int { kFree, kFilling, kInUse };
char cleanupPaths[kCleanupSlots][kPathCapacity];
std::atomic<int> cleanupStates[kCleanupSlots];

// Returns the slot's index, or -1 when the path does not fit or every slot is taken.
int claimCleanupSlot(const std::string& path) {
  if (path.size() >= kPathCapacity) return -1;
  for (int i = 0; i < kCleanupSlots; ++i) {
    // Set afresh on each pass, because a failed exchange overwrites it with the state it found.
    int expected = kFree;
    if (cleanupStates[i].compare_exchange_strong(expected, kFilling)) {
      std::memcpy(cleanupPaths[i], path.c_str(), path.size() + 1);
      // Stored only after the whole path is copied: a handler that sees kInUse also sees the
      // complete name.
      cleanupStates[i].store(kInUse);
      return i;
    }
  }
  return -1;
}

// Resets the caller's index to -1, so releasing twice cannot free a slot that another output has
// claimed since.
void releaseCleanupSlot(int& slot) {
  if (slot >= 0) cleanupStates[slot].store(kFree);
  slot = -1;
}

void removeTemporariesAndEnd(int signalNumber) {
  const int savedErrno = errno;
  for (int i = 0; i < kCleanupSlots; ++i) {
    // The name may not exist yet, or may already have been renamed to its target; unlink then just
    // fails and the loop goes on.
    if (cleanupStates[i].load() == kInUse) unlink(cleanupPaths[i]);
  }
  errno = savedErrno;
  // SA_RESETHAND has restored the default action; the signal is blocked until the handler
  // returns, and then ends the process as it would have without the handler.
  raise(signalNumber);
}

// A hidden name beside the target, unique with high probability; callers retry on EEXIST.
std::string hiddenName(const std::string& folder, const std::string& leaf) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // One generator per thread, so threads need no lock here and do not share a sequence.
  thread_local std::mt19937_64 random(std::random_device{}() ^ static_cast<uint64_t>(getpid()));
  std::string suffix(6, 'a');
  // sizeof counts the closing NUL, so the divisor is 63 - 1 = 62 and the index stays within 0 to
  // 61. Six letters give 62^6, about 57 billion, suffixes.
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  // "out/" and "a.png" give, for instance, "out/.a.png.lumivex-k3Zp0Q". Staying in the target's
  // folder keeps the later rename within one file system.
  return folder + "." + leaf + ".lumivex-" + suffix;
}

// Keeps the slash, so folder + leaf gives the path back: "a/b.png" splits into "a/" and "b.png",
// "/x" into "/" and "x". A bare name has the folder "", which callers turn into "." before opening
// it.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string leafOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The descriptor number of "/proc/PID/fd/N" (or ".../task/TID/fd/N") of this process, else -1.
int ownDescriptor(const std::string& canonical) {
  // The closing slash keeps process 12 from matching "/proc/123/".
  const std::string own = "/proc/" + std::to_string(getpid()) + "/";
  if (canonical.compare(0, own.size(), own) != 0) return -1;
  const size_t fd = canonical.rfind("/fd/");
  if (fd == std::string::npos) return -1;
  const std::string number = canonical.substr(fd + 4);
  // At most nine digits, so the value (999999999 at most) fits an int and atoi cannot overflow.
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  return std::atoi(number.c_str());
}

// Follows the symbolic links of `path` to the file they name. Returns true when a step is an
// open descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N: the folder resolves into /proc),
// which is written in place; `descriptor` is its number when it is one of this process.
bool followLinks(const std::string& path, std::string& resolved, int& descriptor) {
  std::string current = path;
  // Links that form a loop would never end the walk; after 40 steps the name reached so far is
  // taken as it is.
  for (int step = 0; step < 40; ++step) {
    const std::string folder = folderOf(current);
    char canonicalFolder[PATH_MAX];
    // Only the folder is made canonical. Resolving the whole path would also follow the
    // descriptor's own link and lose its number: "/dev/fd/5" has the folder "/proc/PID/fd", hence
    // descriptor 5.
    if (realpath(folder.empty() ? "." : folder.c_str(), canonicalFolder) != nullptr) {
      const std::string canonical = std::string(canonicalFolder) + "/" + leafOf(current);
      if (canonical.compare(0, 6, "/proc/") == 0) {
        descriptor = ownDescriptor(canonical);
        resolved = current;
        return true;
      }
    }
    struct stat info {};
    char link[PATH_MAX];
    // Anything but a symbolic link ends the walk, a missing file included, so a dangling link
    // yields the name it points to and the output is created there.
    const ssize_t length = lstat(current.c_str(), &info) == 0 && S_ISLNK(info.st_mode)
                               ? readlink(current.c_str(), link, sizeof link - 1)
                               : -1;
    if (length < 0) break;
    const std::string next(link, static_cast<size_t>(length));
    // A relative link counts from the folder that holds it: "a/b" pointing to "../c" becomes
    // "a/../c".
    current = next[0] == '/' ? next : folder + next;
  }
  resolved = current;
  return false;
}

}  // namespace

bool namedTemporariesForced() {
  const char* value = std::getenv("LUMIVEX_TOOL_NAMED_TEMPORARIES");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

void installCleanupOnSignals() {
  // Signals whose default action ends the process. SIGKILL is absent because it cannot be caught.
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGIO
  signals.push_back(SIGIO);
#endif
#ifdef SIGRTMIN
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
#endif
  struct sigaction action {};
  action.sa_handler = removeTemporariesAndEnd;
  // Blocks the other signals while the handler runs, so none can end the process halfway through
  // the removal.
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int s : signals) {
    struct sigaction previous {};
    if (sigaction(s, nullptr, &previous) != 0) continue;
    // Ignored by whoever started us (nohup), or handled by a runtime: left as it is.
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) continue;
    sigaction(s, &action, nullptr);
  }
}

// Picks one of three ways to write: the shared stdout stream, an existing descriptor or special
// file in place, or a replacement that takes the target's name only at commit().
OutputFile::OutputFile(const std::string& path) : shownName(displayName(path, true)) {
  if (path == "-") {
    openInPlace(path, true);
    return;
  }
  std::string resolved;
  int descriptor = -1;
  if (followLinks(path, resolved, descriptor)) {
    if (descriptor == STDOUT_FILENO) {
      openInPlace(path, true);
      return;
    }
    if (descriptor >= 0) {
      // A duplicate, so closing this output leaves the original descriptor open for its other
      // users.
      const int copy = dup(descriptor);
      file = copy >= 0 ? fdopen(copy, "wb") : nullptr;
      if (file == nullptr) {
        if (copy >= 0) close(copy);
        throw ToolError(shownName, systemError("cannot write"));
      }
      ownsFile = true;
      return;
    }
    openInPlace(resolved, false);
    return;
  }
  struct stat existing {};
  const bool exists = stat(resolved.c_str(), &existing) == 0;
  // Refused now, since a rename over a folder would fail only after all the output had been
  // produced.
  if (exists && S_ISDIR(existing.st_mode)) throw ToolError(shownName, "cannot write: is a folder");
  if (exists && !S_ISREG(existing.st_mode)) {
    openInPlace(resolved, false);
    return;
  }
  // The resolved name, not the one given: commit() then replaces the file behind a symbolic link
  // and the link itself survives.
  target = resolved;
  openReplacement(folderOf(resolved), leafOf(resolved), exists, existing);
}

// For stdout, ownsFile is not set here, which keeps discard() from closing a stream the rest of
// the process uses.
void OutputFile::openInPlace(const std::string& path, bool standardOutput) {
  kind = Kind::InPlace;
  if (standardOutput) {
    file = stdout;
    return;
  }
  // Neither creates nor truncates: the name must exist already. O_NOCTTY keeps a terminal opened
  // here from becoming the controlling one.
  int descriptor = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0 && errno == ENXIO) {
    // A listening socket: its reader gets the bytes over a connection.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, to leave room for the NUL. A longer path keeps descriptor at -1 and errno at
    // ENXIO for the error below.
    if (path.size() < sizeof address.sun_path) {
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (descriptor >= 0 &&
          connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // close() may change errno, and the message should give the reason connect() failed.
        const int error = errno;
        close(descriptor);
        descriptor = -1;
        errno = error;
      }
    }
  }
  if (descriptor < 0) throw ToolError(shownName, systemError("cannot write"));
  file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    close(descriptor);
    throw ToolError(shownName, systemError("cannot write"));
  }
  ownsFile = true;
}

// Prefers a file without a name, which vanishes with its descriptor however the process ends.
// Where the file system or the missing /proc rules that out, it creates a hidden name and
// registers it for the signal handler.
void OutputFile::openReplacement(const std::string& folder, const std::string& leaf, bool exists,
                                 const struct stat& existing) {
  int descriptor = -1;
  if (!namedTemporariesForced()) {
    descriptor =
        open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Linking it in later goes through /proc; without /proc the hidden-name scheme is used.
    if (descriptor >= 0 &&
        access(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), F_OK) != 0) {
      close(descriptor);
      descriptor = -1;
    }
  }
  if (descriptor >= 0) {
    kind = Kind::Unnamed;
  } else {
    kind = Kind::Named;
    for (int attempt = 0; descriptor < 0 && attempt < 100; ++attempt) {
      temporary = hiddenName(folder, leaf);
      slot = claimCleanupSlot(temporary);  // before the name exists, so no signal misses it
      if (slot < 0) throw ToolError(shownName, "cannot write: too many outputs open at once");
      // O_EXCL makes an existing name fail with EEXIST instead of being opened, so the loop tries
      // another suffix; other errors end it.
      descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (descriptor < 0) {
        const int error = errno;
        releaseCleanupSlot(slot);
        temporary.clear();
        errno = error;
        if (error != EEXIST) break;
      }
    }
    if (descriptor < 0) throw ToolError(shownName, systemError("cannot write"));
  }
  if (exists) keepOwnerAndMode(descriptor, existing);
  file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    close(descriptor);
    // Needed because a constructor that throws runs no destructor: without this the hidden file
    // and its slot would stay behind.
    discard();
    throw ToolError(shownName, systemError("cannot write"));
  }
  ownsFile = true;
}

// Ownership is changed before the mode, as changing the owner can clear the set-user and set-group
// bits.
void OutputFile::keepOwnerAndMode(int descriptor, const struct stat& existing) {
  // Owner and group where allowed (root; the group where the user is a member), else the
  // group alone, else neither. Set-user and set-group bits stay only with their owner.
  if (fchown(descriptor, existing.st_uid, existing.st_gid) != 0) {
    (void)fchown(descriptor, static_cast<uid_t>(-1), existing.st_gid);
  }
  // Shows which owner and group the file really got, whatever the calls above achieved. A mode of
  // 04755 stays whole under the same owner and becomes 0755 under another.
  struct stat now {};
  mode_t mode = existing.st_mode & 07777;
  if (fstat(descriptor, &now) == 0) {
    if (now.st_uid != existing.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
    if (now.st_gid != existing.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
  }
  (void)fchmod(descriptor, mode);
}

// An output destroyed without commit() leaves a regular target untouched; after commit() no
// temporary name is left to remove.
OutputFile::~OutputFile() { discard(); }

void OutputFile::write(const void* data, size_t n) {
  // Staging closes the stream of a replacement and sets it to null, so this check must come before
  // any use of file.
  if (staged) throw ToolError(shownName, "cannot write: already complete");
  if (std::fwrite(data, 1, n, file) != n) throw ToolError(shownName, systemError("cannot write"));
}

void OutputFile::write(const struct iovec* parts, int count) {
  if (staged) throw ToolError(shownName, "cannot write: already complete");
  // writev goes past the stream's buffer, so bytes from earlier buffered writes must leave first
  // to keep their order.
  if (std::fflush(file) != 0) throw ToolError(shownName, systemError("cannot write"));
  // A copy, since a short write moves the start of a part and the caller's array is const.
  std::vector<struct iovec> left(parts, parts + count);
  size_t next = 0;
  while (next < left.size()) {
    const ssize_t wrote = writev(fileno(file), left.data() + next,
                                 static_cast<int>(std::min<size_t>(left.size() - next, IOV_MAX)));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw ToolError(shownName, systemError("cannot write"));
    // A short write: skip what went out and write the rest.
    size_t done = static_cast<size_t>(wrote);
    while (next < left.size() && done >= left[next].iov_len) done -= left[next++].iov_len;
    // With parts of 4, 6 and 5 bytes and 7 written, the first part is skipped and the second goes
    // on from its byte 3 with 3 bytes left.
    if (next < left.size()) {
      left[next].iov_base = static_cast<uint8_t*>(left[next].iov_base) + done;
      left[next].iov_len -= done;
    }
  }
}

bool OutputFile::seek(int64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Goes by the type of the open file, so standard output counts as seekable when it is redirected
// to a regular file.
bool OutputFile::seekable() const {
  struct stat info {};
  return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

// Does the work that can run out of space or fail on writing while the target still has its old
// content. If it throws after the hidden name exists, temporary and slot stay set for discard() to
// clean up.
void OutputFile::stage() {
  if (staged) return;
  if (std::fflush(file) != 0 || std::ferror(file)) {
    throw ToolError(shownName, systemError("cannot write"));
  }
  if (kind == Kind::Unnamed) {
    const std::string unnamed = "/proc/self/fd/" + std::to_string(fileno(file));
    int linked = -1;
    for (int attempt = 0; linked != 0 && attempt < 100; ++attempt) {
      temporary = hiddenName(folderOf(target), leafOf(target));
      slot = claimCleanupSlot(temporary);
      if (slot < 0) throw ToolError(shownName, "cannot write: too many outputs open at once");
      // AT_SYMLINK_FOLLOW makes the link lead to the open file rather than to the /proc entry.
      // linkat cannot replace an existing file, hence a hidden name first and a rename in
      // commit().
      linked = linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0) {
        const int error = errno;
        releaseCleanupSlot(slot);
        temporary.clear();
        errno = error;
        if (error != EEXIST) break;
      }
    }
    if (linked != 0) throw ToolError(shownName, systemError("cannot write"));
  }
  if (kind != Kind::InPlace) {
    const int closed = std::fclose(file);
    // Cleared before the result is checked: the stream is gone even when fclose fails, and
    // discard() must not close it again.
    file = nullptr;
    if (closed != 0) throw ToolError(shownName, systemError("cannot write"));
  }
  staged = true;
}

void OutputFile::commit() {
  stage();
  if (kind == Kind::InPlace) return;
  if (temporary.empty()) return;  // already committed
  // Replaces the target in one step, so readers find either the old file or the complete new one.
  // On failure the hidden name stays registered until discard().
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    throw ToolError(shownName, systemError("cannot write"));
  }
  releaseCleanupSlot(slot);
  temporary.clear();
}

// Safe to repeat, as each step resets what it used. The slot is released after the unlink, so a
// signal in between still finds the name.
void OutputFile::discard() {
  if (file != nullptr && ownsFile) std::fclose(file);
  file = nullptr;
  if (!temporary.empty()) unlink(temporary.c_str());
  temporary.clear();
  releaseCleanupSlot(slot);
}

// Two passes, so a write error in any output shows before the first target is replaced. The
// renames are still separate: if one fails, those before it stand. Null entries are skipped.
void commitAll(const std::vector<OutputFile*>& outputs) {
  for (OutputFile* output : outputs) {
    if (output != nullptr) output->stage();
  }
  for (OutputFile* output : outputs) {
    if (output != nullptr) output->commit();
  }
}

}  // namespace lumivex_tool
