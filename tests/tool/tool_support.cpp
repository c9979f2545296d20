#include "tool_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace tool_test {

void ToolTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-tool-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder = pattern;
}

void ToolTest::TearDown() { std::filesystem::remove_all(folder); }

ToolRun ToolTest::lumivex(const std::string& arguments, const std::string& stdinName,
                          const std::string& stdoutName) const {
  std::string command = "cd '" + folder.string() + "' && '" LUMIVEX_TOOL "' " + arguments;
  if (!stdinName.empty()) command += " < " + stdinName;
  if (!stdoutName.empty()) command += " > " + stdoutName;
  command += " 2> ../" + folder.filename().string() + ".stderr";
  const int raw = std::system(command.c_str());
  const std::filesystem::path errorsPath =
      folder.parent_path() / (folder.filename().string() + ".stderr");
  const Bytes errors = readBytes(errorsPath);
  std::filesystem::remove(errorsPath);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(errors.begin(), errors.end())};
}

std::vector<std::string> ToolTest::listing() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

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
      const int ramp = i < uint64_t{width} * height ? 60 + static_cast<int>(i % width) : 128;
      frame[i] = static_cast<uint8_t>(std::clamp(ramp + noise(random) + 10 * int(f), 0, 255));
    }
  }
  return frames;
}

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
        if (x >= regionWidth || y >= regionHeight / 2) {
          border.push_back(frames[chroma + y * chromaStride + x]);
        }
      }
    }
  }
  return border;
}

}  // namespace tool_test
