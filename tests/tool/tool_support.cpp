/*
 * Runs the command-line tool in a fresh temporary folder for each test, and builds or takes apart
 * the files that tests feed it and compare. A test writes input into the folder, runs the tool
 * once through the shell or holds it as a child process on a pipe, then reads the results back as
 * bytes. Either way the tool's error output goes to a file beside the folder, named after it,
 * apart from what the tool writes inside. The image and video helpers work on byte vectors alone,
 * with seeded noise, so repeated runs see equal data.
 */
#include "tool_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace tool_test {

void ToolTest::SetUp() {
  // The tools these tests start leave the encoders' own leaks out of a sanitized build's
  // report (the variable means nothing to a build without LeakSanitizer).
  setenv("LSAN_OPTIONS",
         "print_suppressions=0:suppressions=" LUMIVEX_SOURCE_DIR "/tests/tool/leaks.supp", 0);
  // mkdtemp replaces the X's in place, so the pattern must be a writable string; it names the real
  // folder only after the call succeeds.
  std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-tool-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder = pattern;
}

void ToolTest::TearDown() { std::filesystem::remove_all(folder); }

// The feed lands between the cd and the tool, so pipedName is relative to the folder. The tool is
// last in the pipeline, which makes the status its own and not cat's.
ToolRun ToolTest::lumivexPiped(const std::string& arguments, const std::string& pipedName) const {
  return lumivex(arguments, "", "", "cat '" + pipedName + "' | ");
}

// The arguments reach the shell unquoted: a test can pass several, or add quotes itself to pass an
// empty one.
ToolRun ToolTest::lumivex(const std::string& arguments, const std::string& stdinName,
                          const std::string& stdoutName, const std::string& feed) const {
  std::string command =
      "cd '" + folder.string() + "' && " + feed + "'" LUMIVEX_TOOL "' " + arguments;
  if (!stdinName.empty()) command += " < " + stdinName;
  if (!stdoutName.empty()) command += " > " + stdoutName;
  // The shell is already inside the folder, so ../ is its parent: /tmp/a logs to /tmp/a.stderr,
  // which listing() does not see. The redirection binds to the tool alone, not to the feed.
  command += " 2> ../" + folder.filename().string() + ".stderr";
  const int raw = std::system(command.c_str());
  const std::filesystem::path errorsPath =
      folder.parent_path() / (folder.filename().string() + ".stderr");
  const Bytes errors = readBytes(errorsPath);
  std::filesystem::remove(errorsPath);
  // A status of -1 means the shell itself did not exit normally.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(errors.begin(), errors.end())};
}

// Sorted because directory iteration has no defined order, so tests can compare against a fixed
// list.
std::vector<std::string> ToolTest::listing() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Starts the tool with fork and execv, without a shell between, so pid is the tool's own and
// signals reach it directly.
RunningTool::RunningTool(const std::filesystem::path& folder, const Setup& setup) : folder(folder) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return;
  std::vector<std::string> arguments = {LUMIVEX_TOOL};
  arguments.insert(arguments.end(), setup.arguments.begin(), setup.arguments.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of arguments, which must not change or grow before
  // execv.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string errors = (folder.parent_path() / (folder.filename().string() + ".stderr"));
  pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[0], 0);
    close(pipeEnds[0]);
    // The child must drop its copy of the write end, or the tool would hold its own input open and
    // never see the end of it.
    close(pipeEnds[1]);
    const int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errorFile >= 0) dup2(errorFile, 2);
    // _exit skips the exit handlers and buffered output copied from the test process.
    if (chdir(folder.c_str()) != 0) _exit(127);
    // The test runner may have blocked or ignored some; the tool starts as a shell would start it.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) {
      if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
    }
    // This has to follow the reset above; ignored signals stay ignored across execv.
    for (int s : setup.ignoredSignals) ::signal(s, SIG_IGN);
    // putenv keeps the pointer it is given, hence the copy.
    for (const std::string& variable : setup.environment) putenv(strdup(variable.c_str()));
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeEnds[0]);
  input = pipeEnds[1];
}

