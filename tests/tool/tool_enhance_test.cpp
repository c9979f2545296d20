// The tool on its main paths: photos, raw NV21 and YUV4MPEG2 sequences, frame ranges, pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tool/tool_support.h"

namespace tool_test {
namespace {

// chelsea.png is 451 x 300: the library enhances 448 x 296 of it.
constexpr int kChelseaRegionWidth = 448;
constexpr int kChelseaRegionHeight = 296;

bool sameBorder(const cv::Mat& a, const cv::Mat& b) {
  const cv::Rect right(kChelseaRegionWidth, 0, a.cols - kChelseaRegionWidth, a.rows);
  const cv::Rect bottom(0, kChelseaRegionHeight, a.cols, a.rows - kChelseaRegionHeight);
  return cv::norm(a(right), b(right), cv::NORM_INF) == 0 &&
         cv::norm(a(bottom), b(bottom), cv::NORM_INF) == 0;
}

struct PhotoCase {
  const char* name;
  const char* options;
  const char* output;
  bool lossless;
  bool libraryRegion;  // only the library's region is enhanced, the border passes through
};

const PhotoCase kPhotoCases[] = {
    {"RgbaFrontEnd", "", "out.png", true, false},
    {"Nv21FrontEnd", "--nv21", "out.png", true, false},
    {"JpegOutput", "--quality 90", "out.jpg", false, false},
    {"RgbaLibraryRegion", "--library-region", "out.png", true, true},
    {"Nv21LibraryRegion", "--nv21 --library-region", "out.png", true, true},
};

class PhotoTest : public ToolTest, public testing::WithParamInterface<PhotoCase> {};

// The right and bottom stripes beyond the library's region: enhanced like the rest by
// default, passed through unchanged with --library-region.
TEST_P(PhotoTest, EnhancesTheWholePhotoOrOnlyTheLibraryRegion) {
  const ToolRun run = lumivex("enhance " + samplePath("chelsea.png") + " " + GetParam().output +
                              " " + GetParam().options);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors.find("448x296") != std::string::npos, GetParam().libraryRegion)
      << "the notice of the border comes with --library-region alone: " << run.errors;
  const cv::Mat input = cv::imread(samplePath("chelsea.png"), cv::IMREAD_COLOR);
  const cv::Mat output = cv::imread(file(GetParam().output).string(), cv::IMREAD_COLOR);
  ASSERT_FALSE(output.empty());
  EXPECT_EQ(output.size(), input.size());
  if (GetParam().lossless) {
    EXPECT_EQ(sameBorder(input, output), GetParam().libraryRegion);
  }
  const cv::Rect region(0, 0, kChelseaRegionWidth, kChelseaRegionHeight);
  EXPECT_GT(cv::norm(input(region), output(region), cv::NORM_INF), 0) << "nothing was enhanced";
  EXPECT_EQ(listing(), std::vector<std::string>{GetParam().output});
}

INSTANTIATE_TEST_SUITE_P(Tool, PhotoTest, testing::ValuesIn(kPhotoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Consistency check of the extension: the photo with its edge pixels repeated out to 456 x 304
// by OpenCV, enhanced whole (a multiple of 8 has no border), and cropped back, is what the tool
// writes for the photo itself.
TEST_F(ToolTest, ExtensionRepeatsTheEdgesAndCropsBack) {
  const cv::Mat input = cv::imread(samplePath("chelsea.png"), cv::IMREAD_COLOR);
  cv::Mat padded;
  cv::copyMakeBorder(input, padded, 0, 304 - input.rows, 0, 456 - input.cols, cv::BORDER_REPLICATE);
  cv::imwrite(file("padded.png").string(), padded);
  ASSERT_EQ(lumivex("enhance -q " + samplePath("chelsea.png") + " out.png").status, 0);
  ASSERT_EQ(lumivex("enhance -q padded.png padded_out.png").status, 0);
  const cv::Mat whole = cv::imread(file("padded_out.png").string(), cv::IMREAD_COLOR);
  const cv::Mat output = cv::imread(file("out.png").string(), cv::IMREAD_COLOR);
  EXPECT_EQ(cv::norm(whole(cv::Rect(0, 0, input.cols, input.rows)), output, cv::NORM_INF), 0);
}

// The RGBA front end converts its region to NV21 and back around the engine; --nv21 does the
// same through the exported conversions and the NV21 front end, so the bytes agree.
TEST_F(ToolTest, RgbaAndNv21PathsAgree) {
  const std::string photo = samplePath("chelsea.png");
  ASSERT_EQ(lumivex("enhance -q " + photo + " rgba.png").status, 0);
  ASSERT_EQ(lumivex("enhance -q --nv21 " + photo + " nv21.png").status, 0);
  EXPECT_EQ(readBytes(file("rgba.png")), readBytes(file("nv21.png")));
}

// Before, a thin white divider, after: the divider is a few columns of pure white between
// the two pictures.
TEST_F(ToolTest, CompareImageIsBeforeDividerAfter) {
  const ToolRun run = lumivex("enhance -q --library-region " + samplePath("chelsea.png") +
                              " out.png --compare c.png");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "") << "--quiet must silence the notice";
  const cv::Mat input = cv::imread(samplePath("chelsea.png"), cv::IMREAD_COLOR);
  const cv::Mat output = cv::imread(file("out.png").string(), cv::IMREAD_COLOR);
  const cv::Mat compare = cv::imread(file("c.png").string(), cv::IMREAD_COLOR);
  const int divider = compare.cols - 2 * input.cols;
  ASSERT_GE(divider, 1);
  ASSERT_LE(divider, 8) << "a thin divider";
  ASSERT_EQ(compare.rows, input.rows);
  EXPECT_EQ(cv::norm(compare.colRange(0, input.cols), input, cv::NORM_INF), 0);
  const cv::Mat white(input.rows, divider, CV_8UC3, cv::Scalar::all(255));
  EXPECT_EQ(cv::norm(compare.colRange(input.cols, input.cols + divider), white, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(compare.colRange(input.cols + divider, compare.cols), output, cv::NORM_INF),
            0);
}

// 90 x 76 is not a multiple of 8 either way: an 88 x 72 region and a border of both kinds.
constexpr uint32_t kWidth = 90, kHeight = 76;

// By default the border is enhanced with the rest; --library-region passes it through.
TEST_F(ToolTest, RawSequenceEnhancesTheBorderUnlessLibraryRegion) {
  const Bytes input = nv21Frames(kWidth, kHeight, 3, 7);
  writeBytes(file("in.nv21"), input);
  ASSERT_EQ(lumivex("enhance -q in.nv21 whole.nv21 --size 90x76").status, 0);
  const ToolRun run = lumivex("enhance in.nv21 region.nv21 --size 90x76 --library-region");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("88x72"), std::string::npos) << run.errors;
  const Bytes whole = readBytes(file("whole.nv21"));
  const Bytes region = readBytes(file("region.nv21"));
  ASSERT_EQ(whole.size(), input.size());
  ASSERT_EQ(region.size(), input.size());
  EXPECT_EQ(nv21Border(region, kWidth, kHeight), nv21Border(input, kWidth, kHeight));
  EXPECT_NE(region, input) << "nothing was enhanced";
  const Bytes wholeBorder = nv21Border(whole, kWidth, kHeight);
  const Bytes inputBorder = nv21Border(input, kWidth, kHeight);
  size_t changed = 0;
  for (size_t i = 0; i < wholeBorder.size(); ++i) changed += wholeBorder[i] != inputBorder[i];
  EXPECT_GT(changed, wholeBorder.size() / 2) << "the border stayed hazy";
}

// Consistency checks between runs: a range starts a fresh front end at --start, and the
// first frames of a run do not depend on the frames after them.
TEST_F(ToolTest, StartAndFramesChooseTheFrames) {
  const uint64_t frameBytes = nv21FrameBytes(kWidth, kHeight);
  const Bytes input = nv21Frames(kWidth, kHeight, 4, 11);
  writeBytes(file("in.nv21"), input);
  writeBytes(file("second.nv21"),
             Bytes(input.begin() + frameBytes, input.begin() + 2 * frameBytes));
  ASSERT_EQ(lumivex("enhance -q in.nv21 all.nv21 --size 90x76").status, 0);
  ASSERT_EQ(lumivex("enhance -q in.nv21 two.nv21 --size 90x76 --frames 2").status, 0);
  ASSERT_EQ(lumivex("enhance -q in.nv21 one.nv21 --size=90x76 --start 1 --frames 1").status, 0);
  ASSERT_EQ(lumivex("enhance -q second.nv21 alone.nv21 --size 90x76").status, 0);
  const Bytes all = readBytes(file("all.nv21"));
  const Bytes two = readBytes(file("two.nv21"));
  ASSERT_EQ(two.size(), 2 * frameBytes);
  EXPECT_TRUE(std::equal(two.begin(), two.end(), all.begin()));
  EXPECT_EQ(readBytes(file("one.nv21")), readBytes(file("alone.nv21")));
}

// An odd size, so chroma planes have ceil(W/2) x ceil(H/2) samples, and frame lines with
// parameters, which are copied.
constexpr uint32_t kOddWidth = 91, kOddHeight = 77;
const std::string kHeader = "YUV4MPEG2 W91 H77 F25:1 Ip A1:1 C420mpeg2 XYSCSS=420MPEG2";
const std::vector<std::string> kFrameLines = {"FRAME", "FRAME Ixyz", "FRAME"};

TEST_F(ToolTest, Y4mRoundTripKeepsHeadersAndMatchesTheNv21Path) {
  const uint64_t nv21Bytes = nv21FrameBytes(kOddWidth, kOddHeight);
  const Bytes frames = nv21Frames(kOddWidth, kOddHeight, 3, 5);
  writeBytes(file("in.y4m"), y4mStream(kHeader, kFrameLines,
                                       nv21ToPlanar(frames, kOddWidth, kOddHeight), nv21Bytes));
  writeBytes(file("in.nv21"), frames);
  ASSERT_EQ(lumivex("enhance -q --library-region in.y4m out.y4m").status, 0);
  ASSERT_EQ(lumivex("enhance -q --library-region in.nv21 out.nv21 --size 91x77").status, 0);
  ASSERT_EQ(lumivex("enhance -q --library-region in.y4m y4m_as.nv21").status, 0);

  const Bytes nv21Out = readBytes(file("out.nv21"));
  const Bytes y4mOut = readBytes(file("out.y4m"));
  // The YUV4MPEG2 path converts U, V to V,U and back: it must agree with the NV21 path.
  const Bytes expected =
      y4mStream(kHeader, kFrameLines, nv21ToPlanar(nv21Out, kOddWidth, kOddHeight), nv21Bytes);
  EXPECT_EQ(y4mOut, expected);
  EXPECT_EQ(readBytes(file("y4m_as.nv21")), nv21Out);
  EXPECT_EQ(nv21Border(nv21Out, kOddWidth, kOddHeight), nv21Border(frames, kOddWidth, kOddHeight));
}

TEST_F(ToolTest, PipesGiveWhatFilesGive) {
  const uint64_t nv21Bytes = nv21FrameBytes(kWidth, kHeight);
  const Bytes frames = nv21Frames(kWidth, kHeight, 2, 3);
  writeBytes(file("in.nv21"), frames);
  writeBytes(file("in.y4m"), y4mStream("YUV4MPEG2 W90 H76 F30:1", {"FRAME", "FRAME"},
                                       nv21ToPlanar(frames, kWidth, kHeight), nv21Bytes));
  ASSERT_EQ(lumivex("enhance -q in.y4m file.y4m").status, 0);
  ASSERT_EQ(lumivex("enhance -q - - --format y4m", "in.y4m", "piped.y4m").status, 0);
  EXPECT_EQ(readBytes(file("piped.y4m")), readBytes(file("file.y4m")));

  ASSERT_EQ(lumivex("enhance -q in.nv21 file.nv21 --size 90x76").status, 0);
  ASSERT_EQ(lumivex("enhance -q - - --size 90x76 --format nv21", "in.nv21", "piped.nv21").status,
            0);
  EXPECT_EQ(readBytes(file("piped.nv21")), readBytes(file("file.nv21")));

  const std::string photo = samplePath("chelsea.png");
  ASSERT_EQ(lumivex("enhance -q " + photo + " file.png").status, 0);
  ASSERT_EQ(lumivex("enhance -q - - --format png", photo, "piped.png").status, 0);
  EXPECT_EQ(readBytes(file("piped.png")), readBytes(file("file.png")));
}

// A YUV4MPEG2 file (whose frame count the tool knows from its size) and the same stream through
// a pipe (counted as it comes) give the same bytes: a clip longer than the frames a run holds at
// once, whose frame lines carry parameters, from its start and from --start.
TEST_F(ToolTest, Y4mFileGivesWhatAStreamGives) {
  constexpr uint32_t kFrames = 12;
  const Bytes frames = nv21Frames(kWidth, kHeight, kFrames, 7);
  std::vector<std::string> lines(kFrames, "FRAME");
  lines[1] = "FRAME Ixyz";
  lines[8] = "FRAME XA=1 XB=22";
  writeBytes(file("in.y4m"), y4mStream("YUV4MPEG2 W90 H76 F25:1 XCOLORRANGE=LIMITED", lines,
                                       nv21ToPlanar(frames, kWidth, kHeight),
                                       nv21FrameBytes(kWidth, kHeight)));
  for (const char* range : {"", "--start 3 --frames 7"}) {
    SCOPED_TRACE(range);
    ASSERT_EQ(lumivex(std::string("enhance -q in.y4m file.y4m ") + range).status, 0);
    ASSERT_EQ(
        lumivex(std::string("enhance -q - - --format y4m ") + range, "in.y4m", "piped.y4m").status,
        0);
    const Bytes fromFile = readBytes(file("file.y4m"));
    EXPECT_EQ(fromFile, readBytes(file("piped.y4m")));
    EXPECT_NE(std::string(fromFile.begin(), fromFile.end()).find("FRAME XA=1 XB=22\n"),
              std::string::npos);
  }
}

// The library's thread count changes the time, never the bytes: photos, clips and a batch
// (whose files run on one thread each) agree with a run on one thread. A consistency check
// between the counts, at a size the pool takes part in.
TEST_F(ToolTest, ThreadCountsGiveTheSameBytes) {
  constexpr uint32_t kW = 320, kH = 240;
  const Bytes frames = nv21Frames(kW, kH, 3, 11);
  writeBytes(file("in.y4m"), y4mStream("YUV4MPEG2 W320 H240", {"FRAME", "FRAME", "FRAME"},
                                       nv21ToPlanar(frames, kW, kH), nv21FrameBytes(kW, kH)));
  cv::Mat photo(kH, kW, CV_8UC3);
  cv::randu(photo, cv::Scalar::all(70), cv::Scalar::all(170));
  cv::imwrite(file("in.png").string(), photo);
  ASSERT_EQ(lumivex("enhance -q in.y4m one.y4m --threads 1").status, 0);
  ASSERT_EQ(lumivex("enhance -q in.png one.png --threads 1").status, 0);
  for (const char* threads : {"", "--threads 3"}) {
    SCOPED_TRACE(threads);
    ASSERT_EQ(lumivex(std::string("enhance -q in.y4m many.y4m ") + threads).status, 0);
    ASSERT_EQ(lumivex(std::string("enhance -q in.png many.png ") + threads).status, 0);
    EXPECT_EQ(readBytes(file("many.y4m")), readBytes(file("one.y4m")));
    EXPECT_EQ(readBytes(file("many.png")), readBytes(file("one.png")));
  }
  ASSERT_EQ(lumivex("enhance -q in.png in.y4m --out-dir batch --jobs 2").status, 0);
  EXPECT_EQ(readBytes(file("batch/in.png")), readBytes(file("one.png")));
  EXPECT_EQ(readBytes(file("batch/in.y4m")), readBytes(file("one.y4m")));
  for (const char* bad : {"0", "257", "x"}) {
    const ToolRun run = lumivex(std::string("enhance in.png bad.png --threads ") + bad);
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_EQ(run.errors.rfind("lumivex: --threads: ", 0), 0u) << run.errors;
  }
}

// --stats ends a sequence with its times: frames, milliseconds a frame, the library's part.
TEST_F(ToolTest, StatsGiveTheTimePerFrame) {
  writeBytes(file("in.nv21"), nv21Frames(kWidth, kHeight, 3, 2));
  const ToolRun run = lumivex("enhance in.nv21 out.nv21 --size 90x76 --stats");
  ASSERT_EQ(run.status, 0) << run.errors;
  double wall = 0, library = 0, ratio = 0;
  ASSERT_EQ(std::sscanf(run.errors.c_str(),
                        "lumivex: 3 frames: %lf ms a frame, of which the library %lf ms (%lfx)",
                        &wall, &library, &ratio),
            3)
      << run.errors;
  EXPECT_GT(library, 0);
  EXPECT_GE(wall, library);
}

TEST_F(ToolTest, OneFrameOfASequenceAsAnImage) {
  const Bytes frames = nv21Frames(kWidth, kHeight, 3, 9);
  writeBytes(file("in.nv21"), frames);
  const ToolRun run =
      lumivex("enhance -q in.nv21 frame.png --size 90x76 --start 2 --frames 1 --compare c.jpg");
  ASSERT_EQ(run.status, 0) << run.errors;
  const cv::Mat frame = cv::imread(file("frame.png").string());
  const cv::Mat compare = cv::imread(file("c.jpg").string());
  EXPECT_EQ(frame.size(), cv::Size(kWidth, kHeight));
  EXPECT_EQ(compare.rows, static_cast<int>(kHeight));
  EXPECT_GT(compare.cols, static_cast<int>(2 * kWidth));
}

// A clip turned a quarter: the header's size swaps, and every frame is the upright output's
// frame turned (luma as bytes, chroma as V,U pairs).
TEST_F(ToolTest, RotatedClipIsEveryUprightFrameTurned) {
  constexpr uint32_t kW = 96, kH = 80;
  writeBytes(file("in.nv21"), nv21Frames(kW, kH, 3, 5));
  ASSERT_EQ(lumivex("enhance -q in.nv21 upright.nv21 --size 96x80").status, 0);
  ASSERT_EQ(lumivex("enhance -q in.nv21 turned.nv21 --size 96x80 --rotate 90").status, 0);
  writeBytes(file("in.y4m"), y4mStream("YUV4MPEG2 W96 H80 F30:1", {"FRAME", "FRAME", "FRAME"},
                                       nv21ToPlanar(readBytes(file("in.nv21")), kW, kH),
                                       nv21FrameBytes(kW, kH)));
  ASSERT_EQ(lumivex("enhance -q in.y4m turned.y4m --rotate 90").status, 0);
  const Bytes upright = readBytes(file("upright.nv21")), turned = readBytes(file("turned.nv21"));
  ASSERT_EQ(upright.size(), turned.size());
  const uint64_t frameBytes = nv21FrameBytes(kW, kH);
  for (uint64_t f = 0; f < 3; ++f) {
    const uint8_t* in = upright.data() + f * frameBytes;
    const uint8_t* out = turned.data() + f * frameBytes;
    // Quarter turn clockwise: output row i, column j is upright row h - 1 - j, column i.
    for (uint32_t i = 0; i < kW; ++i)
      for (uint32_t j = 0; j < kH; ++j)
        ASSERT_EQ(out[i * kH + j], in[(kH - 1 - j) * kW + i]) << "frame " << f;
    const uint8_t *inVu = in + kW * kH, *outVu = out + kW * kH;
    for (uint32_t i = 0; i < kW / 2; ++i)
      for (uint32_t j = 0; j < kH / 2; ++j)
        for (uint32_t b = 0; b < 2; ++b)
          ASSERT_EQ(outVu[(i * (kH / 2) + j) * 2 + b], inVu[((kH / 2 - 1 - j) * (kW / 2) + i) * 2 + b]);
  }
  const Bytes y4m = readBytes(file("turned.y4m"));
  const std::string header(y4m.begin(), std::find(y4m.begin(), y4m.end(), '\n'));
  EXPECT_EQ(header, "YUV4MPEG2 H96 W80 F30:1");
}

}  // namespace
}  // namespace tool_test
