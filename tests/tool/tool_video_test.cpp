// Video files: clips made here with the ffmpeg command, enhanced by the tool, and read back
// with ffprobe and ffmpeg. Lossless encodes (FFV1, or H.264 at --crf 0) let the decoded output
// be compared byte for byte with the tool's raw NV21 path on the decoded input frames.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tool/tool_support.h"

namespace tool_test {
namespace {

class VideoTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
#if !LUMIVEX_TOOL_HAS_VIDEO
    GTEST_SKIP() << "the tool was built without FFmpeg's libraries";
#endif
    if (std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "no ffmpeg command here (scripts/setup test installs it)";
    }
  }

  // Runs a shell command in the folder and returns its standard output.
  std::string shell(const std::string& command) const {
    const std::string line = "cd '" + folder.string() + "' && " + command + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(line.c_str(), "r")) {
      char buffer[4096];
      size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
      pclose(pipe);
    }
    return output;
  }
  void ffmpeg(const std::string& arguments) const {
    ASSERT_EQ(std::system(("cd '" + folder.string() + "' && ffmpeg -v error -y " + arguments +
                           " </dev/null >/dev/null 2>&1")
                              .c_str()),
              0)
        << arguments;
  }
  // ffprobe's values, one per field, in order (its CSV has empty fields and lines for
  // sections that were not asked for).
  std::vector<std::string> probe(const std::string& arguments, const std::string& name) const {
    const std::string text = shell("ffprobe -v error " + arguments + " -of csv=p=0 '" + name + "'");
    std::vector<std::string> values;
    std::string value;
    for (const char c : text + "\n") {
      if (c != ',' && c != '\n') {
        value.push_back(c);
        continue;
      }
      if (!value.empty()) values.push_back(value);
      value.clear();
    }
    return values;
  }
  // The decoded frames as NV21, samples as stored (no range conversion on the way).
  Bytes decodedNv21(const std::string& name, uint32_t width, uint32_t height) const {
    const std::string raw = shell("ffmpeg -v error -noautorotate -i '" + name +
                                  "' -map 0:v:0 -fps_mode passthrough "
                                  "-vf scale=in_range=pc:out_range=pc,format=yuv420p "
                                  "-f rawvideo -");
    return planarToNv21(Bytes(raw.begin(), raw.end()), width, height);
  }

  static Bytes planarToNv21(const Bytes& planar, uint32_t width, uint32_t height) {
    const uint64_t luma = uint64_t{width} * height;
    const uint64_t pairs = uint64_t{(width + 1) / 2} * ((height + 1) / 2);
    const uint64_t frameBytes = luma + 2 * pairs;
    Bytes nv21(planar.size());
    for (uint64_t at = 0; at + frameBytes <= planar.size(); at += frameBytes) {
      std::copy(planar.begin() + at, planar.begin() + at + luma, nv21.begin() + at);
      for (uint64_t i = 0; i < pairs; ++i) {
        nv21[at + luma + 2 * i] = planar[at + luma + pairs + i];  // V
        nv21[at + luma + 2 * i + 1] = planar[at + luma + i];      // U
      }
    }
    return nv21;
  }

  // Runs the tool in the folder with a terminal as its standard input, output and error, and
  // returns what it wrote there (the terminal turns each newline into a carriage return and a
  // newline).
  std::string onTerminal(const std::string& arguments) const {
    int terminal = -1;
    const std::string line = "cd '" + folder.string() + "' && exec '" LUMIVEX_TOOL "' " + arguments;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    EXPECT_GT(pid, 0) << "forkpty failed";
    if (pid < 0) return "";
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(terminal, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    close(terminal);  // read ends with EIO once the tool has closed its side
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    return text;
  }

  // What the NV21 front end makes of the decoded frames: the tool's raw path.
  Bytes enhancedByTheNv21Path(const Bytes& frames, uint32_t width, uint32_t height) const {
    writeBytes(file("decoded.nv21"), frames);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    EXPECT_EQ(lumivex("enhance -q decoded.nv21 expected.nv21 --size " + size).status, 0);
    return readBytes(file("expected.nv21"));
  }
};

