// Runs that end partly well: a clip cut short keeps its complete frames (status 3), and a batch
// over many files goes on past the one that fails (status 2).
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "tool/tool_support.h"

namespace tool_test {
namespace {

constexpr uint32_t kWidth = 80, kHeight = 72;

class TruncatedClipTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    frameBytes = nv21FrameBytes(kWidth, kHeight);
    const Bytes frames = nv21Frames(kWidth, kHeight, 3, 4);
    const Bytes planar = nv21ToPlanar(frames, kWidth, kHeight);
    const Bytes whole =
        y4mStream("YUV4MPEG2 W80 H72", {"FRAME", "FRAME", "FRAME"}, planar, frameBytes);
    writeBytes(file("whole.y4m"), whole);
    writeBytes(file("whole.nv21"), frames);
    // The last frame cut in its pixels, and cut in its "FRAME" line.
    writeBytes(file("cut.y4m"), Bytes(whole.begin(), whole.end() - 1000));
    writeBytes(file("cut_header.y4m"),
               Bytes(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(frameBytes) - 3));
    writeBytes(file("cut.nv21"), Bytes(frames.begin(), frames.end() - 1000));
  }
  uint64_t frameBytes = 0;
};

struct TruncatedCase {
  const char* name;
  const char* arguments;
  const char* pipedName;  // "" for none
  const char* reference;  // the same two frames from the whole clip
  const char* note;       // in the line that tells of the truncation
};

const TruncatedCase kTruncatedCases[] = {
    {"Y4mFile", "enhance cut.y4m out.y4m", "", "enhance -q whole.y4m ref.y4m --frames 2",
     "cut.y4m: truncated input: frame 2 is truncated"},
    {"Y4mFrameLineCut", "enhance cut_header.y4m out.y4m", "",
     "enhance -q whole.y4m ref.y4m --frames 2",
     "cut_header.y4m: truncated input: the header of frame 2 is cut short"},
    {"Y4mPipe", "enhance - out.y4m", "cut.y4m", "enhance -q whole.y4m ref.y4m --frames 2",
     "standard input: truncated input: frame 2 is truncated"},
    {"Nv21Pipe", "enhance - out.y4m --size 80x72", "cut.nv21",
     "enhance -q whole.nv21 ref.y4m --size 80x72 --frames 2",
     "standard input: truncated input: frame 2 is truncated"},
};

class TruncatedClip : public TruncatedClipTest,
                      public testing::WithParamInterface<TruncatedCase> {};

// Consistency check: the frames written are those a run over the first two frames gives.
TEST_P(TruncatedClip, WritesTheCompleteFramesWithStatusThree) {
  const std::string arguments = std::string(GetParam().arguments) + " -q";
  const ToolRun run = *GetParam().pipedName == '\0' ? lumivex(arguments)
                                                    : lumivexPiped(arguments, GetParam().pipedName);
  EXPECT_EQ(run.status, 3);
  const std::string ending = "; wrote the 2 complete frames\n";
  EXPECT_EQ(run.errors.rfind(std::string("lumivex: ") + GetParam().note, 0), 0u) << run.errors;
  ASSERT_GE(run.errors.size(), ending.size());
  EXPECT_EQ(run.errors.substr(run.errors.size() - ending.size()), ending) << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1)
      << "one line, said even with --quiet: " << run.errors;
  ASSERT_EQ(lumivex(GetParam().reference).status, 0);
  EXPECT_EQ(readBytes(file("out.y4m")), readBytes(file("ref.y4m")));
}

INSTANTIATE_TEST_SUITE_P(Tool, TruncatedClip, testing::ValuesIn(kTruncatedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A cut the run never reaches is no truncation of what it wrote.
TEST_F(TruncatedClipTest, FramesBeforeTheCutAreASuccess) {
  const ToolRun run = lumivex("enhance -q cut.y4m out.y4m --frames 2");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
}

class BatchTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    cv::Mat photo(90, 100, CV_8UC3);
    cv::randu(photo, cv::Scalar::all(80), cv::Scalar::all(170));
    cv::imwrite(file("a.png").string(), photo);
    cv::imwrite(file("b.jpg").string(), photo);
    Bytes jpeg = readBytes(file("b.jpg"));
    jpeg.resize(jpeg.size() / 2);
    writeBytes(file("broken.jpg"), jpeg);
    const Bytes frames = nv21Frames(kWidth, kHeight, 2, 6);
    writeBytes(file("c.y4m"),
               y4mStream("YUV4MPEG2 W80 H72", {"FRAME", "FRAME"},
                         nv21ToPlanar(frames, kWidth, kHeight), nv21FrameBytes(kWidth, kHeight)));
  }
};

