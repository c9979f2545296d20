// The per-object output controls of both front ends: strength, the turned output, the temporal
// restart, and the refusal of bad values. Each behaviour is checked against the plain output of
// a second object fed the same frames, and a turned output against a rotation written out
// here, a quarter turn at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lumivex.h"
#include "support/caller_frames.h"

namespace orvan {
namespace {

using testing_support::CallerPlane;
using testing_support::Region;
using Bytes = std::vector<uint8_t>;

// One plane of a frame: rows x elements, each element `size` bytes.
struct PlaneShape {
  uint32_t rows, elements, size;
};

// A front end behind the calls these tests make; frames are lists of planes.
class Controlled {
 public:
  virtual ~Controlled() = default;
  virtual std::vector<PlaneShape> shapes(bool transposed) const = 0;
  virtual void setStrength(float strength) = 0;
  virtual void setOutputRotation(uint32_t degrees, bool mirror) = 0;
  virtual void restartTemporal() = 0;
  virtual Region process(const std::vector<CallerPlane>& in, std::vector<CallerPlane>& out) = 0;

  // Planes of the upright or transposed layout, each stride padded by `padding` bytes.
  std::vector<CallerPlane> frame(bool transposed, uint32_t padding) const {
    std::vector<CallerPlane> planes;
    for (const PlaneShape& s : shapes(transposed)) {
      planes.emplace_back(s.rows, s.elements * s.size, s.elements * s.size + padding);
    }
    return planes;
  }
};

class Nv21Controlled final : public Controlled {
 public:
  Nv21Controlled(uint32_t w, uint32_t h) : wrapper(w, h) { wrapper.init(); }
  std::vector<PlaneShape> shapes(bool transposed) const override {
    const uint32_t w = transposed ? wrapper.height : wrapper.width;
    const uint32_t h = transposed ? wrapper.width : wrapper.height;
    return {{h, w, 1}, {h / 2, w / 2, 2}};
  }
  void setStrength(float s) override { wrapper.setStrength(s); }
  void setOutputRotation(uint32_t d, bool m) override { wrapper.setOutputRotation(d, m); }
  void restartTemporal() override { wrapper.restartTemporal(); }
  Region process(const std::vector<CallerPlane>& in, std::vector<CallerPlane>& out) override {
    Region r;
    wrapper.process(in[0].data(), in[1].data(), in[0].stride(), in[1].stride(), out[0].data(),
                    out[1].data(), out[0].stride(), out[1].stride(), r.x, r.y, r.width, r.height);
    return r;
  }
  LumivexWrapper wrapper;
};

class RgbaControlled final : public Controlled {
 public:
  RgbaControlled(uint32_t w, uint32_t h) : api(w, h) { api.init(); }
  std::vector<PlaneShape> shapes(bool transposed) const override {
    return {{transposed ? api.width : api.height, transposed ? api.height : api.width, 4}};
  }
  void setStrength(float s) override { api.setStrength(s); }
  void setOutputRotation(uint32_t d, bool m) override { api.setOutputRotation(d, m); }
  void restartTemporal() override { api.restartTemporal(); }
  Region process(const std::vector<CallerPlane>& in, std::vector<CallerPlane>& out) override {
    Region r;
    api.process(in[0].data(), in[0].stride(), out[0].data(), out[0].stride(), r.x, r.y, r.width,
                r.height);
    return r;
  }
  LumivexAppApi api;
};

struct Kind {
  const char* name;
  std::unique_ptr<Controlled> (*make)(uint32_t w, uint32_t h);
};
const Kind kKinds[] = {
    {"Nv21", [](uint32_t w, uint32_t h) -> std::unique_ptr<Controlled> {
       return std::make_unique<Nv21Controlled>(w, h);
     }},
    {"Rgba", [](uint32_t w, uint32_t h) -> std::unique_ptr<Controlled> {
       return std::make_unique<RgbaControlled>(w, h);
     }},
};
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

// A frame with structure the enhancement changes: gradients, a bright and a dark patch, noise.
std::vector<CallerPlane> scene(const Controlled& object, uint32_t padding, uint32_t seed) {
  std::vector<CallerPlane> planes = object.frame(false, padding);
  std::mt19937 rng(seed);
  for (CallerPlane& plane : planes) {
    for (uint32_t y = 0; y < plane.rows(); ++y) {
      for (uint32_t x = 0; x < plane.rowBytes(); ++x) {
        const int base = static_cast<int>((x * 3 + y * 5 + seed * 17) % 200) + 20;
        const int patch = (x / 40 + y / 30) % 3 == 0 ? 60 : 0;
        plane.row(y)[x] = static_cast<uint8_t>(std::min(255, base + patch + int(rng() % 24)));
      }
    }
  }
  return planes;
}

// What the plain object makes of the frame in place: the enhanced region and the input's border,
// the whole of today's output.
std::vector<CallerPlane> plainWhole(Controlled& plain, const std::vector<CallerPlane>& in) {
  std::vector<CallerPlane> whole = in;
  plain.process(whole, whole);
  return whole;
}

// Packed rows of a plane's elements, turned clockwise one quarter at a time and then mirrored.
Bytes turned(const CallerPlane& plane, PlaneShape shape, uint32_t degrees, bool mirror) {
  uint32_t rows = shape.rows, cols = shape.elements;
  const uint32_t e = shape.size;
  Bytes image(size_t{rows} * cols * e);
  for (uint32_t y = 0; y < rows; ++y) std::memcpy(&image[size_t{y} * cols * e], plane.row(y), cols * e);
  for (uint32_t quarter = 0; quarter < degrees / 90; ++quarter) {
    // A quarter turn clockwise: the new row i, column j is the old row rows - 1 - j, column i.
    Bytes next(image.size());
    for (uint32_t i = 0; i < cols; ++i)
      for (uint32_t j = 0; j < rows; ++j)
        std::memcpy(&next[(size_t{i} * rows + j) * e], &image[(size_t{rows - 1 - j} * cols + i) * e], e);
    image.swap(next);
    std::swap(rows, cols);
  }
  if (mirror) {
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t x = 0; x < cols / 2; ++x)
        for (uint32_t b = 0; b < e; ++b)
          std::swap(image[(size_t{y} * cols + x) * e + b],
                    image[(size_t{y} * cols + cols - 1 - x) * e + b]);
  }
  return image;
}

Bytes packedRows(const CallerPlane& plane) { return plane.region(plane.rows(), plane.rowBytes()); }

struct Size {
  uint32_t wh[2];
  uint32_t operator[](int i) const { return wh[i]; }
};

class OutputControlsTest : public testing::TestWithParam<Kind> {};

// ---- strength ----

TEST_P(OutputControlsTest, StrengthStaysWithinOneOfTheBlendAndMovesMonotonically) {
  const float kStrengths[] = {0.0f, 0.05f, 0.25f, 0.5f, 0.7f, 0.9f, 0.999f, 1.0f};
  // Odd with a border, a camera size, and rows wider than one tile (2104 luma bytes).
  for (const Size size : {Size{161, 97}, Size{320, 240}, Size{2104, 72}}) {
    SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
    auto plain = GetParam().make(size[0], size[1]);
    const std::vector<CallerPlane> in = scene(*plain, 5, 3);
    std::vector<CallerPlane> enhanced = plain->frame(false, 5);
    const Region region = plain->process(in, enhanced);
    std::vector<std::vector<CallerPlane>> outputs;
    for (float s : kStrengths) {
      auto object = GetParam().make(size[0], size[1]);  // the same first frame as plain's
      object->setStrength(s);
      std::vector<CallerPlane> out = object->frame(false, 5);
      ASSERT_TRUE(object->process(in, out) == region) << "strength " << s;
      outputs.push_back(out);
    }
    for (size_t p = 0; p < in.size(); ++p) {
      const CallerPlane &input = in[p], &target = enhanced[p];
      const uint32_t rows = p == 0 ? region.height : region.height / 2;
      // Luma: one byte a pixel; chroma: width/2 pairs; RGBA: four bytes a pixel.
      const uint32_t bytes = GetParam().name[0] == 'R' ? 4 * region.width : region.width;
      for (size_t k = 0; k < outputs.size(); ++k) {
        const float s = kStrengths[k];
        const CallerPlane& out = outputs[k][p];
        ASSERT_TRUE(out.paddingIntact());
        ASSERT_EQ(target.outside(rows, bytes), out.outside(rows, bytes)) << "strength " << s;
        for (uint32_t y = 0; y < rows; ++y) {
          for (uint32_t x = 0; x < bytes; ++x) {
            const int i = input.row(y)[x], e = target.row(y)[x], o = out.row(y)[x];
            const int ideal = static_cast<int>(std::floor(i + s * (e - i) + 0.5));
            ASSERT_LE(std::abs(o - ideal), 1) << "plane " << p << " (" << x << ", " << y
                                              << "), strength " << s << ": in " << i
                                              << ", enhanced " << e << ", out " << o;
            if (s == 0.0f) {
              ASSERT_EQ(i, o) << "strength 0 is the input";
            }
            if (s == 1.0f) {
              ASSERT_EQ(e, o) << "strength 1 is the enhanced output";
            }
            if (k > 0) {
              const int before = outputs[k - 1][p].row(y)[x];
              ASSERT_TRUE(e >= i ? o >= before : o <= before)
                  << "plane " << p << " (" << x << ", " << y << ") moved back between strength "
                  << kStrengths[k - 1] << " and " << s;
            }
          }
        }
      }
    }
  }
}

TEST_P(OutputControlsTest, StrengthChangesBetweenFramesWithoutDisturbingTheSmoothing) {
  auto plain = GetParam().make(200, 120);
  auto varied = GetParam().make(200, 120);
  const float kSequence[] = {1.0f, 0.3f, 0.0f, 1.0f, 0.6f, 1.0f};
  for (uint32_t f = 0; f < 6; ++f) {
    const std::vector<CallerPlane> in = scene(*plain, 0, 10 + f);
    std::vector<CallerPlane> expected = plain->frame(false, 0), out = plain->frame(false, 0);
    plain->process(in, expected);
    varied->setStrength(kSequence[f]);
    varied->process(in, out);
    if (kSequence[f] == 1.0f) {
      for (size_t p = 0; p < in.size(); ++p)
        ASSERT_EQ(expected[p].bytes(), out[p].bytes()) << "frame " << f << ", plane " << p;
    }
    if (kSequence[f] == 0.0f) {  // the processed region (all of 200 x 120) is the input
      for (size_t p = 0; p < in.size(); ++p)
        ASSERT_EQ(in[p].bytes(), out[p].bytes()) << "frame " << f << ", plane " << p;
    }
  }
}

// ---- turned output ----

struct Turn {
  uint32_t degrees;
  bool mirror;
};
const Turn kTurns[] = {{0, true},    {90, false},  {90, true},  {180, false},
                       {180, true},  {270, false}, {270, true}};

TEST_P(OutputControlsTest, TurnedOutputIsTheTurnedWholeOfThePlainOutput) {
  // An odd size with a border, one without, one whose rows and block rows span several tiles
  // of every shape (2100 wide: past the 2048 luma bytes of an upright tile and the 1024
  // pixels of a flipped RGBA one; 11 block rows), and one passed through without an engine.
  for (const Size size : {Size{161, 97}, Size{96, 80}, Size{2100, 88}, Size{50, 30}}) {
    for (const Turn& turn : kTurns) {
      for (float strength : {1.0f, 0.5f}) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1] << ", " << turn.degrees
                                        << (turn.mirror ? " mirrored" : "") << ", strength "
                                        << strength);
        auto plain = GetParam().make(size[0], size[1]);
        auto object = GetParam().make(size[0], size[1]);
        plain->setStrength(strength);
        object->setStrength(strength);
        object->setOutputRotation(turn.degrees, turn.mirror);
        const std::vector<CallerPlane> in = scene(*plain, 3, 7);
        const std::vector<CallerPlane> whole = plainWhole(*plain, in);
        const bool transposed = turn.degrees % 180 != 0;
        std::vector<CallerPlane> out = object->frame(transposed, 11);
        const Region region = object->process(in, out);
        const std::vector<PlaneShape> shapes = object->shapes(false);
        for (size_t p = 0; p < out.size(); ++p) {
          EXPECT_EQ(turned(whole[p], shapes[p], turn.degrees, turn.mirror), packedRows(out[p]))
              << "plane " << p;
          EXPECT_TRUE(out[p].paddingIntact()) << "plane " << p;
        }
        // The processed region (0, 0, w, h) of the upright frame, where the turn puts it.
        const uint32_t w = size[0] & ~7u, h = size[1] & ~7u, W = size[0], H = size[1];
        Region expected;
        switch (turn.degrees) {
          case 0: expected = {turn.mirror ? W - w : 0, 0, w, h}; break;
          case 90: expected = {turn.mirror ? 0 : H - h, 0, h, w}; break;
          case 180: expected = {turn.mirror ? 0 : W - w, H - h, w, h}; break;
          default: expected = {turn.mirror ? H - h : 0, W - w, h, w}; break;
        }
        EXPECT_TRUE(region == expected) << "region " << region.x << ", " << region.y << ", "
                                        << region.width << " x " << region.height;
      }
    }
  }
}