// Limited-range levels to full range and back, from the usual rule: luma 16-235 and chroma
// 16-240 about 128 span 0-255; rounded to nearest, clamped.
uint8_t rangeMap(int v, double scale, int from, int to, int low, int high) {
  return static_cast<uint8_t>(std::clamp<long>(std::lround((v - from) * scale + to), low, high));
}
Bytes mapRange(const Bytes& frames, uint32_t width, uint32_t height, bool toFull) {
  const uint64_t luma = uint64_t{width} * height;
  const uint64_t frameBytes = luma + 2ull * ((width + 1) / 2) * ((height + 1) / 2);
  Bytes out(frames.size());
  for (uint64_t i = 0; i < frames.size(); ++i) {
    const bool isLuma = i % frameBytes < luma;
    if (toFull) {
      out[i] = isLuma ? rangeMap(frames[i], 255.0 / 219, 16, 0, 0, 255)
                      : rangeMap(frames[i], 255.0 / 224, 128, 128, 0, 255);
    } else {
      out[i] = isLuma ? rangeMap(frames[i], 219.0 / 255, 0, 16, 16, 235)
                      : rangeMap(frames[i], 224.0 / 255, 128, 128, 16, 240);
    }
  }
  return out;
}

using Values = std::vector<std::string>;

// A smooth moving test picture and a tone, so there is haze to lift and sound to keep.
const std::string kPicture = "-f lavfi -i testsrc2=size=160x120:rate=25,format=yuv420p";
const std::string kTone = "-f lavfi -i sine=frequency=440:sample_rate=48000";

// The clip a phone gives: H.264 in mp4 with AAC sound, a rotation and a title; full range, so
// the library sees the decoded samples as they are.
TEST_F(VideoTest, Mp4KeepsSoundTimingRotationTagsAndEqualsTheNv21Path) {
  ffmpeg(kPicture + " " + kTone + " -t 1 -c:v libx264 -color_range pc -color_primaries bt709 " +
         "-color_trc bt709 -colorspace bt709 -c:a aac -metadata title=Harbour plain.mp4");
  ffmpeg("-i plain.mp4 -c copy -metadata:s:v:0 rotate=90 clip.mp4");
  const ToolRun run = lumivex("enhance -q clip.mp4 out.mp4 --crf 0");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const std::string audio = "-select_streams a -show_packets -show_data_hash MD5 "
                            "-show_entries packet=pts_time,duration_time,data_hash";
  const Values sound = probe(audio, "clip.mp4");
  EXPECT_GT(sound.size(), 3 * 40u);
  EXPECT_EQ(probe(audio, "out.mp4"), sound) << "the sound was not copied packet for packet";
  const std::string times = "-select_streams v -show_entries frame=pts_time";
  EXPECT_EQ(probe(times, "out.mp4"), probe(times, "clip.mp4"));
  EXPECT_EQ(probe("-select_streams v -show_entries stream_side_data=rotation", "out.mp4"),
            Values{"90"});
  EXPECT_EQ(probe("-show_entries format_tags=title", "out.mp4"), Values{"Harbour"});
  const std::string tags = "-select_streams v -show_entries "
                          "stream=codec_name,color_range,color_space,color_transfer,color_primaries";
  ASSERT_EQ(probe(tags, "clip.mp4"), (Values{"h264", "pc", "bt709", "bt709", "bt709"}));
  EXPECT_EQ(probe(tags, "out.mp4"), probe(tags, "clip.mp4"));
  const Bytes decoded = decodedNv21("clip.mp4", 160, 120);
  ASSERT_EQ(decoded.size(), 25u * nv21FrameBytes(160, 120));
  EXPECT_EQ(decodedNv21("out.mp4", 160, 120), enhancedByTheNv21Path(decoded, 160, 120));
}

