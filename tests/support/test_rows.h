// Row fixtures shared by the kernel tests and benchmarks: filled rows of an exact size (so
// ASan sees any overrun) and output rows with canary bytes on both sides.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace orvan {
namespace testing_support {

using Bytes = std::vector<uint8_t>;

// A named way of filling a row; seed makes each row of a test different.
struct Fill {
  const char* name;
  Bytes (*make)(uint32_t length, uint32_t seed);
};

inline Bytes randomBytes(uint32_t length, uint32_t seed) {
  std::mt19937 rng(seed * 2654435761u + 12345u);
  Bytes bytes(length);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng() >> 24);
  return bytes;
}

inline const std::vector<Fill>& fills() {
  static const std::vector<Fill> kFills = {
      {"random", randomBytes},
      {"zeros", [](uint32_t n, uint32_t) { return Bytes(n, 0); }},
      {"ones255", [](uint32_t n, uint32_t) { return Bytes(n, 255); }},
      {"stripes", [](uint32_t n, uint32_t seed) {
         Bytes bytes(n);
         for (uint32_t i = 0; i < n; ++i) bytes[i] = ((i + seed) & 1) ? 255 : 0;
         return bytes;
       }},
  };
  return kFills;
}

// A row of a given length placed at an offset inside a larger buffer whose other bytes are a
// canary: a kernel that writes outside the row changes them.
class GuardedRow {
 public:
  static constexpr uint32_t kGuard = 64;
  static constexpr uint8_t kCanary = 0xA5;

  explicit GuardedRow(uint32_t length, uint32_t offset = 0)
      : length_(length), offset_(offset), storage_(kGuard + offset + length + kGuard, kCanary) {}

  uint8_t* data() { return storage_.data() + kGuard + offset_; }
  const uint8_t* data() const { return storage_.data() + kGuard + offset_; }
  uint32_t size() const { return length_; }
  Bytes bytes() const { return Bytes(data(), data() + length_); }

  bool guardsIntact() const {
    for (uint32_t i = 0; i < kGuard + offset_; ++i)
      if (storage_[i] != kCanary) return false;
    for (size_t i = kGuard + offset_ + length_; i < storage_.size(); ++i)
      if (storage_[i] != kCanary) return false;
    return true;
  }

 private:
  uint32_t length_;
  uint32_t offset_;
  Bytes storage_;
};

// Input bytes copied to an exact-size heap block at an offset of 0 or 1 from its start, so that
// an unaligned source is exercised and ASan catches reads past the end.
class OffsetRow {
 public:
  OffsetRow(const Bytes& bytes, uint32_t offset)
      : storage_(new uint8_t[bytes.size() + offset]), offset_(offset), size_(bytes.size()) {
    if (!bytes.empty()) std::memcpy(storage_ + offset_, bytes.data(), bytes.size());
  }
  ~OffsetRow() { delete[] storage_; }
  OffsetRow(const OffsetRow&) = delete;
  OffsetRow& operator=(const OffsetRow&) = delete;
  const uint8_t* data() const { return storage_ + offset_; }
  size_t size() const { return size_; }

 private:
  uint8_t* storage_;
  uint32_t offset_;
  size_t size_;
};

}  // namespace testing_support
}  // namespace orvan
