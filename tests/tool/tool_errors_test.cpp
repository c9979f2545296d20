// Mistakes a user makes: each gives one message naming the file or option, exit status 2,
// and leaves neither the output nor a temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "tool/tool_support.h"

namespace tool_test {
namespace {

// Each mistake is one row of a table. The fixture fills a fresh folder with good, damaged and
// linked inputs, and the parameterized test runs a row's command there and compares the folder
// before and after. A row passes when stderr is one line that starts with the expected message,
// the status is 2, and no input or listing entry changed. The remaining tests check an existing
// output after a failed run, the help text, and what the version and info commands report. The
// SIMD name expected from info is worked out again here from the build flags and this CPU.
constexpr uint32_t kWidth = 80, kHeight = 72;

// The inputs every error case may use; after a failed run the folder holds just these.
class ErrorInputsTest : public ToolTest {
 protected:
  // Each bad input is meant to have one fault only, so that the message a case expects is the
  // first thing the tool can object to. Adding a file here is harmless to the other cases, because
  // the list of inputs is taken after this setup.
  void SetUp() override {
    ToolTest::SetUp();
    // An 80x72 frame is 5760 luma bytes plus 2880 bytes of V,U pairs, 8640 in all. Planar 4:2:0
    // holds the same samples in another order, so the same count serves the YUV4MPEG2 files.
    const uint64_t frameBytes = nv21FrameBytes(kWidth, kHeight);
    const Bytes frames = nv21Frames(kWidth, kHeight, 2, 1);
    const Bytes planar = nv21ToPlanar(frames, kWidth, kHeight);
    // Two frames make 17280 bytes, the size quoted by RawSizeDoesNotDivide: a frame of 80x76 would
    // take 9120 bytes, which does not divide it.
    writeBytes(file("clip.nv21"), frames);
    writeBytes(file("clip.y4m"),
               y4mStream("YUV4MPEG2 W80 H72", {"FRAME", "FRAME"}, planar, frameBytes));
    Bytes truncated = y4mStream("YUV4MPEG2 W80 H72", {"FRAME", "FRAME"}, planar, frameBytes);
    truncated.resize(truncated.size() - 100);
    writeBytes(file("cut.y4m"), truncated);
    // At 100 bytes the stream has its 18-byte header line, the 6-byte "FRAME" line and 76 of the
    // 8640 bytes of frame 0. With no complete frame to keep, the case expects status 2 and not the
    // 3 of a clip that is cut later.
    truncated.resize(100);
    writeBytes(file("cut0.y4m"), truncated);
    // The pixels are still 4:2:0; only the header claims C444, and the expected message is about
    // that tag.
    writeBytes(file("c444.y4m"),
               y4mStream("YUV4MPEG2 W80 H72 C444", {"FRAME"}, planar, frameBytes));
    // The chroma tag is a supported one, which leaves the missing W as the only fault in the
    // header.
    writeBytes(file("nowidth.y4m"), y4mStream("YUV4MPEG2 H72 C420", {"FRAME"}, planar, frameBytes));
    // "FRAMES" begins with "FRAME", so a reader that compared just the first five letters would
    // let it through. Frame 0 is intact, which puts the failure after a good frame.
    Bytes badFrame = y4mStream("YUV4MPEG2 W80 H72", {"FRAME", "FRAMES"}, planar, frameBytes);
    writeBytes(file("badframe.y4m"), badFrame);
    // One whole 64x64 frame, 6144 bytes, so the division by the frame size succeeds and the 72x72
    // minimum is what refuses it.
    writeBytes(file("small.nv21"), nv21Frames(64, 64, 1, 2));
    writeBytes(file("notes.txt"), Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    writeBytes(file("empty.png"), Bytes{});
    // The first half of a real PNG keeps its signature, so the file is still recognized as PNG and
    // fails in decoding, not as an unknown format.
    Bytes damaged = readBytes(samplePath("chelsea.png"));
    damaged.resize(damaged.size() / 2);
    writeBytes(file("damaged.png"), damaged);
    // cv::Mat takes rows first: this is 71 wide and 100 high, one column under the minimum.
    // QualityTooHigh uses it and still expects the message about --quality, so the option has to
    // be reported ahead of the photo's size.
    cv::imwrite(file("narrow.png").string(), cv::Mat(100, 71, CV_8UC3, cv::Scalar(90, 120, 150)));
    // Serves as an input that is a directory, as a batch target, and as a step in the path
    // ./folder/../photo.png.
    std::filesystem::create_directory(file("folder"));
    std::filesystem::create_directory(file("cmp.png"));  // a folder where an image would go
    // One photo under several names: a hard link, a symbolic link, and the same name in two
    // folders (whose batch targets would collide).
    cv::imwrite(file("photo.png").string(), cv::Mat(80, 80, CV_8UC3, cv::Scalar(90, 120, 150)));
    // A hard link is a second name for the same file, with nothing in its path to show it. The
    // cases that write to it fail if the tool compares paths alone.
    std::filesystem::create_hard_link(file("photo.png"), file("hard.png"));
    // The target is relative and resolves against the folder that holds the link, not against the
    // working directory of the test.
    std::filesystem::create_symlink("photo.png", file("link.png"));
    std::filesystem::create_directory(file("other"));
    std::filesystem::copy_file(file("photo.png"), file("other/photo.png"));
    // Frame 1's header is malformed but the same length as "FRAME", so the size still tells
    // the frame count: a check that waits for frame 1 meets the malformed header first.
    writeBytes(file("badlater.y4m"),
               y4mStream("YUV4MPEG2 W80 H72", {"FRAME", "FRAMX"}, planar, frameBytes));
  }
};

// One command line and what must be true after it. ErrorTest reads all four fields; a new mistake
// needs only a new row.
struct ErrorCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and made of letters,
  // digits and underscores, as GoogleTest demands.
  const char* name;
  // Goes through a shell, so a row may hold redirections such as "< photo.png >> hard.png".
  const char* arguments;
  // Compared as a prefix, so a row can stop before text that varies, as "damaged.png: damaged PNG:
  // " does before the decoder's reason.
  const char* message;  // expected in the one line, after "lumivex: "
  // Rows whose target is an existing input, or that name no output file, put "-" here, a name that
  // is not among the inputs. A folder can be named too: "made" checks that a refused batch did not
  // create it.
  const char* output;   // must not exist afterwards
};

// Several rows also fix which check comes first. The clips have frames 0 and 1, so --start 2 is
// already past the end. In badlater.y4m frame 1 is malformed, yet --compare-frame 5000 must be
// reported as past the end, which requires the check to run before that frame is read; with
// --frames 1, frame 1 is outside the range instead. Rows that send standard output to an input use
// ">>", because ">" would make the shell empty the file before the tool could refuse.
const ErrorCase kErrorCases[] = {
    {"MissingFile", "enhance coffee.jpg out.png",
     "coffee.jpg: cannot read: No such file or directory", "out.png"},
    {"Directory", "enhance folder out.png", "folder: cannot read: Is a directory", "out.png"},
    {"UnknownInputFormat", "enhance notes.txt out.png", "notes.txt: unknown format", "out.png"},
    {"TruncatedPng", "enhance damaged.png out.png", "damaged.png: damaged PNG: ", "out.png"},
    {"EmptyFile", "enhance empty.png out.png", "empty.png: is empty", "out.png"},
    {"RawWithoutSize", "enhance clip.nv21 out.nv21",
     "clip.nv21: raw NV21 input needs its frame size", "out.nv21"},
    {"RawSizeDoesNotDivide", "enhance clip.nv21 out.nv21 --size 80x76",
     "clip.nv21: size 17280 bytes is not a whole number of 80x76 NV21 frames", "out.nv21"},
    {"Y4mNot420", "enhance c444.y4m out.y4m", "c444.y4m: chroma format C444 is not supported",
     "out.y4m"},
    {"Y4mWithoutWidth", "enhance nowidth.y4m out.y4m", "nowidth.y4m: malformed YUV4MPEG2 header",
     "out.y4m"},
    {"Y4mBadFrameLine", "enhance badframe.y4m out.y4m",
     "badframe.y4m: malformed YUV4MPEG2 stream: the header of frame 1 is not FRAME", "out.y4m"},
    {"Y4mTruncatedInItsFirstFrame", "enhance cut0.y4m out.y4m", "cut0.y4m: frame 0 is truncated",
     "out.y4m"},
    {"RawTooSmall", "enhance small.nv21 out.nv21 --size 64x64",
     "small.nv21: 64x64 is too small to enhance (at least 72x72 pixels)", "out.nv21"},
    {"BadSize", "enhance clip.nv21 out.nv21 --size 80by72", "--size: expected WIDTHxHEIGHT",
     "out.nv21"},
    {"SizeAboveTheLimit", "enhance clip.nv21 out.nv21 --size 16385x72",
     "--size: expected a whole number from 1 to 16384, got '16385'", "out.nv21"},
    {"ZeroFrames", "enhance clip.y4m out.y4m --frames 0",
     "--frames: expected a whole number from 1", "out.y4m"},
    {"NegativeStart", "enhance clip.y4m out.y4m --start -1", "--start: expected a whole number",
     "out.y4m"},
    {"StartPastTheEnd", "enhance clip.nv21 out.nv21 --size 80x72 --start 2",
     "--start: 2 is past the end of clip.nv21 (2 frames)", "out.nv21"},
    {"CompareFrameOutsideTheRange",
     "enhance clip.y4m out.y4m --start 1 --compare c.png --compare-frame 0",
     "--compare-frame: 0 is not one of the frames processed", "out.y4m"},
    {"CompareFramePastTheEnd", "enhance clip.y4m out.y4m --compare c.png --compare-frame 5",
     "--compare-frame: 5 is past the end of clip.y4m (2 frames)", "out.y4m"},
    {"CompareFramePastTheEndBeforeAnyFrame",
     "enhance badlater.y4m out.y4m --compare c.png --compare-frame 5000",
     "--compare-frame: 5000 is past the end of badlater.y4m (2 frames)", "out.y4m"},
    {"CompareFramePastTheEndOfARawFile",
     "enhance clip.nv21 out.nv21 --size 80x72 --compare c.png --compare-frame 2",
     "--compare-frame: 2 is past the end of clip.nv21 (2 frames)", "out.nv21"},
    {"CompareFramePastFrames",
     "enhance badlater.y4m out.y4m --frames 1 --compare c.png "
     "--compare-frame 1",
     "--compare-frame: 1 is not one of the frames processed", "out.y4m"},
    {"OutputIsTheInput", "enhance photo.png photo.png",
     "photo.png: the output would overwrite an input", "-"},
    {"OutputIsTheInputSpelledOtherwise", "enhance photo.png ./folder/../photo.png",
     "./folder/../photo.png: the output would overwrite an input", "-"},
    {"OutputIsAHardLinkToTheInput", "enhance photo.png hard.png",
     "hard.png: the output would overwrite an input", "-"},
    {"OutputIsASymbolicLinkToTheInput", "enhance photo.png link.png",
     "link.png: the output would overwrite an input", "-"},
    {"CompareIsTheInput", "enhance photo.png out.png --compare hard.png",
     "hard.png: the --compare image would overwrite an input", "out.png"},
    {"CompareIsTheOutput", "enhance photo.png out.png --compare ./out.png",
     "./out.png: the --compare image would overwrite the output", "out.png"},
    {"BatchTargetIsAnInput", "enhance other/photo.png photo.png --out-dir .",
     "./photo.png: the output of other/photo.png would overwrite an input", "-"},
    {"BatchTargetsCollide", "enhance photo.png other/photo.png --out-dir folder",
     "folder/photo.png: the output of other/photo.png would overwrite the output of photo.png",
     "folder/photo.png"},
    {"RefusedBatchMakesNoFolder", "enhance photo.png other/photo.png --out-dir made",
     "made/photo.png: the output of other/photo.png would overwrite the output of photo.png",
     "made"},
    {"CompareIsAFolder", "enhance photo.png out.png --compare cmp.png",
     "cmp.png: cannot write: is a folder", "out.png"},
    {"CompareOfASequenceIsAFolder", "enhance clip.y4m out.y4m --compare cmp.png",
     "cmp.png: cannot write: is a folder", "out.y4m"},
    {"StandardOutputAppendsToTheInput",
     "enhance clip.nv21 - --size 80x72 --format nv21 >> clip.nv21",
     "standard output: the output would overwrite an input", "-"},
    {"StandardOutputIsTheInputOfStandardInput", "enhance - - --format png < photo.png >> hard.png",
     "standard output: the output would overwrite an input", "-"},
    {"BatchWithCompare", "enhance photo.png --out-dir folder --compare c.png",
     "--compare: takes one input, not --out-dir", "folder/photo.png"},
    {"CompareNotAnImage", "enhance clip.y4m out.y4m --compare c.y4m", "c.y4m: a --compare image",
     "out.y4m"},
    {"QualityTooHigh", "enhance narrow.png out.jpg --quality 101",
     "--quality: expected a whole number from 1 to 100", "out.jpg"},
    {"UnknownOption", "enhance clip.y4m out.y4m --bogus", "--bogus: unknown option", "out.y4m"},
    {"MissingValue", "enhance clip.y4m out.y4m --frames", "--frames: needs a frame count",
     "out.y4m"},
    {"UnknownFormatName", "enhance clip.y4m - --format bmp",
     "--format: expected png, jpg, y4m, nv21, mp4, mkv, mov or webm", "-"},
    {"UnknownOutputExtension", "enhance clip.y4m out.bmp", "out.bmp: unknown output format",
     "out.bmp"},
    {"StandardOutputWithoutFormat", "enhance clip.y4m - > piped",
     "standard output: give its format", "piped-is-empty"},
    {"SequenceToAnImage", "enhance clip.y4m out.png",
     "out.png: a sequence is written as .y4m, .nv21 or a video", "out.png"},
    {"SizeOnAY4m", "enhance clip.y4m out.y4m --size 80x72", "clip.y4m: is a YUV4MPEG2 stream",
     "out.y4m"},
    {"OneFileOnly", "enhance clip.y4m", "enhance: expected an input and an output file", "-"},
    {"UnknownCommand", "enhanse clip.y4m out.y4m", "enhanse: unknown command", "out.y4m"},
};

// Adds the table row as a parameter to the input fixture, so each row runs as a separate test with
// newly written inputs.
class ErrorTest : public ErrorInputsTest, public testing::WithParamInterface<ErrorCase> {};

// The bytes of every input, so a run that replaced one (and then failed) is caught.
std::vector<Bytes> contents(const std::vector<std::string>& names,
                            const std::filesystem::path& folder) {
  std::vector<Bytes> bytes;
  for (const std::string& name : names) {
    // Folders give empty bytes, which keeps the result in step with the names. is_regular_file
    // follows symbolic links, so link.png is read as the photo it points to. A file that has
    // vanished also gives empty bytes.
    bytes.push_back(std::filesystem::is_regular_file(folder / name) ? readBytes(folder / name)
                                                                    : Bytes{});
  }
  return bytes;
}

// Takes names and bytes before the run and compares both afterwards: the names reveal leftovers,
// the bytes reveal an input that was overwritten under its own name.
TEST_P(ErrorTest, OneMessageStatusTwoNoOutput) {
  const std::vector<std::string> inputs = listing();
  const std::vector<Bytes> before = contents(inputs, folder);
  // Under a file-size limit (about 10 MB), so a run that reads back its own output ends.
  const ToolRun run = lumivex(GetParam().arguments, "", "", "ulimit -f 20000 && ");
  EXPECT_EQ(run.status, 2);
  // rfind with position 0 can match only at the start, so this tests that stderr begins with the
  // text.
  EXPECT_EQ(run.errors.rfind(std::string("lumivex: ") + GetParam().message, 0), 0u)
      << "stderr was: " << run.errors;
  // Exactly one newline: a second message, or a message without its line end, fails here.
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(file(GetParam().output)));
  // The shell creates "piped" for the row that redirects standard output, before the tool runs, so
  // that name is taken out and not counted as a leftover.
  std::vector<std::string> after = listing();
  after.erase(std::remove(after.begin(), after.end(), "piped"), after.end());
  EXPECT_EQ(after, inputs) << "a temporary or partial file was left behind";
  EXPECT_TRUE(contents(inputs, folder) == before) << "an input was changed";
  // Folders have no bytes in contents, so this file inside one is checked separately. It started
  // as a copy of photo.png, which the line above has just shown to be unchanged.
  EXPECT_EQ(readBytes(file("other/photo.png")), readBytes(file("photo.png")));
}

INSTANTIATE_TEST_SUITE_P(Tool, ErrorTest, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// badframe.y4m fails at frame 1, after a good frame 0, when output may already have been produced.
// The old file must survive that, so a run may replace it only once it has succeeded.
TEST_F(ErrorInputsTest, FailedRunLeavesAnExistingOutputAsItWas) {
  writeBytes(file("out.y4m"), Bytes{'o', 'l', 'd'});
  EXPECT_EQ(lumivex("enhance badframe.y4m out.y4m").status, 2);
  EXPECT_EQ(readBytes(file("out.y4m")), (Bytes{'o', 'l', 'd'}));
}

TEST_F(ToolTest, HelpNamesEveryOptionWithExamples) {
  writeBytes(file("unused"), Bytes{});
  // The third argument names the file that receives standard output, since the ToolRun is used
  // here for the status and stderr alone.
  const ToolRun run = lumivex("--help", "", "help.txt");
  ASSERT_EQ(run.status, 0);
  const Bytes text = readBytes(file("help.txt"));
  const std::string help(text.begin(), text.end());
  // Plain substrings of the help, some of them phrases and example commands. "--compare " has a
  // trailing space because "--compare-frame" would otherwise satisfy it.
  for (const char* option : {"--size",
                             "--format",
                             "--nv21",
                             "--compare ",
                             "--compare-frame",
                             "--start",
                             "--frames",
                             "--quality",
                             "--quiet",
                             "--help",
                             "--version",
                             "--strength",
                             "--out-dir",
                             "--library-region",
                             "the library's own strength",
                             "--rotate",
                             "--mirror",
                             "divider",
                             "transparency",
                             "EXIF",
                             "ICC",
                             "multiple of 8",
                             "Exit status",
                             "3  a sequence or video was cut short",
                             "--codec",
                             "--crf",
                             "--preset",
                             "bits per pixel per frame",
                             "display matrix",
                             "--jobs",
                             "limited-range video",
                             "XCOLORRANGE=LIMITED",
                             "lumivex enhance clip.mp4 out.mp4",
                             "lumivex enhance hazy.jpg",
                             "lumivex info"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

TEST_F(ToolTest, InfoAndVersionNameTheLibrary) {
  ASSERT_EQ(lumivex("--version", "", "version.txt").status, 0);
  ASSERT_EQ(lumivex("info", "", "info.txt").status, 0);
  const Bytes versionBytes = readBytes(file("version.txt"));
  const Bytes infoBytes = readBytes(file("info.txt"));
  const std::string version(versionBytes.begin(), versionBytes.end());
  const std::string info(infoBytes.begin(), infoBytes.end());
  // Both print the library's version string; --version puts it in parentheses.
  const size_t open = version.find("(liblumivex ");
  // Stops here when the marker is absent, since the offsets below are counted from it.
  ASSERT_NE(open, std::string::npos) << version;
  // 12 is the length of "(liblumivex ". With the marker at 8 and the closing parenthesis at 23,
  // the version starts at 20 and is 23 - 8 - 12 = 3 characters long.
  const std::string libraryVersion = version.substr(open + 12, version.find(')') - open - 12);
  EXPECT_NE(info.find(libraryVersion), std::string::npos) << info;
  // What the kernels of this build choose here: scalar code without vector bodies, else the
  // widest set of this CPU among those the entries have.
  std::string inUse = "scalar";
#if LUMIVEX_TOOL_HAS_SIMD && defined(__x86_64__)
  // Fills in the CPU data that __builtin_cpu_supports reads.
  __builtin_cpu_init();
  // Tested from the widest set down, because a CPU with AVX2 also reports SSSE3. AVX-512 needs
  // both features: with BW but no VBMI the answer is AVX2. SSE2 needs no test, being part of every
  // x86-64 CPU.
  inUse = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")
              ? "AVX-512 (VBMI)"
          : __builtin_cpu_supports("avx2")  ? "AVX2"
          : __builtin_cpu_supports("ssse3") ? "SSSE3"
                                            : "SSE2";
#elif LUMIVEX_TOOL_HAS_SIMD && (defined(__aarch64__) || defined(__arm__))
  inUse = "NEON";
#endif
  // The newline in the pattern ties the name to the end of its line, so a longer name that merely
  // begins with the expected one does not pass.
  EXPECT_NE(info.find("in use:   " + inUse + "\n"), std::string::npos) << info;
#if !LUMIVEX_TOOL_HAS_SIMD
  // A build without vector code must also say so in words, besides naming scalar as the set in
  // use.
  EXPECT_NE(info.find("scalar code only"), std::string::npos) << info;
#endif
}

}  // namespace
}  // namespace tool_test