// Limited range (most H.264 and HEVC): stretched to full range for the library and compressed
// back, so the output keeps its tag and stays within 16-235 / 16-240. 90 x 76 in FFV1 also
// takes the extension to multiples of 8.
TEST_F(VideoTest, LimitedRangeIsExpandedAndCompressedBack) {
  ffmpeg("-f lavfi -i testsrc2=size=90x76:rate=25,format=yuv420p -t 0.4 -c:v ffv1 "
         "-color_range tv limited.mkv");
  ASSERT_EQ(probe("-show_entries stream=color_range", "limited.mkv"), Values{"tv"});
  const ToolRun run = lumivex("enhance -q limited.mkv out.mkv");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(probe("-show_entries stream=codec_name,color_range", "out.mkv"),
            (Values{"ffv1", "tv"}));
  const Bytes output = decodedNv21("out.mkv", 90, 76);
  const uint64_t luma = 90 * 76, frameBytes = nv21FrameBytes(90, 76);
  ASSERT_EQ(output.size(), 10 * frameBytes);
  for (uint64_t i = 0; i < output.size(); ++i) {
    const bool isLuma = i % frameBytes < luma;
    ASSERT_GE(output[i], 16) << "byte " << i;
    ASSERT_LE(output[i], isLuma ? 235 : 240) << "byte " << i;
  }
  const Bytes decoded = decodedNv21("limited.mkv", 90, 76);
  const Bytes expected =
      mapRange(enhancedByTheNv21Path(mapRange(decoded, 90, 76, true), 90, 76), 90, 76, false);
  EXPECT_EQ(output, expected);
}

// The same rule for YUV4MPEG2: XCOLORRANGE=LIMITED is expanded and compressed back, and the
// tag stays in the header; an untagged stream is full range as before.
TEST_F(VideoTest, Y4mLimitedRangeFollowsTheSameRule) {
  const Bytes frames = mapRange(nv21Frames(80, 72, 3, 4), 80, 72, false);  // legal limited
  const Bytes planar = nv21ToPlanar(frames, 80, 72);
  const std::string header = "YUV4MPEG2 W80 H72 F25:1 C420jpeg XCOLORRANGE=LIMITED";
  writeBytes(file("limited.y4m"), y4mStream(header, {"FRAME", "FRAME", "FRAME"}, planar,
                                            nv21FrameBytes(80, 72)));
  ASSERT_EQ(lumivex("enhance -q limited.y4m out.y4m").status, 0);
  const Bytes expected = mapRange(enhancedByTheNv21Path(mapRange(frames, 80, 72, true), 80, 72),
                                  80, 72, false);
  EXPECT_EQ(readBytes(file("out.y4m")),
            y4mStream(header, {"FRAME", "FRAME", "FRAME"}, nv21ToPlanar(expected, 80, 72),
                      nv21FrameBytes(80, 72)));
}

// Variable frame rate: every frame keeps its own timestamp.
TEST_F(VideoTest, VariableFrameRateKeepsEveryTimestamp) {
  ffmpeg(kPicture + " -frames:v 15 -vf setpts='N*N/(25*TB)' -fps_mode passthrough -c:v ffv1 " +
         "vfr.mkv");
  const std::string times = "-select_streams v -show_entries frame=pts_time";
  const Values input = probe(times, "vfr.mkv");
  ASSERT_EQ(input.size(), 15u);
  ASSERT_EQ(input[2], "0.160000") << "the clip is not variable rate";
  ASSERT_EQ(lumivex("enhance -q vfr.mkv out.mp4").status, 0);
  ASSERT_EQ(lumivex("enhance -q vfr.mkv out.mkv").status, 0);
  EXPECT_EQ(probe(times, "out.mp4"), input);
  EXPECT_EQ(probe(times, "out.mkv"), input);
}

// VP9 in webm stays VP9 (the input's codec, which has an encoder), with its Opus sound; into
// mp4 the sound is copied too.
TEST_F(VideoTest, Vp9WebmKeepsItsCodecAndSound) {
  ffmpeg(kPicture + " " + kTone + " -t 0.5 -c:v libvpx-vp9 -deadline realtime -c:a libopus " +
         "clip.webm");
  ASSERT_EQ(lumivex("enhance -q clip.webm out.webm").status, 0);
  EXPECT_EQ(probe("-show_entries stream=codec_name", "out.webm"), (Values{"vp9", "opus"}));
  const std::string audio = "-select_streams a -show_packets -show_data_hash MD5 "
                            "-show_entries packet=pts_time,data_hash";
  EXPECT_EQ(probe(audio, "out.webm"), probe(audio, "clip.webm"));
  ASSERT_EQ(lumivex("enhance -q clip.webm out.mp4 --codec h264 --preset veryfast").status, 0);
  EXPECT_EQ(probe("-show_entries stream=codec_name", "out.mp4"), (Values{"h264", "opus"}));
}

