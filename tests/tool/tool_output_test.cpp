// How outputs come into being: nothing under an output's name until it is complete, whatever
// ends the run; targets that are not regular files written in place; replaced files keep their
// mode and owner.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "tool/tool_support.h"

namespace tool_test {
namespace {

constexpr uint32_t kWidth = 80, kHeight = 72;

bool runningAsRoot() { return geteuid() == 0; }

class OutputTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    cv::imwrite(file("photo.png").string(), cv::Mat(80, 80, CV_8UC3, cv::Scalar(90, 120, 150)));
  }
  // Whether `bytes` are an 80x80 PNG (what photo.png becomes).
  static bool isEnhancedPhoto(const Bytes& bytes) {
    if (bytes.size() < 8) return false;
    const cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    return decoded.cols == 80 && decoded.rows == 80;
  }
};

// Everything a reader holding the FIFO open got, once the writer is gone.
Bytes drain(int descriptor) {
  Bytes got;
  uint8_t buffer[4096];
  ssize_t n;
  while ((n = read(descriptor, buffer, sizeof buffer)) > 0)
    got.insert(got.end(), buffer, buffer + n);
  return got;
}

TEST_F(OutputTest, CharacterDeviceIsWrittenInPlace) {
  // As root a device node of our own (the null device's numbers) stands in for /dev/null; a
  // symbolic link to /dev/null is the same case for any user, and for a root without the
  // right to make device nodes (some containers).
  std::vector<std::string> targets = {"null-link"};
  std::filesystem::create_symlink("/dev/null", file("null-link"));
  if (runningAsRoot() && mknod(file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    targets.push_back("null");
  }
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    const ToolRun run = lumivex("enhance photo.png " + target + " --format png");
    EXPECT_EQ(run.status, 0) << run.errors;
    struct stat info {};
    ASSERT_EQ(stat(file(target).c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "replaced by a regular file";
  }
  EXPECT_TRUE(std::filesystem::is_symlink(file("null-link")));
  EXPECT_EQ(listing().size(), targets.size() + 1) << "a temporary file was left behind";
}

TEST_F(OutputTest, FifoIsWrittenInPlace) {
  ASSERT_EQ(mkfifo(file("out.png").c_str(), 0644), 0);
  // The reader is there before the tool starts; the PNG fits in the pipe's buffer.
  const int reader = open(file("out.png").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const ToolRun run = lumivex("enhance photo.png out.png");
  const Bytes got = drain(reader);
  close(reader);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(std::filesystem::is_fifo(file("out.png"))) << "the FIFO was replaced";
  EXPECT_TRUE(isEnhancedPhoto(got)) << got.size() << " bytes came through the FIFO";
  EXPECT_EQ(listing(), (std::vector<std::string>{"out.png", "photo.png"}));
}

TEST_F(OutputTest, SocketIsWrittenInPlace) {
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = file("out.png").string();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  const ToolRun run = lumivex("enhance photo.png out.png");
  const int connection = accept(listener, nullptr, nullptr);
  Bytes got;
  if (connection >= 0) {
    fcntl(connection, F_SETFL, 0);
    got = drain(connection);
    close(connection);
  }
  close(listener);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(std::filesystem::is_socket(file("out.png"))) << "the socket was replaced";
  EXPECT_TRUE(isEnhancedPhoto(got)) << got.size() << " bytes came through the socket";
}

TEST_F(OutputTest, StandardOutputIsWrittenInPlaceUnderEveryName) {
  // "-", and a link to /dev/stdout: both append to what standard output already holds.
  std::filesystem::create_symlink("/dev/stdout", file("stdout-link.png"));
  for (const std::string target : {"- --format png", "stdout-link.png"}) {
    SCOPED_TRACE(target);
    writeBytes(file("piped"), Bytes{'o', 'l', 'd'});
    const ToolRun run = lumivex("enhance photo.png " + target + " >> piped");
    EXPECT_EQ(run.status, 0) << run.errors;
    const Bytes piped = readBytes(file("piped"));
    ASSERT_GE(piped.size(), 3u);
    EXPECT_EQ(Bytes(piped.begin(), piped.begin() + 3), (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(isEnhancedPhoto(Bytes(piped.begin() + 3, piped.end())));
  }
  EXPECT_TRUE(std::filesystem::is_symlink(file("stdout-link.png")));
  EXPECT_EQ(listing(), (std::vector<std::string>{"photo.png", "piped", "stdout-link.png"}));
}

// Both ways of making a file: unnamed where the filesystem allows, hidden names elsewhere
// (forced by the tool's test seam).
class SchemeTest : public OutputTest, public testing::WithParamInterface<bool> {
 protected:
  std::string scheme() const { return GetParam() ? "LUMIVEX_TOOL_NAMED_TEMPORARIES=1 " : ""; }
};

INSTANTIATE_TEST_SUITE_P(Tool, SchemeTest, testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "NamedTemporary" : "Unnamed");
});

TEST_P(SchemeTest, ReplacedFileKeepsItsModeAndOwner) {
  writeBytes(file("out.png"), Bytes{'o', 'l', 'd'});
  ASSERT_EQ(chmod(file("out.png").c_str(), 0600), 0);
  // Root may give the file away and have it back; any other user (or a root whose namespace
  // maps no such ids) keeps its own.
  uid_t owner = 4321;
  gid_t group = 8765;
  if (!runningAsRoot() || chown(file("out.png").c_str(), owner, group) != 0) {
    owner = geteuid();
    group = getegid();
  }
  const ToolRun run = lumivex("enhance photo.png out.png", "", "", "umask 022 && " + scheme());
  ASSERT_EQ(run.status, 0) << run.errors;
  struct stat info {};
  ASSERT_EQ(stat(file("out.png").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_uid, owner);
  EXPECT_EQ(info.st_gid, group);
  EXPECT_TRUE(isEnhancedPhoto(readBytes(file("out.png"))));
  // A new file gets what the umask leaves of 0666.
  ASSERT_EQ(lumivex("enhance photo.png new.png", "", "", "umask 027 && " + scheme()).status, 0);
  ASSERT_EQ(stat(file("new.png").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(listing(), (std::vector<std::string>{"new.png", "out.png", "photo.png"}));
}

TEST_P(SchemeTest, OutputAndCompareImageAppearTogether) {
  const ToolRun run = lumivex("enhance photo.png out.png --compare both.jpg", "", "", scheme());
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(isEnhancedPhoto(readBytes(file("out.png"))));
  EXPECT_EQ(cv::imread(file("both.jpg").string()).rows, 80);
  EXPECT_EQ(listing(), (std::vector<std::string>{"both.jpg", "out.png", "photo.png"}));
}

TEST_P(SchemeTest, SymbolicLinkToAFileStaysALink) {
  writeBytes(file("real.png"), Bytes{'o', 'l', 'd'});
  std::filesystem::create_symlink("real.png", file("link.png"));
  ASSERT_EQ(lumivex("enhance photo.png link.png", "", "", scheme()).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(file("link.png")));
  EXPECT_TRUE(isEnhancedPhoto(readBytes(file("real.png"))));
  EXPECT_EQ(listing(), (std::vector<std::string>{"link.png", "photo.png", "real.png"}));
}

// A run held open on its output, then ended by a signal: nothing is left under any name, an
// existing output stays as it was, and the process ends by that very signal. Both schemes: an
// unnamed file where the filesystem makes one, hidden names where it does not (forced here).
struct SignalCase {
  const char* name;
  int number;
};
const SignalCase kEndingSignals[] = {
    {"Hup", SIGHUP},   {"Int", SIGINT},   {"Quit", SIGQUIT}, {"Abrt", SIGABRT},
    {"Usr1", SIGUSR1}, {"Usr2", SIGUSR2}, {"Pipe", SIGPIPE}, {"Alrm", SIGALRM},
    {"Term", SIGTERM}, {"Xfsz", SIGXFSZ}, {"Kill", SIGKILL},
};

Bytes y4mHeaderAndPartOfAFrame() {
  const Bytes planar = nv21ToPlanar(nv21Frames(kWidth, kHeight, 1, 3), kWidth, kHeight);
  Bytes stream = y4mStream("YUV4MPEG2 W80 H72", {"FRAME"}, planar, nv21FrameBytes(kWidth, kHeight));
  stream.resize(stream.size() / 2);
  return stream;
}

class SignalTest : public ToolTest,
                   public testing::WithParamInterface<std::tuple<SignalCase, bool>> {};

TEST_P(SignalTest, LeavesNothingBehind) {
  const auto& [signal, named] = GetParam();
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer runs a handler at its own delivery points, and the handler's raise() of
  // the signal it has reset to the default action then sometimes never ends the process (about
  // one run of this suite in twelve hung, every thread waiting, nothing pending). The other
  // builds check the tool's own handling.
  GTEST_SKIP() << "under ThreadSanitizer a signal re-raised from its handler may never end the process";
#endif
  if (named && signal.number == SIGKILL) {
    GTEST_SKIP() << "no process cleans up after SIGKILL: only an unnamed file leaves nothing";
  }
  writeBytes(file("out.y4m"), Bytes{'o', 'l', 'd'});
  RunningTool::Setup setup{{"enhance", "-", "out.y4m", "-q"}, {}, {}};
  if (named) setup.environment.push_back("LUMIVEX_TOOL_NAMED_TEMPORARIES=1");
  RunningTool tool(folder, setup);
  tool.feed(y4mHeaderAndPartOfAFrame());
  ASSERT_TRUE(tool.waitForOpenOutput());
  tool.signal(signal.number);
  const int status = tool.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal.number) << "status " << status;
  EXPECT_EQ(listing(), std::vector<std::string>{"out.y4m"}) << "a temporary file was left";
  EXPECT_EQ(readBytes(file("out.y4m")), (Bytes{'o', 'l', 'd'}));
}

INSTANTIATE_TEST_SUITE_P(Tool, SignalTest,
                         testing::Combine(testing::ValuesIn(kEndingSignals), testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Named" : "Unnamed");
                         });

// Started with the signal ignored (nohup, a shell's trap ''), the tool keeps ignoring it and
// finishes its work.
class IgnoredSignalTest : public ToolTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(IgnoredSignalTest, StaysIgnored) {
  const Bytes planar = nv21ToPlanar(nv21Frames(kWidth, kHeight, 1, 3), kWidth, kHeight);
  const Bytes stream =
      y4mStream("YUV4MPEG2 W80 H72", {"FRAME"}, planar, nv21FrameBytes(kWidth, kHeight));
  RunningTool tool(folder, {{"enhance", "-", "out.y4m", "-q"}, {GetParam().number}, {}});
  tool.feed(Bytes(stream.begin(), stream.begin() + stream.size() / 2));
  ASSERT_TRUE(tool.waitForOpenOutput());
  tool.signal(GetParam().number);
  tool.feed(Bytes(stream.begin() + stream.size() / 2, stream.end()));
  tool.closeInput();
  const int status = tool.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(readBytes(file("out.y4m")).size(), stream.size());
}

INSTANTIATE_TEST_SUITE_P(Tool, IgnoredSignalTest,
                         testing::Values(SignalCase{"Hup", SIGHUP}, SignalCase{"Int", SIGINT},
                                         SignalCase{"Term", SIGTERM}, SignalCase{"Pipe", SIGPIPE},
                                         SignalCase{"Usr1", SIGUSR1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The start of a PNG declaring width x height grey pixels with alpha: the decoder allocates the
// picture before it reads a row, so no row is needed to reach that allocation.
Bytes pngHeaderOnly(uint32_t width, uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&](const char* type, const Bytes& data) {
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(data.size() >> shift));
    png.insert(png.end(), body.begin(), body.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), uInt(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(crc >> shift));
  };
  Bytes header;
  for (uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(value >> shift));
  }
  header.insert(header.end(), {8, 4, 0, 0, 0});  // 8-bit grey and alpha, not interlaced
  chunk("IHDR", header);
  Bytes row(2 * width + 1, 0);
  uLongf packedSize = compressBound(uLong(row.size()));
  Bytes packed(packedSize);
  compress(packed.data(), &packedSize, row.data(), uLong(row.size()));
  packed.resize(packedSize);
  chunk("IDAT", packed);
  return png;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the runtimes reserve far more address space than a limit
#else
constexpr bool kSanitized = false;
#endif

TEST_F(OutputTest, AllocationFailureNamesTheFileAndTheBatchGoesOn) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's runtime cannot run under an address-space limit";
  // 16384 x 16384 is within the limits, but its 1 GB of RGBA pixels are not within 800 MB of
  // address space.
  writeBytes(file("big.png"), pngHeaderOnly(16384, 16384));
  const std::string limit = "ulimit -v 800000 && ";
  const ToolRun batch = lumivex("enhance big.png photo.png --out-dir out", "", "", limit);
  EXPECT_EQ(batch.status, 2);
  EXPECT_EQ(batch.errors.rfind("lumivex: big.png: out of memory", 0), 0u) << batch.errors;
  EXPECT_TRUE(isEnhancedPhoto(readBytes(file("out/photo.png")))) << "the batch stopped";
  const ToolRun one = lumivex("enhance big.png big-out.png", "", "", limit);
  EXPECT_EQ(one.status, 2);
  EXPECT_EQ(one.errors.rfind("lumivex: big.png: out of memory", 0), 0u) << one.errors;
  EXPECT_EQ(listing(), (std::vector<std::string>{"big.png", "out", "photo.png"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file("out")), {}), 1);
}

}  // namespace
}  // namespace tool_test