RunningTool::~RunningTool() {
  if (input >= 0) close(input);
  // The guard matters: kill with -1 would signal every process it may reach. waitpid then reaps
  // the child so that no zombie stays behind.
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::filesystem::remove(folder.parent_path() / (folder.filename().string() + ".stderr"));
}

// A pipe may take only part of the bytes, so the loop continues from where the last write ended.
// It blocks while the pipe is full, and gives up silently on an error.
void RunningTool::feed(const Bytes& bytes) {
  size_t done = 0;
  while (input >= 0 && done < bytes.size()) {
    const ssize_t wrote = ::write(input, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
}

void RunningTool::closeInput() {
  if (input >= 0) close(input);
  // Makes a second call, or the destructor, leave alone a descriptor number that may since have
  // been reused.
  input = -1;
}

// Polls the tool's descriptors in /proc until one points inside the folder, for up to 20 seconds.
// Any open file there counts, whether read or written.
bool RunningTool::waitForOpenOutput() {
  // The trailing slash keeps the error log out: /tmp/a.stderr does not start with /tmp/a/.
  const std::string inFolder = folder.string() + "/";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      // A descriptor may close between the listing and this read; the error code turns that into a
      // skip instead of an exception.
      const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
      if (!error && target.compare(0, inFolder.size(), inFolder) == 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void RunningTool::signal(int number) {
  if (pid > 0) kill(pid, number);
}

// Returns the raw wait status, to be decoded with WIFEXITED and its kin, or -1 if there was no
// child to wait for. Clearing pid stops the destructor from killing a number the system may have
// given to another process.
int RunningTool::wait() {
  int status = -1;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) pid = -1;
  return status;
}

// A file that cannot be opened reads as empty.
Bytes readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::string samplePath(const std::string& name) {
  return std::string(LUMIVEX_SOURCE_DIR) + "/samples/" + name;
}

// Chroma sides round up: 5x3 has 15 luma bytes and 3 x 2 pairs of 2, 27 in all. The products are
// taken in 64 bits.
uint64_t nv21FrameBytes(uint32_t width, uint32_t height) {
  return uint64_t{width} * height + 2ull * ((width + 1) / 2) * ((height + 1) / 2);
}

Bytes nv21Frames(uint32_t width, uint32_t height, uint32_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-20, 20);
  const uint64_t frameBytes = nv21FrameBytes(width, height);
  Bytes frames(frameBytes * count);
  for (uint32_t f = 0; f < count; ++f) {
    uint8_t* frame = frames.data() + f * frameBytes;
    for (uint64_t i = 0; i < frameBytes; ++i) {
      // Luma climbs by one per column from 60, chroma sits at neutral 128. Column 40 of frame 2
      // with noise 5 gives 100 + 5 + 20 = 125.
      const int ramp = i < uint64_t{width} * height ? 60 + static_cast<int>(i % width) : 128;
      frame[i] = static_cast<uint8_t>(std::clamp(ramp + noise(random) + 10 * int(f), 0, 255));
    }
  }
  return frames;
}

// The input must be whole frames, since each pass copies a full one. NV21 stores V before U, so V0
// U0 V1 U1 becomes U0 U1 V0 V1.
Bytes nv21ToPlanar(const Bytes& nv21, uint32_t width, uint32_t height) {
  const uint64_t frameBytes = nv21FrameBytes(width, height);
  const uint64_t lumaBytes = uint64_t{width} * height;
  const uint64_t pairs = (frameBytes - lumaBytes) / 2;
  Bytes planar(nv21.size());
  for (uint64_t start = 0; start < nv21.size(); start += frameBytes) {
    std::copy_n(nv21.begin() + start, lumaBytes, planar.begin() + start);
    for (uint64_t i = 0; i < pairs; ++i) {
      planar[start + lumaBytes + i] = nv21[start + lumaBytes + 2 * i + 1];      // U
      planar[start + lumaBytes + pairs + i] = nv21[start + lumaBytes + 2 * i];  // V
    }
  }
  return planar;
}

// The header and frame lines come without their newlines. frameLines sets the frame count, and
// planarFrames must hold at least that many frames.
Bytes y4mStream(const std::string& header, const std::vector<std::string>& frameLines,
                const Bytes& planarFrames, uint64_t frameBytes) {
  Bytes stream(header.begin(), header.end());
  stream.push_back('\n');
  for (size_t f = 0; f < frameLines.size(); ++f) {
    stream.insert(stream.end(), frameLines[f].begin(), frameLines[f].end());
    stream.push_back('\n');
    const auto begin = planarFrames.begin() + static_cast<std::ptrdiff_t>(f * frameBytes);
    stream.insert(stream.end(), begin, begin + static_cast<std::ptrdiff_t>(frameBytes));
  }
  return stream;
}

// Collects the bytes outside the region whose sides are rounded down to multiples of 8, frame by
// frame, luma first. For 100x76 the region is 96x72, leaving 7600 - 6912 = 688 luma and 3800 -
// 3456 = 344 chroma bytes.
Bytes nv21Border(const Bytes& frames, uint32_t width, uint32_t height) {
  const uint64_t frameBytes = nv21FrameBytes(width, height);
  const uint32_t chromaStride = 2 * ((width + 1) / 2);
  const uint32_t regionWidth = width & ~7u, regionHeight = height & ~7u;
  Bytes border;
  for (uint64_t start = 0; start + frameBytes <= frames.size(); start += frameBytes) {
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        if (x >= regionWidth || y >= regionHeight) border.push_back(frames[start + y * width + x]);
      }
    }
    const uint64_t chroma = start + uint64_t{width} * height;
    for (uint32_t y = 0; y < (height + 1) / 2; ++y) {
      for (uint32_t x = 0; x < chromaStride; ++x) {
        // Chroma has half the rows, but its interleaved pairs take as many bytes across as the
        // luma columns they cover, so only the height is halved.
        if (x >= regionWidth || y >= regionHeight / 2) {
          border.push_back(frames[chroma + y * chromaStride + x]);
        }
      }
    }
  }
  return border;
}