// 10-bit samples are reduced to 8 bits once, and the tool says so.
TEST_F(VideoTest, TenBitInputIsReducedToEightBitsWithANotice) {
  ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25 -t 0.3 -pix_fmt yuv420p10le -c:v ffv1 "
         "deep.mkv");
  const ToolRun run = lumivex("enhance deep.mkv out.mkv");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("deep.mkv: 10-bit samples are reduced to 8 bits"), std::string::npos)
      << run.errors;
  EXPECT_EQ(probe("-show_entries stream=pix_fmt", "out.mkv"), Values{"yuv420p"});
  EXPECT_EQ(probe("-count_frames -show_entries stream=nb_read_frames", "out.mkv"), Values{"8"});
}

// A file cut short writes its complete frames and exits 3 with one line; those frames are the
// first frames of the whole clip's output. Consistency check between two runs of the tool.
TEST_F(VideoTest, TruncatedFileWritesItsCompleteFramesAndExitsThree) {
  ffmpeg(kPicture + " " + kTone + " -t 2 -c:v libx264 -color_range pc -c:a aac " +
         "-movflags +faststart whole.mp4");
  Bytes cut = readBytes(file("whole.mp4"));
  cut.resize(cut.size() * 6 / 10);
  writeBytes(file("cut.mp4"), cut);
  ASSERT_EQ(lumivex("enhance -q whole.mp4 whole.mkv --codec ffv1").status, 0);
  const ToolRun run = lumivex("enhance -q cut.mp4 cut.mkv --codec ffv1");
  ASSERT_EQ(run.status, 3) << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  EXPECT_EQ(run.errors.rfind("lumivex: cut.mp4: truncated input: ", 0), 0u) << run.errors;
  const Bytes part = decodedNv21("cut.mkv", 160, 120);
  const Bytes whole = decodedNv21("whole.mkv", 160, 120);
  const uint64_t frames = part.size() / nv21FrameBytes(160, 120);
  EXPECT_GT(frames, 5u);
  EXPECT_LT(frames, 50u);
  EXPECT_NE(run.errors.find("wrote the " + std::to_string(frames) + " complete frames"),
            std::string::npos)
      << run.errors;
  ASSERT_LE(part.size(), whole.size());
  EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin()));
}

// --start and --frames choose frames as for YUV4MPEG2; the sound is cut to their span and the
// part starts at time 0.
TEST_F(VideoTest, StartAndFramesCutTheSoundToTheirSpan) {
  ffmpeg(kPicture + " " + kTone + " -t 2 -c:v ffv1 -c:a pcm_s16le clip.mkv");
  ASSERT_EQ(lumivex("enhance -q clip.mkv part.mkv --start 10 --frames 20").status, 0);
  const Values video = probe("-select_streams v -show_entries frame=pts_time", "part.mkv");
  ASSERT_EQ(video.size(), 20u);
  EXPECT_EQ(std::stod(video.front()), 0.0);
  const Values audio = probe("-select_streams a -show_entries packet=pts_time", "part.mkv");
  ASSERT_FALSE(audio.empty());
  EXPECT_GE(std::stod(audio.front()), -0.001);
  EXPECT_LT(std::stod(audio.back()), 0.8 + 0.001);
  EXPECT_GT(std::stod(audio.back()), 0.6);
}

// y4m in, mp4 out: the frame rate of the header times the frames.
TEST_F(VideoTest, Y4mToMp4KeepsTheFrameRate) {
  const Bytes frames = nv21Frames(80, 72, 4, 2);
  writeBytes(file("in.y4m"), y4mStream("YUV4MPEG2 W80 H72 F50:1", {"FRAME", "FRAME", "FRAME", "FRAME"},
                                       nv21ToPlanar(frames, 80, 72), nv21FrameBytes(80, 72)));
  ASSERT_EQ(lumivex("enhance -q in.y4m out.mp4 --crf 0").status, 0);
  EXPECT_EQ(probe("-select_streams v -show_entries frame=pts_time", "out.mp4"),
            (Values{"0.000000", "0.020000", "0.040000", "0.060000"}));
  EXPECT_EQ(decodedNv21("out.mp4", 80, 72), enhancedByTheNv21Path(frames, 80, 72));
}

