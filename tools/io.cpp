#include "io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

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
      std::fclose(file);
      file = nullptr;
      throw ToolError(shownName, "cannot read: Is a directory");
    }
    if (S_ISREG(info.st_mode)) size = static_cast<int64_t>(info.st_size);
  }
}

InputStream::~InputStream() {
  if (mapped != nullptr) munmap(mapped, static_cast<size_t>(size));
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

int64_t InputStream::position() {
  const off_t at = ftello(file);
  return at < 0 ? -1 : static_cast<int64_t>(at) - static_cast<int64_t>(pending.size());
}

const uint8_t* InputStream::mapping() {
  if (mappingTried) return mapped;
  mappingTried = true;
  if (size <= 0 || static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max()) {
    return nullptr;
  }
  void* at = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fileno(file), 0);
  if (at == MAP_FAILED) return nullptr;
  mapped = static_cast<uint8_t*>(at);
  madvise(mapped, static_cast<size_t>(size), MADV_SEQUENTIAL);
  return mapped;
}

namespace {

const uintptr_t kPageMask = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)) - 1;

}  // namespace

void InputStream::prepare(uint64_t offset, uint64_t n) {
  if (mapped == nullptr || n == 0) return;
  const uintptr_t first = reinterpret_cast<uintptr_t>(mapped + offset) & ~kPageMask;
  const uintptr_t end = reinterpret_cast<uintptr_t>(mapped + offset + n);
  // Read-ahead only: mapping the pages in here as well (MADV_POPULATE_READ) made the reader
  // slower than the faults it saved the library.
  madvise(reinterpret_cast<void*>(first), end - first, MADV_WILLNEED);
}

void InputStream::release(uint64_t offset, uint64_t n) {
  if (mapped == nullptr || n == 0) return;
  // Whole pages inside the range only: a page shared with bytes still in use stays.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(mapped + offset) + kPageMask) & ~kPageMask;
  const uintptr_t end = reinterpret_cast<uintptr_t>(mapped + offset + n) & ~kPageMask;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

}  // namespace lumivex_tool