std::vector<Segment> jpegSegments(const Bytes& jpeg) {
  std::vector<Segment> segments;
  size_t at = 2;  // after the start marker FF D8
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const uint8_t marker = jpeg[at + 1];
    // The length counts its own two bytes but not the marker: 16 means 14 payload bytes, and the
    // next segment 18 bytes on.
    const size_t length = size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    if (length < 2 || at + 2 + length > jpeg.size()) break;
    segments.push_back({marker, Bytes(jpeg.begin() + at + 4, jpeg.begin() + at + 2 + length)});
    if (marker == 0xDA) break;  // start of scan: entropy-coded data follows
    at += 2 + length;
  }
  return segments;
}

namespace {
// Does no bounds check; four bytes must be there from at.
uint32_t readBig32(const Bytes& bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}
void appendBig32(Bytes& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<uint8_t>(value >> shift));
}
}  // namespace

// Each chunk is 12 bytes plus its data: length, type and checksum take 4 each. Checksums are not
// verified, and a chunk cut short ends the list.
std::vector<Chunk> pngChunks(const Bytes& png) {
  std::vector<Chunk> chunks;
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t length = readBig32(png, at);
    if (at + 12 + length > png.size()) break;
    chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                      Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)});
    at += 12 + length;
  }
  return chunks;
}