// Video on standard input and output: mkv streams in, mp4 goes out fragmented; the frames are
// those of a run on files.
TEST_F(VideoTest, PipesGiveWhatFilesGive) {
  ffmpeg(kPicture + " -t 0.4 -c:v ffv1 -color_range pc clip.mkv");
  ASSERT_EQ(lumivex("enhance -q clip.mkv file.mkv --codec ffv1").status, 0);
  const ToolRun run = lumivex("enhance -q - - --format mp4 --crf 0", "clip.mkv", "piped.mp4");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(decodedNv21("piped.mp4", 160, 120), decodedNv21("file.mkv", 160, 120));
}

// What the tool cannot read or write says why, in one line, exit status 2, with no output.
TEST_F(VideoTest, RefusalsSayWhatIsMissing) {
  ffmpeg(kPicture + " -t 0.2 -c:v libx264 clip.mkv");
  // The same file with a codec no decoder knows: the id string patched in place.
  Bytes strange = readBytes(file("clip.mkv"));
  const std::string id = "V_MPEG4/ISO/AVC";
  const auto at = std::search(strange.begin(), strange.end(), id.begin(), id.end());
  ASSERT_NE(at, strange.end());
  std::copy_n(std::string("V_LUMIVEX/TEST0").begin(), id.size(), at);
  writeBytes(file("strange.mkv"), strange);
  struct Refusal {
    std::string arguments, message;
  };
  for (const Refusal& refusal : std::vector<Refusal>{
           {"strange.mkv out.mkv", "strange.mkv: cannot decode its video: this build of libavcodec has no"},
           {"clip.mkv out.mkv --codec ffv1 --crf 10", "--crf: ffv1 is lossless and takes no --crf"},
           {"clip.mkv out.mkv --codec theora", "--codec: expected h264, hevc, vp9, vp8, av1 or ffv1"},
           {"clip.mkv out.mkv --codec h264 --crf 52", "--crf: h264 takes 0 to 51, got 52"},
           {"clip.mkv out.mkv --preset nonesuch", "--preset: expected ultrafast, superfast"},
       }) {
    const ToolRun run = lumivex("enhance " + refusal.arguments);
    EXPECT_EQ(run.status, 2) << refusal.arguments;
    EXPECT_EQ(run.errors.rfind("lumivex: " + refusal.message, 0), 0u) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_EQ(listing(), (std::vector<std::string>{"clip.mkv", "strange.mkv"}));
  }
  writeBytes(file("notes.txt"), Bytes{'h', 'i', '\n'});
  const ToolRun run = lumivex("enhance notes.txt out.mkv");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.errors.find("lumivex reads PNG and JPEG photos, YUV4MPEG2 streams, video files"),
            std::string::npos)
      << run.errors;
}

