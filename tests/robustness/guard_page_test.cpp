// Every row kernel body, both front ends and the exports with their rows and planes right
// against an inaccessible page: a read or write one byte past a plane's end (or before its
// start) faults. Widths and heights include odd ones; strides equal the row.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include "kernels/paths.h"
#include "lumivex.h"
#include "robustness/guarded_block.h"

namespace orvan {
namespace {

using testing_support::GuardedBlock;
using testing_support::planeBytes;
using Placement = GuardedBlock::Placement;

constexpr Placement kPlacements[] = {Placement::kEndAtGuard, Placement::kStartAtGuard};
const char* placementName(Placement p) {
  return p == Placement::kEndAtGuard ? "ending at the guard" : "starting at the guard";
}

// Three of the widest vector steps (32 bytes) plus one: every tail and resume point.
constexpr uint32_t kMaxRowLength = 97;

// A sanitizer catches the fault and reports it; otherwise the process dies of SIGSEGV (under
// qemu-user too, which re-raises the guest's signal).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerReportsFaults = true;
#else
constexpr bool kSanitizerReportsFaults = false;
#endif

template <class Touch>
void expectFault(Touch touch) {
  if (kSanitizerReportsFaults) {
    EXPECT_DEATH(touch(), "SEGV on unknown address");
  } else {
    EXPECT_EXIT(touch(), testing::KilledBySignal(SIGSEGV), "");
  }
}

TEST(GuardPageDeathTest, ByteOutsideTheBlockFaults) {
  GuardedBlock block(100);
  uint8_t* end = block.place(100, Placement::kEndAtGuard);
  end[0] = end[99] = 1;  // the block itself is usable
  expectFault([end] { static_cast<volatile uint8_t*>(end)[100] = 1; });
  uint8_t* start = block.place(100, Placement::kStartAtGuard);
  expectFault([start] { (void)static_cast<volatile uint8_t*>(start)[-1]; });
}

// Rows of one kernel call, each in its own guarded block.
struct GuardedRows {
  explicit GuardedRows(size_t count, size_t capacity) {
    for (size_t i = 0; i < count; ++i) {
      blocks.emplace_back(new GuardedBlock(capacity));
      blocks.back()->randomise(static_cast<uint32_t>(i + 1));
    }
  }
  uint8_t* row(size_t i, size_t n, Placement p) { return blocks[i]->place(n, p); }
  std::vector<std::unique_ptr<GuardedBlock>> blocks;
};

TEST(GuardPageTest, PyramidKernelsStayInsideTheirRows) {
  using namespace testing_support;
  GuardedRows rows(3, 4 * kMaxRowLength);
  for (Placement p : kPlacements) {
    for (uint32_t n = 0; n <= kMaxRowLength; ++n) {
      SCOPED_TRACE(testing::Message() << "length " << n << ", " << placementName(p));
      for (const auto& path : kDecimateRowPaths)
        if (path.runsHere()) path.run(rows.row(0, n, p), n, 16, rows.row(2, (n + 15) / 16, p));
      for (const auto& path : kAverageRowsPaths)
        if (path.runsHere()) path.run(rows.row(0, n, p), rows.row(1, n, p), n, rows.row(2, n, p));
      for (const auto& path : kHalveRowPaths)
        if (path.runsHere()) path.run(rows.row(0, n, p), n, rows.row(2, (n + 1) / 2, p));
      for (const auto& path : kDoubleRowPaths)
        if (path.runsHere()) path.run(rows.row(0, (n + 1) / 2, p), n, rows.row(2, n, p));
    }
  }
}

TEST(GuardPageTest, ToneKernelsStayInsideTheirRowsAndTables) {
  using namespace testing_support;
  constexpr size_t kBankBytes = 256 * sizeof(SegmentTable);
  GuardedRows rows(3, kBankBytes);  // source, block indexes or gains, destination
  GuardedBlock bankBlock(kBankBytes);
  bankBlock.randomise(7);
  for (Placement p : kPlacements) {
    const auto* bank = reinterpret_cast<const SegmentTable*>(bankBlock.place(kBankBytes, p));
    for (uint32_t n = 0; n <= kMaxRowLength; ++n) {
      SCOPED_TRACE(testing::Message() << "length " << n << ", " << placementName(p));
      const uint32_t blocks = (n + 7) / 8;
      for (const auto& path : kMapSegmentRowPaths)
        if (path.runsHere()) path.run(rows.row(0, n, p), n, bank[3], rows.row(2, n, p));
      for (const auto& path : kToneMapLumaRowPaths)
        if (path.runsHere())
          path.run(rows.row(0, n, p), n, rows.row(1, blocks, p), bank, rows.row(2, n, p));
      for (const auto& path : kScaleChromaRowPaths)
        if (path.runsHere())
          path.run(rows.row(0, n, p), n, rows.row(1, blocks, p), rows.row(2, n, p));
    }
  }
}

TEST(GuardPageTest, ColourKernelsStayInsideTheirRows) {
  using namespace testing_support;
  GuardedRows rows(4, 4 * kMaxRowLength);
  for (Placement p : kPlacements) {
    for (uint32_t n = 0; n <= kMaxRowLength; ++n) {
      SCOPED_TRACE(testing::Message() << "width " << n << ", " << placementName(p));
      const size_t chromaBytes = 2 * ((n + 1) / 2);  // a pair for the last, odd pixel too
      for (const auto& path : kNv21RowToRgbaPaths)
        if (path.runsHere())
          path.run(rows.row(0, n, p), rows.row(1, chromaBytes, p), n, rows.row(2, 4 * n, p));
      for (const auto& path : kNv21RowToRgbaTowardPaths)  // the input row is read too
        if (path.runsHere())
          path.run(rows.row(0, n, p), rows.row(1, chromaBytes, p), n, rows.row(3, 4 * n, p), 64,
                   rows.row(2, 4 * n, p));
      for (const auto& path : kRgbaRowToLumaPaths)
        if (path.runsHere()) path.run(rows.row(0, 4 * n, p), n, rows.row(2, n, p));
      for (const auto& path : kRgbaRowToChromaPaths)
        if (path.runsHere()) path.run(rows.row(0, 4 * n, p), n, rows.row(2, chromaBytes, p));
    }
  }
}

// Frame sizes around the smallest processed side (72) and the block size (8), odd ones
// included, and two wide ones.
struct Size {
  uint32_t width, height;
};
constexpr Size kFrameSizes[] = {{0, 0},    {1, 1},    {7, 9},    {8, 8},    {71, 72}, {72, 71},
                                {72, 72},  {73, 79},  {79, 73},  {80, 80},  {81, 95}, {95, 81},
                                {130, 72}, {72, 130}, {161, 97}, {642, 75}, {75, 333}};
constexpr uint32_t kMaxFramePixels = 642 * 75;

// The planes of one NV21 frame in guarded blocks; strides equal to the row, given as the row
// size or as 0 (packed).
struct GuardedNv21 {
  GuardedNv21() : luma(kMaxFramePixels), chroma(kMaxFramePixels) {
    luma.randomise(1);
    chroma.randomise(2);
  }
  void place(Size s, Placement p, bool zeroStride) {
    lumaStride = s.width;
    chromaStride = 2 * (s.width / 2);
    lumaData = luma.place(planeBytes(s.height, s.width, lumaStride), p);
    chromaData = chroma.place(planeBytes(s.height / 2, chromaStride, chromaStride), p);
    if (zeroStride) lumaStride = chromaStride = 0;
  }
  GuardedBlock luma, chroma;
  uint8_t* lumaData = nullptr;
  uint8_t* chromaData = nullptr;
  uint32_t lumaStride = 0, chromaStride = 0;
};

TEST(GuardPageTest, Nv21FrontEndStaysInsideThePlanes) {
  GuardedNv21 in, out;
  for (Size s : kFrameSizes) {
    LumivexWrapper wrapper(s.width, s.height);
    wrapper.init();
    for (Placement p : kPlacements) {
      for (bool zeroStride : {false, true}) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << ", " << placementName(p)
                                        << (zeroStride ? ", stride 0" : ""));
        in.place(s, p, zeroStride);
        out.place(s, p, zeroStride);
        uint32_t x, y, w, h;
        EXPECT_EQ(wrapper.process(in.lumaData, in.chromaData, in.lumaStride, in.chromaStride,
                                  out.lumaData, out.chromaData, out.lumaStride, out.chromaStride, x,
                                  y, w, h),
                  1);
        EXPECT_EQ(
            wrapper.process(in.lumaData, in.chromaData, in.lumaStride, in.chromaStride, in.lumaData,
                            in.chromaData, in.lumaStride, in.chromaStride, x, y, w, h),
            1);  // in place
      }
    }
    wrapper.release();
  }
}