TEST_P(OutputControlsTest, HalfTurnAndMirrorInPlaceEqualSeparateBuffers) {
  for (const Turn& turn : {Turn{180, false}, Turn{0, true}, Turn{180, true}}) {
    SCOPED_TRACE(testing::Message() << turn.degrees << (turn.mirror ? " mirrored" : ""));
    auto apart = GetParam().make(168, 104);
    auto inPlace = GetParam().make(168, 104);
    apart->setOutputRotation(turn.degrees, turn.mirror);
    inPlace->setOutputRotation(turn.degrees, turn.mirror);
    for (uint32_t f = 0; f < 2; ++f) {
      std::vector<CallerPlane> in = scene(*apart, 0, 20 + f);
      std::vector<CallerPlane> out = apart->frame(false, 0);
      const Region r1 = apart->process(in, out);
      const Region r2 = inPlace->process(in, in);
      EXPECT_TRUE(r1 == r2);
      for (size_t p = 0; p < in.size(); ++p) EXPECT_EQ(out[p].bytes(), in[p].bytes()) << p;
    }
  }
}

TEST_P(OutputControlsTest, QuarterTurnInPlaceIsRefusedAsAnOverlap) {
  EXPECT_DEATH(
      {
        auto object = GetParam().make(96, 96);
        object->setOutputRotation(90, false);
        std::vector<CallerPlane> frame = object->frame(false, 0);
        object->process(frame, frame);
      },
      "overlaps");
}