// An mp4 whose video track's matrix (tkhd) is {a, b, c, d} in place of the identity: the
// display matrix a phone writes, patched into the file byte for byte.
Bytes withTrackMatrix(Bytes mp4, double a, double b, double c, double d) {
  const std::string tkhd = "tkhd";
  const auto box = std::search(mp4.begin(), mp4.end(), tkhd.begin(), tkhd.end());
  const Bytes identity{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  const auto at = std::search(box, mp4.end(), identity.begin(), identity.end());
  EXPECT_NE(at, mp4.end()) << "no identity matrix in the track header";
  if (at == mp4.end()) return mp4;
  const std::pair<int, double> entries[4] = {{0, a}, {4, b}, {12, c}, {16, d}};
  for (const auto& [offset, value] : entries) {
    const auto fixed = static_cast<uint32_t>(static_cast<int32_t>(std::lround(value * 65536)));
    for (int i = 0; i < 4; ++i) at[offset + i] = static_cast<uint8_t>(fixed >> (24 - 8 * i));
  }
  return mp4;
}

// With --rotate or --mirror the display matrix's turn comes first, in the library's own turn,
// and the output is upright with no turn of its own. Each case's turn is the matrix's (worked
// out by hand) followed by the options; the frames equal the raw NV21 path with that turn on
// the stored frames. At strength 0 the upright output equals what ffmpeg shows of the input.
TEST_F(VideoTest, RotateAppliesTheDisplayMatrixFirstAndWritesUpright) {
  ffmpeg(kPicture + " -t 0.2 -c:v libx264 -color_range pc plain.mp4");
  const Bytes plain = readBytes(file("plain.mp4"));
  writeBytes(file("quarter.mp4"), withTrackMatrix(plain, 0, -1, 1, 0));   // shown 270 clockwise
  writeBytes(file("flipped.mp4"), withTrackMatrix(plain, -1, 0, 0, 1));   // shown mirrored
  writeBytes(file("transverse.mp4"), withTrackMatrix(plain, 0, -1, -1, 0));  // 270, mirrored
  ASSERT_EQ(probe("-select_streams v -show_entries stream_side_data=rotation", "quarter.mp4"),
            Values{"90"});
  const Bytes stored = decodedNv21("plain.mp4", 160, 120);
  struct Case {
    std::string input, options, turn;  // turn: --rotate and --mirror of the raw path
  };
  for (const Case& c : std::vector<Case>{
           {"quarter.mp4", "--rotate 0", "--rotate 270"},
           {"quarter.mp4", "--rotate 90", "--rotate 0"},
           {"quarter.mp4", "--mirror", "--rotate 270 --mirror"},
           {"flipped.mp4", "--rotate 0", "--mirror"},
           {"flipped.mp4", "--rotate 90", "--rotate 270 --mirror"},
           {"transverse.mp4", "--rotate 0", "--rotate 270 --mirror"},
           {"transverse.mp4", "--rotate 90 --mirror", "--rotate 180"},
           {"plain.mp4", "--rotate 90", "--rotate 90"},
       }) {
    SCOPED_TRACE(c.input + " " + c.options);
    const ToolRun run = lumivex("enhance -q " + c.input + " out.mp4 --crf 0 " + c.options);
    ASSERT_EQ(run.status, 0) << run.errors;
    const bool across = c.turn.find("90") != std::string::npos || c.turn.find("270") != std::string::npos;
    const uint32_t width = across ? 120 : 160, height = across ? 160 : 120;
    // Upright: the sides turned, and no turn left in the output's matrix.
    EXPECT_EQ(probe("-select_streams v -show_entries stream=width,height:stream_side_data=rotation",
                    "out.mp4"),
              (Values{std::to_string(width), std::to_string(height)}));
    writeBytes(file("stored.nv21"), stored);
    ASSERT_EQ(lumivex("enhance -q stored.nv21 expected.nv21 --size 160x120 " + c.turn).status, 0);
    EXPECT_EQ(decodedNv21("out.mp4", width, height), readBytes(file("expected.nv21")));
  }
  // An eighth of a turn cannot be joined to --rotate: refused, with no output; without
  // --rotate it is copied as it is.
  const double eighth = std::sqrt(0.5);
  writeBytes(file("eighth.mp4"), withTrackMatrix(plain, eighth, -eighth, eighth, eighth));
  std::filesystem::remove(file("out.mp4"));
  const ToolRun refused = lumivex("enhance eighth.mp4 out.mp4 --rotate 90");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.errors.rfind("lumivex: eighth.mp4: its display matrix turns the picture by "
                                 "45.0 degrees, not a quarter turn",
                                 0),
            0u)
      << refused.errors;
  EXPECT_FALSE(std::filesystem::exists(file("out.mp4")));
  ASSERT_EQ(lumivex("enhance -q eighth.mp4 out.mp4").status, 0);
  EXPECT_EQ(probe("-select_streams v -show_entries stream_side_data=rotation", "out.mp4"),
            probe("-select_streams v -show_entries stream_side_data=rotation", "eighth.mp4"));
  for (const std::string input : {"quarter.mp4", "flipped.mp4", "transverse.mp4"}) {
    ASSERT_EQ(lumivex("enhance -q " + input + " shown.mp4 --crf 0 --strength 0 --rotate 0").status, 0);
    const std::string shownByFfmpeg = shell("ffmpeg -v error -i " + input +
                                            " -vf scale=in_range=pc:out_range=pc,format=yuv420p "
                                            "-f rawvideo -");
    EXPECT_EQ(decodedNv21("shown.mp4", 120 + 40 * (input == "flipped.mp4"),
                          160 - 40 * (input == "flipped.mp4")),
              planarToNv21(Bytes(shownByFfmpeg.begin(), shownByFfmpeg.end()),
                           120 + 40 * (input == "flipped.mp4"), 160 - 40 * (input == "flipped.mp4")))
        << input;
  }
}