// The segments go right after the start marker, in the order given, ahead of those already there.
// The 16-bit length limits a payload to 65533 bytes.
Bytes withJpegSegments(const Bytes& jpeg, const std::vector<Segment>& segments) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (const Segment& segment : segments) {
    const size_t length = segment.payload.size() + 2;
    out.insert(out.end(), {0xFF, segment.marker, static_cast<uint8_t>(length >> 8),
                           static_cast<uint8_t>(length)});
    out.insert(out.end(), segment.payload.begin(), segment.payload.end());
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

Bytes withPngProfile(const Bytes& png, const Bytes& profile) {
  uLongf packedSize = compressBound(static_cast<uLong>(profile.size()));
  Bytes packed(packedSize);
  compress(packed.data(), &packedSize, profile.data(), static_cast<uLong>(profile.size()));
  packed.resize(packedSize);
  Bytes body = {'i', 'C', 'C', 'P', 'i', 'c', 'c', 0, 0};  // name, NUL, compression method 0
  body.insert(body.end(), packed.begin(), packed.end());
  Bytes chunk;
  // The length field leaves out the 4 type bytes, while the checksum below covers them.
  appendBig32(chunk, static_cast<uint32_t>(body.size() - 4));
  chunk.insert(chunk.end(), body.begin(), body.end());
  appendBig32(chunk, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  // The profile must precede the palette and image data, so it goes straight after IHDR: 8 + 12 +
  // 13 = byte 33.
  const size_t afterHeader = 8 + 12 + readBig32(png, 8);
  Bytes out(png.begin(), png.begin() + afterHeader);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + afterHeader, png.end());
  return out;
}

Bytes pngProfile(const Bytes& png) {
  for (const Chunk& chunk : pngChunks(png)) {
    if (chunk.type != "iCCP") continue;
    // After the name come its NUL and the method byte, so for "icc" the compressed data starts at
    // 3 + 2 = 5.
    const size_t name = std::find(chunk.data.begin(), chunk.data.end(), 0) - chunk.data.begin();
    Bytes profile(1 << 25);  // above the largest profile a photo can carry
    uLongf size = profile.size();
    if (uncompress(profile.data(), &size, chunk.data.data() + name + 2,
                   static_cast<uLong>(chunk.data.size() - name - 2)) != Z_OK) {
      // A profile that fails to unpack looks the same to the caller as no profile at all.
      return {};
    }
    profile.resize(size);
    return profile;
  }
  return {};
}

Bytes testIccProfile() {
  // A header, a two-entry tag table, the media white point and a private tag of noise. The
  // noise keeps the compressed profile above the 92 bytes libpng's reader asks of an iCCP.
  constexpr size_t kSize = 364;
  Bytes profile(kSize, 0);
  const auto put = [&](size_t at, const char* text) { std::copy(text, text + 4, &profile[at]); };
  // Numbers are big-endian: 364 is 0x016C, stored as 1 and 0x6C.
  profile[2] = kSize >> 8;
  profile[3] = kSize & 0xFF;
  profile[8] = 0x02;  // version 2.1
  profile[9] = 0x10;
  put(12, "mntr");
  put(16, "RGB ");
  put(20, "XYZ ");
  put(36, "acsp");
  // The D50 illuminant in s15Fixed16: 0.9642, 1.0, 0.8249.
  const uint8_t d50[12] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
  std::copy(d50, d50 + 12, &profile[68]);
  put(80, "lmvx");   // creator
  profile[131] = 2;  // tags: 'wtpt' at 156 (20 bytes), 'lmvx' at 176 (188 bytes)
  put(132, "wtpt");
  profile[139] = 156;
  profile[143] = 20;
  put(144, "lmvx");
  profile[151] = 176;
  profile[155] = 188;
  put(156, "XYZ ");
  // The values follow the type name and four reserved zero bytes, hence 156 + 8.
  std::copy(d50, d50 + 12, &profile[164]);
  std::mt19937 random(12);
  for (size_t i = 176; i < kSize; ++i) profile[i] = static_cast<uint8_t>(random());
  return profile;
}

// Six bytes of Exif prefix, then a 38-byte little-endian TIFF block whose offsets count from its
// own start. Only the low byte of the orientation is stored, at payload byte 36, which is enough
// for 1 to 8.
Bytes exifPayload(uint16_t orientation) {
  return Bytes{'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42,
               0,    8,    0,   0,   0,  // TIFF header, IFD0 at 8
               2,    0,                  // two entries
               0x0F, 0x01, 2,   0,   4, 0, 0,   0,   'C',
               'a',  'm',  0,  // Make, ASCII[4]
               0x12, 0x01, 3,   0,   1, 0, 0,   0,   static_cast<uint8_t>(orientation),
               0,    0,    0,   0,   0, 0, 0};  // no IFD1
}

}  // namespace tool_test
