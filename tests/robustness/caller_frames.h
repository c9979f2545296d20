// Frames in caller memory for the front-end robustness tests: planes with a chosen stride whose
// padding holds a canary, and one call of each front end over them.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "lumivex.h"

namespace orvan {
namespace testing_support {

constexpr uint8_t kPaddingCanary = 0xC3;

// rows x rowBytes, `stride` apart (stride 0 stands for rowBytes and is passed on as 0).
class CallerPlane {
 public:
  CallerPlane(uint32_t rows, uint32_t rowBytes, uint32_t stride = 0)
      : rows_(rows),
        rowBytes_(rowBytes),
        stride_(stride),
        bytes_(rows == 0 ? 0 : size_t{step()} * (rows - 1) + rowBytes, kPaddingCanary) {}

  uint32_t rows() const { return rows_; }
  uint32_t rowBytes() const { return rowBytes_; }
  uint32_t stride() const { return stride_; }  // as passed to the library
  uint32_t step() const { return stride_ == 0 ? rowBytes_ : stride_; }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  uint8_t* row(uint32_t y) { return bytes_.data() + size_t{step()} * y; }
  const uint8_t* row(uint32_t y) const { return bytes_.data() + size_t{step()} * y; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  void randomise(uint32_t seed) {
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < rows_; ++y)
      for (uint32_t x = 0; x < rowBytes_; ++x) row(y)[x] = static_cast<uint8_t>(rng() >> 24);
  }
  void fill(uint8_t value) {
    for (uint32_t y = 0; y < rows_ && rowBytes_ > 0; ++y) std::memset(row(y), value, rowBytes_);
  }
  // Rows of the top-left region of regionRows x regionBytes, packed.
  std::vector<uint8_t> region(uint32_t regionRows, uint32_t regionBytes) const {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < regionRows; ++y) out.insert(out.end(), row(y), row(y) + regionBytes);
    return out;
  }
  // Bytes outside that region, packed, padding included.
  std::vector<uint8_t> outside(uint32_t regionRows, uint32_t regionBytes) const {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bytes_.size(); ++i) {
      const size_t y = i / step(), x = i % step();
      if (y >= regionRows || x >= regionBytes) out.push_back(bytes_[i]);
    }
    return out;
  }

 private:
  uint32_t rows_, rowBytes_, stride_;
  std::vector<uint8_t> bytes_;
};

// The two planes of an NV21 frame of width x height; each stride gets `padding` extra bytes
// (or is passed as 0 when zeroStride).
struct Nv21Frame {
  Nv21Frame(uint32_t width, uint32_t height, uint32_t padding = 0, bool zeroStride = false)
      : luma(height, width, zeroStride ? 0 : width + padding),
        chroma(height / 2, 2 * (width / 2), zeroStride ? 0 : 2 * (width / 2) + padding) {}
  CallerPlane luma, chroma;
};

struct Region {
  uint32_t x = ~0u, y = ~0u, width = ~0u, height = ~0u;
  bool operator==(const Region& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

inline Region process(LumivexWrapper& wrapper, const Nv21Frame& in, Nv21Frame& out) {
  Region r;
  const int result = wrapper.process(
      in.luma.data(), in.chroma.data(), in.luma.stride(), in.chroma.stride(), out.luma.data(),
      out.chroma.data(), out.luma.stride(), out.chroma.stride(), r.x, r.y, r.width, r.height);
  if (result != 1) r = Region{};
  return r;
}

inline Region processInPlace(LumivexWrapper& wrapper, Nv21Frame& frame) {
  Region r;
  const int result =
      wrapper.process(frame.luma.data(), frame.chroma.data(), frame.luma.stride(),
                      frame.chroma.stride(), frame.luma.data(), frame.chroma.data(),
                      frame.luma.stride(), frame.chroma.stride(), r.x, r.y, r.width, r.height);
  if (result != 1) r = Region{};
  return r;
}

// An RGBA frame of width x height.
inline CallerPlane rgbaFrame(uint32_t width, uint32_t height, uint32_t padding = 0,
                             bool zeroStride = false) {
  return CallerPlane(height, 4 * width, zeroStride ? 0 : 4 * width + padding);
}

inline Region process(LumivexAppApi& api, const CallerPlane& in, CallerPlane& out) {
  Region r;
  if (api.process(in.data(), in.stride(), out.data(), out.stride(), r.x, r.y, r.width, r.height) !=
      1)
    r = Region{};
  return r;
}

}  // namespace testing_support
}  // namespace orvan