// Without --crf the quality follows the input's bits per pixel per frame: crf 21 at 0.1 bits
// for H.264, 6 lower for each doubling, within 16-32. The bits come from the stream's bit rate
// (mp4), or the file's size over its duration where the stream gives none (webm, mkv); an
// uncompressed input gets the lowest. The crf reaches the encoder: x264 writes its settings
// into the stream. --crf overrides it.
TEST_F(VideoTest, DefaultQualityFollowsTheInputsBitRate) {
  ffmpeg(kPicture + " -t 1 -c:v libx264 -b:v 40k lean.mp4");
  ffmpeg(kPicture + " -t 1 -c:v libx264 -crf 10 rich.mp4");
  ffmpeg(kPicture + " -t 1 -c:v libvpx-vp9 -deadline realtime -b:v 100k lean.webm");
  const Bytes frames = nv21Frames(80, 72, 3, 5);
  writeBytes(file("raw.y4m"), y4mStream("YUV4MPEG2 W80 H72 F25:1", {"FRAME", "FRAME", "FRAME"},
                                        nv21ToPlanar(frames, 80, 72), nv21FrameBytes(80, 72)));
  const auto expectedCrf = [](double bits) {
    return std::clamp<long>(std::lround(21 - 6 * std::log2(bits / 0.1)), 16, 32);
  };
  const auto streamBits = [&](const std::string& name) {
    return std::stod(probe("-select_streams v -show_entries stream=bit_rate", name).at(0)) /
           (160.0 * 120 * 25);
  };
  const auto fileBits = [&](const std::string& name) {
    const double seconds = std::stod(probe("-show_entries format=duration", name).at(0));
    return readBytes(file(name)).size() * 8.0 / seconds / (160.0 * 120 * 25);
  };
  struct Case {
    std::string input;
    double bits;  // the input's bits per pixel per frame, from ffprobe
  };
  std::vector<long> chosen;
  for (const Case& c : std::vector<Case>{{"lean.mp4", streamBits("lean.mp4")},
                                         {"rich.mp4", streamBits("rich.mp4")},
                                         {"lean.webm", fileBits("lean.webm")},
                                         {"raw.y4m", 12.0}}) {
    SCOPED_TRACE(c.input);
    const ToolRun run = lumivex("enhance " + c.input + " out.mp4 --codec h264 --preset ultrafast");
    ASSERT_EQ(run.status, 0) << run.errors;
    const long crf = expectedCrf(c.bits);
    chosen.push_back(crf);
    EXPECT_NE(run.errors.find("out.mp4: h264 at crf " + std::to_string(crf) + " ("), std::string::npos)
        << run.errors << " (expected from " << c.bits << " bits per pixel)";
    const Bytes out = readBytes(file("out.mp4"));
    const std::string setting = " crf=" + std::to_string(crf) + ".0 ";
    EXPECT_NE(std::search(out.begin(), out.end(), setting.begin(), setting.end()), out.end())
        << "the encoder was not given" << setting;
  }
  EXPECT_GE(chosen[0], chosen[1] + 6) << "a lean input and a rich one should differ clearly";
  EXPECT_EQ(chosen[3], 16);
  const ToolRun given = lumivex("enhance lean.mp4 out.mp4 --crf 30 --preset ultrafast");
  ASSERT_EQ(given.status, 0) << given.errors;
  EXPECT_EQ(given.errors.find("at crf"), std::string::npos) << given.errors;
  const Bytes out = readBytes(file("out.mp4"));
  const std::string setting = " crf=30.0 ";
  EXPECT_NE(std::search(out.begin(), out.end(), setting.begin(), setting.end()), out.end());
}