// One RGBA frame in a guarded block, stride equal to the row (or 0).
struct GuardedRgba {
  GuardedRgba() : block(4 * size_t{kMaxFramePixels}) { block.randomise(3); }
  void place(Size s, Placement p, bool zeroStride) {
    stride = 4 * s.width;
    data = block.place(planeBytes(s.height, stride, stride), p);
    if (zeroStride) stride = 0;
  }
  GuardedBlock block;
  uint8_t* data = nullptr;
  uint32_t stride = 0;
};

TEST(GuardPageTest, RgbaFrontEndStaysInsideTheFrames) {
  GuardedRgba in, out;
  for (Size s : kFrameSizes) {
    LumivexAppApi api(s.width, s.height);
    api.init();
    for (Placement p : kPlacements) {
      for (bool zeroStride : {false, true}) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << ", " << placementName(p)
                                        << (zeroStride ? ", stride 0" : ""));
        in.place(s, p, zeroStride);
        out.place(s, p, zeroStride);
        uint32_t x, y, w, h;
        EXPECT_EQ(api.process(in.data, in.stride, out.data, out.stride, x, y, w, h), 1);
        EXPECT_EQ(api.process(in.data, in.stride, in.data, in.stride, x, y, w, h), 1);  // in place
      }
    }
    api.release();
  }
}