// Consistency check: each output is what a run on that file alone gives.
TEST_F(BatchTest, EachFileIntoTheFolderAndOneFailureDoesNotStopTheRest) {
  const ToolRun run = lumivex("enhance -q a.png broken.jpg b.jpg c.y4m --out-dir out");
  EXPECT_EQ(run.status, 2) << "a file failed";
  EXPECT_EQ(run.errors.rfind("lumivex: broken.jpg: damaged JPEG", 0), 0u) << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(file("out"))) {
    written.push_back(entry.path().filename().string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"a.png", "b.jpg", "c.y4m"}));
  for (const char* name : {"a.png", "b.jpg", "c.y4m"}) {
    SCOPED_TRACE(name);
    const std::string alone = std::string("alone_") + name;
    ASSERT_EQ(lumivex(std::string("enhance -q ") + name + " " + alone).status, 0);
    EXPECT_EQ(readBytes(file("out") / name), readBytes(file(alone)));
  }
}

TEST_F(BatchTest, AllGoodIsSuccess) {
  std::filesystem::create_directory(file("out"));
  const ToolRun run = lumivex("enhance a.png b.jpg --out-dir out");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(std::filesystem::exists(file("out/a.png")));
  EXPECT_TRUE(std::filesystem::exists(file("out/b.jpg")));
}

// Several files at once: the first is slow and has a notice, the broken ones behind it fail
// at once; the lines still come in the order of the files, a summary ends them, and each
// output is what a run of one file at a time gives.
TEST_F(BatchTest, ParallelJobsKeepTheOrderOfMessagesAndEndWithASummary) {
  cv::Mat deep(900, 1200, CV_16UC3);
  cv::randu(deep, cv::Scalar::all(20000), cv::Scalar::all(45000));
  cv::imwrite(file("deep.png").string(), deep);
  std::string inputs = "deep.png a.png";
  std::string expected = "lumivex: deep.png: 16-bit samples; the output is 8-bit\n";
  for (int i = 0; i < 6; ++i) {
    const std::string name = "broken" + std::to_string(i) + ".jpg";
    writeBytes(file(name), readBytes(file("broken.jpg")));
    inputs += " " + name;
    expected += "lumivex: " + name + ": damaged JPEG";
  }
  const ToolRun run = lumivex("enhance " + inputs + " b.jpg --out-dir out --jobs 4");
  EXPECT_EQ(run.status, 2);
  const ToolRun serial = lumivex("enhance -q " + inputs + " b.jpg --out-dir serial --jobs 1");
  EXPECT_EQ(serial.status, 2);
  // The damaged-JPEG lines name libjpeg's reason; compare the lines up to it.
  std::string shown;
  size_t at = 0;
  while (at < run.errors.size()) {
    const size_t end = run.errors.find('\n', at);
    std::string line = run.errors.substr(at, end - at);
    const size_t reason = line.find("damaged JPEG");
    shown += reason == std::string::npos ? line + "\n" : line.substr(0, reason + 12);
    at = end + 1;
  }
  EXPECT_EQ(shown.substr(0, expected.size()), expected) << run.errors;
  EXPECT_EQ(shown.substr(expected.size()).rfind("lumivex: 9 files: 3 enhanced, 6 failed, ", 0), 0u)
      << run.errors;
  for (const char* name : {"deep.png", "a.png", "b.jpg"}) {
    EXPECT_EQ(readBytes(file("out") / name), readBytes(file("serial") / name)) << name;
  }
}

}  // namespace
}  // namespace tool_test