// The output keeps the input's codec wherever this FFmpeg has its encoder and the container
// holds it; otherwise H.264 (VP9 for webm). Inputs whose encoder ffmpeg lacks here are skipped.
TEST_F(VideoTest, OutputKeepsTheInputsCodecWhereItsEncoderExists) {
  const std::string encoders = shell("ffmpeg -hide_banner -encoders");
  struct Case {
    std::string encoder, input, output, codec;  // codec: what the output holds
  };
  for (const Case& c : std::vector<Case>{
           {"libx265", "in.mp4", "out.mp4", "hevc"},
           {"libx265", "in.mkv", "out.webm", "vp9"},
           {"libvpx", "in.webm", "out.webm", "vp8"},
           {"libvpx", "in.webm", "out.mkv", "vp8"},
           {"libsvtav1", "in.mkv", "out.mkv", "av1"},
           {"libsvtav1", "in.mkv", "out.mp4", "av1"},
           {"libaom-av1", "in.webm", "out.webm", "av1"},
           {"libx264", "in.mkv", "out.webm", "vp9"},
           {"mpeg4", "in.mp4", "out.mp4", "h264"},  // no encoder of the tool's for MPEG-4 part 2
       }) {
    SCOPED_TRACE(c.encoder + " " + c.input + " to " + c.output);
    if (encoders.find(" " + c.encoder + " ") == std::string::npos) {
      continue;
    }
    std::filesystem::remove(file(c.input));
    std::filesystem::remove(file(c.output));
    const std::string speed = c.encoder == "libaom-av1" ? " -cpu-used 8" : "";
    ffmpeg(kPicture + " -t 0.2 -c:v " + c.encoder + speed + " " + c.input);
    const ToolRun run = lumivex("enhance -q " + c.input + " " + c.output);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(probe("-count_frames -show_entries stream=codec_name,nb_read_frames", c.output),
              (Values{c.codec, "5"}));
  }
}

// Subtitles are copied packet for packet where the container holds them; mp4, which holds no
// SubRip, leaves them out with a notice and keeps the video.
TEST_F(VideoTest, SubtitlesAreCopiedOrLeftOutWithANotice) {
  const std::string subtitles = "1\n00:00:00,000 --> 00:00:00,400\nHarbour\n\n"
                                "2\n00:00:00,400 --> 00:00:00,800\nin the haze\n\n";
  writeBytes(file("words.srt"), Bytes(subtitles.begin(), subtitles.end()));
  ffmpeg(kPicture + " -i words.srt -t 0.8 -c:v ffv1 -c:s srt clip.mkv");
  const std::string packets = "-select_streams s -show_packets -show_data_hash MD5 "
                              "-show_entries packet=pts_time,duration_time,data_hash";
  const Values words = probe(packets, "clip.mkv");
  ASSERT_EQ(words.size(), 6u);
  ASSERT_EQ(lumivex("enhance -q clip.mkv out.mkv").status, 0);
  EXPECT_EQ(probe(packets, "out.mkv"), words);
  const ToolRun run = lumivex("enhance clip.mkv out.mp4 --codec h264 --preset ultrafast");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("out.mp4: subtitle stream 1 (subrip) cannot be stored in this "
                            "container; left out"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(probe("-show_entries stream=codec_type", "out.mp4"), Values{"video"});
}

// On a terminal, a video file shows the progress bar a YUV4MPEG2 stream shows: frames done of
// the total, the rate and the time left; the bar is erased at the end.
TEST_F(VideoTest, ProgressBarOnATerminal) {
  ffmpeg(kPicture + " -t 0.4 -c:v ffv1 clip.mkv");
  ffmpeg(kPicture + " -t 0.4 -c:v libx264 clip.mp4");
  ffmpeg(kPicture + " -t 0.4 -f yuv4mpegpipe clip.y4m");
  for (const std::string input : {"clip.mkv", "clip.mp4", "clip.y4m"}) {
    const std::string shown = onTerminal("enhance " + input + " out.mkv --codec ffv1");
    EXPECT_NE(shown.find("\rframe 10/10 [========================] 100%  "), std::string::npos)
        << input << ": " << shown;
    EXPECT_NE(shown.find("/s  0:00 left"), std::string::npos) << input << ": " << shown;
    EXPECT_NE(shown.find("\r\033[K"), std::string::npos) << input << ": the bar is not erased";
  }
}

// --compare of one frame of a video, as of a YUV4MPEG2 stream.
TEST_F(VideoTest, CompareOfOneFrame) {
  ffmpeg(kPicture + " -t 0.4 -c:v ffv1 clip.mkv");
  ASSERT_EQ(lumivex("enhance -q clip.mkv out.mkv --compare c.png --compare-frame 3").status, 0);
  const Values size = probe("-show_entries stream=width,height", "c.png");
  ASSERT_EQ(size.size(), 2u);
  EXPECT_GT(std::stoi(size[0]), 320);
  EXPECT_EQ(size[1], "120");
}

}  // namespace
}  // namespace tool_test
