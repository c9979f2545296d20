// Frames in caller memory for the front-end and export tests: planes with a chosen stride whose
// padding holds a canary, one call of each front end over them, and both front ends behind one
// face (FrontEndUnderTest) so that a behaviour is one test with NV21 and RGBA as its rows.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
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
  // True when every byte after a row and before the next still holds the canary.
  bool paddingIntact() const {
    for (uint32_t y = 0; y + 1 < rows_; ++y)
      for (uint32_t x = rowBytes_; x < step(); ++x)
        if (row(y)[x] != kPaddingCanary) return false;
    return true;
  }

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
struct Strides {
  uint32_t luma, chroma;  // as passed to the library (0 = packed)
};
struct Nv21Frame {
  Nv21Frame(uint32_t width, uint32_t height, uint32_t padding = 0, bool zeroStride = false)
      : luma(height, width, zeroStride ? 0 : width + padding),
        chroma(height / 2, 2 * (width / 2), zeroStride ? 0 : 2 * (width / 2) + padding) {}
  Nv21Frame(uint32_t width, uint32_t height, Strides strides)
      : luma(height, width, strides.luma), chroma(height / 2, 2 * (width / 2), strides.chroma) {}
  void randomise(uint32_t seed) {
    luma.randomise(seed);
    chroma.randomise(seed + 1);
  }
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

// A frame of either front end: NV21 has planes {luma, chroma}, RGBA {rgba}.
struct CallerFrame {
  std::vector<CallerPlane> planes;
  void randomise(uint32_t seed) {
    for (size_t i = 0; i < planes.size(); ++i) planes[i].randomise(seed + static_cast<uint32_t>(i));
  }
  void fill(uint8_t value) {
    for (CallerPlane& plane : planes) plane.fill(value);
  }
};

// One front end of width x height behind the calls every behaviour needs.
class FrontEndUnderTest {
 public:
  virtual ~FrontEndUnderTest() = default;
  virtual const char* name() const = 0;
  virtual void init() = 0;
  virtual void release() = 0;
  virtual void setThreadCount(uint32_t threads) = 0;
  virtual bool hasEngine() const = 0;
  // A frame of this front end's layout; each stride gets `padding` extra bytes, or is 0.
  virtual CallerFrame frame(uint32_t padding = 0, bool zeroStride = false) const = 0;
  virtual Region process(const CallerFrame& in, CallerFrame& out) = 0;
  virtual Region processInPlace(CallerFrame& frame) = 0;
  // Rows and bytes per row of the region (0, 0, width, height) inside plane p.
  virtual uint32_t regionRows(size_t p, const Region& r) const = 0;
  virtual uint32_t regionBytes(size_t p, const Region& r) const = 0;
  // What a frame without an engine makes of in's region byte b of plane p.
  virtual uint8_t passedThrough(size_t p, uint32_t b, uint8_t in) const = 0;

  std::vector<uint8_t> region(const CallerFrame& f, size_t p, const Region& r) const {
    return f.planes[p].region(regionRows(p, r), regionBytes(p, r));
  }
  std::vector<uint8_t> outside(const CallerFrame& f, size_t p, const Region& r) const {
    return f.planes[p].outside(regionRows(p, r), regionBytes(p, r));
  }
};

class Nv21UnderTest final : public FrontEndUnderTest {
 public:
  Nv21UnderTest(uint32_t width, uint32_t height) : wrapper(width, height) {}
  const char* name() const override { return "Nv21"; }
  void init() override { wrapper.init(); }
  void release() override { wrapper.release(); }
  void setThreadCount(uint32_t threads) override { wrapper.setThreadCount(threads); }
  bool hasEngine() const override { return wrapper.engine != nullptr; }
  CallerFrame frame(uint32_t padding, bool zeroStride) const override {
    Nv21Frame f(wrapper.width, wrapper.height, padding, zeroStride);
    return CallerFrame{{f.luma, f.chroma}};
  }
  Region process(const CallerFrame& in, CallerFrame& out) override {
    Region r;
    const CallerPlane &inLuma = in.planes[0], &inChroma = in.planes[1];
    CallerPlane &outLuma = out.planes[0], &outChroma = out.planes[1];
    if (wrapper.process(inLuma.data(), inChroma.data(), inLuma.stride(), inChroma.stride(),
                        outLuma.data(), outChroma.data(), outLuma.stride(), outChroma.stride(), r.x,
                        r.y, r.width, r.height) != 1)
      r = Region{};
    return r;
  }
  Region processInPlace(CallerFrame& f) override { return process(f, f); }
  uint32_t regionRows(size_t p, const Region& r) const override {
    return p == 0 ? r.height : r.height / 2;
  }
  uint32_t regionBytes(size_t p, const Region& r) const override {
    return p == 0 ? r.width : 2 * (r.width / 2);
  }
  uint8_t passedThrough(size_t, uint32_t, uint8_t in) const override { return in; }

  LumivexWrapper wrapper;
};

class RgbaUnderTest final : public FrontEndUnderTest {
 public:
  RgbaUnderTest(uint32_t width, uint32_t height) : api(width, height) {}
  const char* name() const override { return "Rgba"; }
  void init() override { api.init(); }
  void release() override { api.release(); }
  void setThreadCount(uint32_t threads) override { api.setThreadCount(threads); }
  bool hasEngine() const override { return api.engine != nullptr; }
  CallerFrame frame(uint32_t padding, bool zeroStride) const override {
    return CallerFrame{{rgbaFrame(api.width, api.height, padding, zeroStride)}};
  }
  Region process(const CallerFrame& in, CallerFrame& out) override {
    return testing_support::process(api, in.planes[0], out.planes[0]);
  }
  Region processInPlace(CallerFrame& f) override { return process(f, f); }
  uint32_t regionRows(size_t, const Region& r) const override { return r.height; }
  uint32_t regionBytes(size_t, const Region& r) const override { return 4 * r.width; }
  uint8_t passedThrough(size_t, uint32_t b, uint8_t in) const override {
    return b % 4 == 3 ? 255 : in;  // colours kept, alpha opaque
  }

  LumivexAppApi api;
};

// The rows of a behaviour's table: each front end, made for a frame size.
struct FrontEndKind {
  const char* name;
  std::unique_ptr<FrontEndUnderTest> (*make)(uint32_t width, uint32_t height);
};

const FrontEndKind kFrontEndKinds[] = {
    {"Nv21",
     [](uint32_t w, uint32_t h) -> std::unique_ptr<FrontEndUnderTest> {
       return std::unique_ptr<FrontEndUnderTest>(new Nv21UnderTest(w, h));
     }},
    {"Rgba",
     [](uint32_t w, uint32_t h) -> std::unique_ptr<FrontEndUnderTest> {
       return std::unique_ptr<FrontEndUnderTest>(new RgbaUnderTest(w, h));
     }},
};

inline std::string frontEndKindName(const FrontEndKind& kind) { return kind.name; }
// So that a failing test names its row, not the bytes of the function pointer.
inline void PrintTo(const FrontEndKind& kind, std::ostream* out) { *out << kind.name; }

}  // namespace testing_support
}  // namespace orvan
