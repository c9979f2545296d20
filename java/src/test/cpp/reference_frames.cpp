// Writes the reference for the Java API's byte tests: a real photo frame (the top-left 330 x
// 250 pixels of samples/coffee_hazy.png) as packed NV21 and RGBA files, and the FNV-1a digests
// of what the C++ API makes of it: two frames through each front end into outputs filled with
// the canary 0xA5 (the border outside the 328 x 248 region stays canary), both conversions, two
// resizes, and the same at the odd size 329 x 249. The Java tests feed the same files through the
// Java API and must get the same digests, so every Java path is checked against the C++ API, not
// against a second copy of the algorithm.
//   java_reference_frames <directory>
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lumivex.h"
#include "nv21_frames.h"

namespace {

using nv21_test::Bytes;

constexpr uint32_t kWidth = 330;
constexpr uint32_t kHeight = 250;
constexpr uint32_t kOddWidth = 329;
constexpr uint32_t kOddHeight = 249;
constexpr uint8_t kCanary = 0xA5;
constexpr uint8_t kInputAlpha = 0x40;  // any alpha: the outputs' region must say 255
constexpr int kFrames = 2;             // the second frame sees the first one's smoothed level

struct ResizeCase {
  const char* key;
  uint32_t width, height;
};
// Area averaging at a fractional ratio, and a bilinear enlargement.
const ResizeCase kResizes[] = {{"resizeNv21.down", 160, 120}, {"resizeNv21.up", 500, 376}};

std::string hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
  return text;
}

uint64_t digestOf(const Bytes& a, const Bytes& b = Bytes()) {
  nv21_test::Digest digest;
  digest.add(a.data(), a.size());
  digest.add(b.data(), b.size());
  return digest.value();
}