// ---- restart ----

TEST_P(OutputControlsTest, RestartMakesTheNextFrameAFreshObjectsFirst) {
  auto object = GetParam().make(240, 136);
  const std::vector<CallerPlane> a = scene(*object, 0, 1), b = scene(*object, 0, 2);
  const std::vector<CallerPlane> c = scene(*object, 0, 3);
  std::vector<CallerPlane> out = object->frame(false, 0);
  // A bright frame after a dark one moves the smoothed level, so without a restart C differs.
  object->process(a, out);
  object->process(b, out);
  std::vector<CallerPlane> continued = object->frame(false, 0);
  auto twin = GetParam().make(240, 136);
  twin->process(a, out);
  twin->process(b, out);
  twin->process(c, continued);
  object->restartTemporal();
  object->process(c, out);
  std::vector<CallerPlane> fresh = object->frame(false, 0);
  GetParam().make(240, 136)->process(c, fresh);
  for (size_t p = 0; p < out.size(); ++p) EXPECT_EQ(fresh[p].bytes(), out[p].bytes()) << p;
  bool differs = false;
  for (size_t p = 0; p < out.size(); ++p) differs |= continued[p].bytes() != fresh[p].bytes();
  EXPECT_TRUE(differs) << "the frames do not show the smoothing; the restart is untested";
}

INSTANTIATE_TEST_SUITE_P(FrontEnds, OutputControlsTest, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) {
                           return std::string(info.param.name);
                         });

// ---- refused values ----

TEST(OutputControlsDeathTest, BadValuesEndInTheFatalLineNamingCallAndValue) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_DEATH(LumivexWrapper(96, 96).setStrength(-0.25f),
               "LumivexWrapper::setStrength: strength -0.25 is not within 0 to 1");
  EXPECT_DEATH(LumivexAppApi(96, 96).setStrength(1.5f),
               "LumivexAppApi::setStrength: strength 1.5 is not within 0 to 1");
  EXPECT_DEATH(LumivexWrapper(96, 96).setStrength(nan), "setStrength: strength [-]?nan");
  EXPECT_DEATH(LumivexWrapper(96, 96).setOutputRotation(45, false),
               "LumivexWrapper::setOutputRotation: degreesClockwise 45 is not 0, 90, 180 or 270");
  EXPECT_DEATH(LumivexAppApi(96, 96).setOutputRotation(360, true),
               "LumivexAppApi::setOutputRotation: degreesClockwise 360 is not");
}

}  // namespace
}  // namespace orvan
