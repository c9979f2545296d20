#include "io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "tool_error.h"

namespace lumivex_tool {
namespace {

std::string systemError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Temporary names an interrupt must remove; fixed storage, since the handler may not allocate.
constexpr int kCleanupSlots = 4;
constexpr size_t kPathCapacity = 4096;
char cleanupPaths[kCleanupSlots][kPathCapacity];
volatile sig_atomic_t cleanupUsed[kCleanupSlots];

void removeTemporariesAndExit(int signalNumber) {
  for (int i = 0; i < kCleanupSlots; ++i) {
    if (cleanupUsed[i]) unlink(cleanupPaths[i]);
  }
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

int claimCleanupSlot(const std::string& path) {
  if (path.size() >= kPathCapacity) return -1;
  for (int i = 0; i < kCleanupSlots; ++i) {
    if (!cleanupUsed[i]) {
      std::memcpy(cleanupPaths[i], path.c_str(), path.size() + 1);
      cleanupUsed[i] = 1;
      return i;
    }
  }
  return -1;
}

}  // namespace

void installCleanupOnSignals() {
  for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, removeTemporariesAndExit);
}

InputStream::InputStream(const std::string& path) : shownName(displayName(path, false)) {
  if (path == "-") {
    file = stdin;
  } else {
    file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw ToolError(shownName, systemError("cannot read"));
    owned = true;
  }
  struct stat info {};
  if (fstat(fileno(file), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      std::fclose(file);
      file = nullptr;
      throw ToolError(shownName, "cannot read: Is a directory");
    }
    if (S_ISREG(info.st_mode)) size = static_cast<int64_t>(info.st_size);
  }
}

InputStream::~InputStream() {
  if (owned && file != nullptr) std::fclose(file);
}

std::string InputStream::peek(size_t n) {
  while (pending.size() < n) {
    char buffer[256];
    const size_t want = std::min(sizeof buffer, n - pending.size());
    const size_t got = std::fread(buffer, 1, want, file);
    if (std::ferror(file)) throw ToolError(shownName, systemError("cannot read"));
    pending.append(buffer, got);
    if (got < want) break;
  }
  return pending.substr(0, std::min(n, pending.size()));
}

size_t InputStream::read(uint8_t* destination, size_t n) {
  const size_t fromPending = std::min(n, pending.size());
  std::memcpy(destination, pending.data(), fromPending);
  pending.erase(0, fromPending);
  if (fromPending == n) return n;
  const size_t got = std::fread(destination + fromPending, 1, n - fromPending, file);
  if (std::ferror(file)) throw ToolError(shownName, systemError("cannot read"));
  return fromPending + got;
}

std::vector<uint8_t> InputStream::readAll() {
  std::vector<uint8_t> all(pending.begin(), pending.end());
  pending.clear();
  uint8_t buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    all.insert(all.end(), buffer, buffer + got);
  }
  if (std::ferror(file)) throw ToolError(shownName, systemError("cannot read"));
  return all;
}

bool InputStream::seek(int64_t offset) {
  if (size < 0 || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  pending.clear();
  return true;
}

OutputFile::OutputFile(const std::string& path) : target(path), shownName(displayName(path, true)) {
  if (path == "-") {
    file = stdout;
    return;
  }
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = directory + "." + base + ".lumivex-XXXXXX";
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) throw ToolError(shownName, systemError("cannot write"));
  temporary = pattern;
  slot = claimCleanupSlot(temporary);
  // mkstemp makes the file private; give it the permissions a plain create would.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(descriptor, 0666 & ~mask);
  file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    close(descriptor);
    discard();
    throw ToolError(shownName, systemError("cannot write"));
  }
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::write(const void* data, size_t n) {
  if (std::fwrite(data, 1, n, file) != n) throw ToolError(shownName, systemError("cannot write"));
}

bool OutputFile::seek(int64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool OutputFile::seekable() const {
  struct stat info {};
  return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

void OutputFile::commit() {
  if (std::fflush(file) != 0) throw ToolError(shownName, systemError("cannot write"));
  if (temporary.empty()) return;
  const int closed = std::fclose(file);
  file = nullptr;
  if (closed != 0) throw ToolError(shownName, systemError("cannot write"));
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    throw ToolError(shownName, systemError("cannot write"));
  }
  if (slot >= 0) cleanupUsed[slot] = 0;
  temporary.clear();
}

void OutputFile::discard() {
  if (temporary.empty()) return;
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  unlink(temporary.c_str());
  if (slot >= 0) cleanupUsed[slot] = 0;
  temporary.clear();
}

}  // namespace lumivex_tool