TEST(GuardPageTest, ExportsStayInsideThePlanes) {
  GuardedNv21 nv21, resized;
  GuardedRgba rgba;
  for (Size s : kFrameSizes) {
    for (Placement p : kPlacements) {
      for (bool zeroStride : {false, true}) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << ", " << placementName(p)
                                        << (zeroStride ? ", stride 0" : ""));
        nv21.place(s, p, zeroStride);
        rgba.place(s, p, zeroStride);
        EXPECT_EQ(tovacommon_nv21ToRgba(nv21.lumaData, nv21.chromaData, s.width, s.height,
                                        nv21.lumaStride, nv21.chromaStride, rgba.data, rgba.stride),
                  1);
        EXPECT_EQ(tovacommon_rgbaToNv21(rgba.data, s.width, s.height, rgba.stride, nv21.lumaData,
                                        nv21.chromaData, nv21.lumaStride, nv21.chromaStride),
                  1);
        if (s.width == 0 || s.height == 0) continue;  // nothing to resize from
        // Down to about two thirds (area) and up to a wider, lower frame (bilinear).
        for (Size d :
             {Size{s.width * 2 / 3, s.height * 2 / 3 + 1}, Size{s.width + 5, s.height / 2}}) {
          resized.place(d, p, zeroStride);
          EXPECT_EQ(tovacommon_resizeNv21(nv21.lumaData, nv21.chromaData, s.width, s.height,
                                          nv21.lumaStride, nv21.chromaStride, resized.lumaData,
                                          resized.chromaData, d.width, d.height, resized.lumaStride,
                                          resized.chromaStride),
                    1);
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvan
