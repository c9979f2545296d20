/*
 * Reads a file or standard input through a FILE, holding bytes that were looked at early in
 * `pending`. The constructor opens the source and records a size for regular files alone. peek()
 * fills `pending`, and read() and readAll() hand those bytes out before going on to the FILE, so a
 * pipe can be inspected without losing its start.
 */
#include "io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool_error.h"

namespace lumivex_tool {
namespace {

std::string systemError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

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
      // The destructor does not run when a constructor throws, so the file is closed here.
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
    // A short count means the stream has ended, so peek(12) on a 5-byte file returns 5 bytes
    // instead of looping.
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
  // Standard input redirected from a regular file has a size and can seek too. `pending` is
  // cleared after the move succeeds, so a refused seek loses nothing that was peeked.
  if (size < 0 || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  pending.clear();
  return true;
}

}  // namespace lumivex_tool
