// Memory for rows and planes that sits between two inaccessible pages, so that the first read
// or write outside it faults, in every build (not only under AddressSanitizer).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>

namespace orvan {
namespace testing_support {

// [guard page][capacity rounded up to whole pages][guard page]. A block of n bytes is placed
// either ending right before the upper guard (an overrun faults) or starting right after the
// lower one (an underrun faults).
class GuardedBlock {
 public:
  enum class Placement { kEndAtGuard, kStartAtGuard };

  explicit GuardedBlock(size_t capacity) : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    pages_ = (capacity + page_ - 1) / page_ * page_;
    mapped_ = static_cast<uint8_t*>(mmap(nullptr, pages_ + 2 * page_, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (mapped_ == MAP_FAILED || mprotect(mapped_, page_, PROT_NONE) != 0 ||
        mprotect(mapped_ + page_ + pages_, page_, PROT_NONE) != 0) {
      std::abort();  // the test cannot work without its guards
    }
  }
  ~GuardedBlock() { munmap(mapped_, pages_ + 2 * page_); }
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;

  size_t capacity() const { return pages_; }

  // Where n bytes (n <= capacity()) begin under the given placement.
  uint8_t* place(size_t n, Placement placement) {
    return placement == Placement::kEndAtGuard ? mapped_ + page_ + pages_ - n : mapped_ + page_;
  }

  // Fills the whole usable area with seeded bytes.
  void randomise(uint32_t seed) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < pages_; ++i) mapped_[page_ + i] = static_cast<uint8_t>(rng() >> 24);
  }

 private:
  size_t page_;
  size_t pages_ = 0;
  uint8_t* mapped_ = nullptr;
};

// Bytes of a plane of `rows` rows of rowBytes, `stride` apart: the last row has no padding.
inline size_t planeBytes(uint32_t rows, uint32_t rowBytes, uint32_t stride) {
  return rows == 0 ? 0 : size_t{stride} * (rows - 1) + rowBytes;
}

}  // namespace testing_support
}  // namespace orvan