bool writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: java_reference_frames <directory>\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const nv21_test::RgbImage photo = nv21_test::readPng(nv21_test::samplePath("coffee_hazy.png"));
  if (photo.width < kWidth || photo.height < kHeight) {
    std::fprintf(stderr, "java_reference_frames: cannot read samples/coffee_hazy.png\n");
    return 1;
  }
  nv21_test::Nv21Frame frame(kWidth, kHeight, 0, 0);
  nv21_test::rgbToNv21(photo, frame);
  Bytes rgba(size_t{kWidth} * kHeight * 4);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      for (uint32_t c = 0; c < 3; ++c) {
        rgba[(size_t{y} * kWidth + x) * 4 + c] = photo.rgb[(size_t{y} * photo.width + x) * 3 + c];
      }
      rgba[(size_t{y} * kWidth + x) * 4 + 3] = kInputAlpha;
    }
  }
  const Bytes& luma = frame.luma;
  const Bytes& chroma = frame.chroma;

  std::vector<std::pair<std::string, std::string>> expected;
  uint32_t rx, ry, rw, rh;
  {
    orvan::LumivexWrapper wrapper(kWidth, kHeight);
    wrapper.init();
    nv21_test::Digest digest;
    for (int i = 0; i < kFrames; ++i) {
      Bytes outLuma(luma.size(), kCanary), outChroma(chroma.size(), kCanary);
      wrapper.process(luma.data(), chroma.data(), 0, 0, outLuma.data(), outChroma.data(), 0, 0, rx,
                      ry, rw, rh);
      digest.add(outLuma.data(), outLuma.size());
      digest.add(outChroma.data(), outChroma.size());
    }
    wrapper.release();
    expected.emplace_back("nv21", hex(digest.value()));
  }
  {
    orvan::LumivexAppApi api(kWidth, kHeight);
    api.init();
    nv21_test::Digest digest;
    for (int i = 0; i < kFrames; ++i) {
      Bytes out(rgba.size(), kCanary);
      api.process(rgba.data(), 0, out.data(), 0, rx, ry, rw, rh);
      digest.add(out.data(), out.size());
    }
    api.release();
    expected.emplace_back("rgba", hex(digest.value()));
  }
  {
    Bytes out(rgba.size(), kCanary);
    tovacommon_nv21ToRgba(luma.data(), chroma.data(), kWidth, kHeight, 0, 0, out.data(), 0);
    expected.emplace_back("nv21ToRgba", hex(digestOf(out)));
    Bytes outLuma(luma.size(), kCanary), outChroma(chroma.size(), kCanary);
    tovacommon_rgbaToNv21(rgba.data(), kWidth, kHeight, 0, outLuma.data(), outChroma.data(), 0, 0);
    expected.emplace_back("rgbaToNv21", hex(digestOf(outLuma, outChroma)));
  }
  for (const ResizeCase& c : kResizes) {
    Bytes outLuma(size_t{c.width} * c.height, kCanary);
    Bytes outChroma(size_t{c.width / 2} * 2 * (c.height / 2), kCanary);
    tovacommon_resizeNv21(luma.data(), chroma.data(), kWidth, kHeight, 0, 0, outLuma.data(),
                          outChroma.data(), c.width, c.height, 0, 0);
    expected.emplace_back(c.key, hex(digestOf(outLuma, outChroma)));
  }

  // Odd sides: the top-left 329 x 249 of the same planes (rows keep their 330-pixel strides),
  // into packed outputs: 164 chroma pairs a row, 124 chroma rows.
  {
    constexpr uint32_t w = kOddWidth, h = kOddHeight;
    const size_t lumaBytes = size_t{w} * h, chromaBytes = size_t{w / 2} * 2 * (h / 2);
    orvan::LumivexWrapper wrapper(w, h);
    wrapper.init();
    Bytes outLuma(lumaBytes, kCanary), outChroma(chromaBytes, kCanary);
    wrapper.process(luma.data(), chroma.data(), kWidth, kWidth, outLuma.data(), outChroma.data(), 0,
                    0, rx, ry, rw, rh);
    wrapper.release();
    expected.emplace_back("odd.nv21", hex(digestOf(outLuma, outChroma)));
    orvan::LumivexAppApi api(w, h);
    api.init();
    Bytes outRgba(lumaBytes * 4, kCanary);
    api.process(rgba.data(), 4 * kWidth, outRgba.data(), 0, rx, ry, rw, rh);
    api.release();
    expected.emplace_back("odd.rgba", hex(digestOf(outRgba)));
    std::fill(outRgba.begin(), outRgba.end(), kCanary);
    tovacommon_nv21ToRgba(luma.data(), chroma.data(), w, h, kWidth, kWidth, outRgba.data(), 0);
    expected.emplace_back("odd.nv21ToRgba", hex(digestOf(outRgba)));
    std::fill(outLuma.begin(), outLuma.end(), kCanary);
    std::fill(outChroma.begin(), outChroma.end(), kCanary);
    tovacommon_rgbaToNv21(rgba.data(), w, h, 4 * kWidth, outLuma.data(), outChroma.data(), 0, 0);
    expected.emplace_back("odd.rgbaToNv21", hex(digestOf(outLuma, outChroma)));
  }

  Bytes nv21(luma);
  nv21.insert(nv21.end(), chroma.begin(), chroma.end());
  std::string properties = "# digests of the C++ API on nv21.bin and rgba.bin\n";
  properties += "width=" + std::to_string(kWidth) + "\nheight=" + std::to_string(kHeight) + "\n";
  properties += "version=" + std::string(tovacommon_getVersion()) + "\n";
  properties += "frames=" + std::to_string(kFrames) + "\ncanary=" + std::to_string(kCanary) + "\n";
  for (const auto& [key, value] : expected) properties += key + "=" + value + "\n";
  if (!writeFile(dir + "/nv21.bin", nv21) || !writeFile(dir + "/rgba.bin", rgba) ||
      !writeFile(dir + "/expected.properties", Bytes(properties.begin(), properties.end()))) {
    std::fprintf(stderr, "java_reference_frames: cannot write into %s\n", dir.c_str());
    return 1;
  }
  std::printf("%s", properties.c_str());
  return 0;
}
