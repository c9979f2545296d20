// Test frames for the NV21 front end: PNG photos read with zlib, a BT.601 RGB -> NV21
// conversion, synthetic frames, padded planes with a canary, and an FNV-1a digest.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nv21_test {

using Bytes = std::vector<uint8_t>;

// 8-bit RGB, rows without gaps.
struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  Bytes rgb;
};

inline uint32_t readBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// Reads a non-interlaced 8-bit RGB or RGBA PNG (alpha dropped). Returns an empty image on any
// other kind of file.
inline RgbImage readPng(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const Bytes data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  RgbImage image;
  if (data.size() < 8 + 25) return image;
  uint32_t channels = 0;
  Bytes compressed;
  for (size_t at = 8; at + 12 <= data.size();) {
    const uint32_t length = readBigEndian32(&data[at]);
    const std::string type(data.begin() + at + 4, data.begin() + at + 8);
    const uint8_t* body = &data[at + 8];
    if (type == "IHDR") {
      image.width = readBigEndian32(body);
      image.height = readBigEndian32(body + 4);
      if (body[8] != 8 || body[12] != 0 || (body[9] != 2 && body[9] != 6)) return RgbImage();
      channels = body[9] == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      compressed.insert(compressed.end(), body, body + length);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + size_t{length};
  }
  if (channels == 0) return RgbImage();
  const size_t rowBytes = size_t{image.width} * channels;
  Bytes raw((rowBytes + 1) * image.height);
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize, compressed.data(), compressed.size()) != Z_OK ||
      rawSize != raw.size()) {
    return RgbImage();
  }
  Bytes pixels(rowBytes * image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t filter = raw[y * (rowBytes + 1)];
    const uint8_t* in = &raw[y * (rowBytes + 1) + 1];
    uint8_t* out = &pixels[y * rowBytes];
    const uint8_t* up = y > 0 ? out - rowBytes : nullptr;
    for (size_t x = 0; x < rowBytes; ++x) {
      const int a = x >= channels ? out[x - channels] : 0;
      const int b = up ? up[x] : 0;
      const int c = up && x >= channels ? up[x - channels] : 0;
      int predictor = 0;
      if (filter == 1) predictor = a;
      if (filter == 2) predictor = b;
      if (filter == 3) predictor = (a + b) >> 1;
      if (filter == 4) predictor = paeth(a, b, c);
      out[x] = static_cast<uint8_t>(in[x] + predictor);
    }
  }
  image.rgb.resize(size_t{image.width} * image.height * 3);
  for (size_t i = 0; i < size_t{image.width} * image.height; ++i) {
    for (uint32_t c = 0; c < 3; ++c) image.rgb[3 * i + c] = pixels[channels * i + c];
  }
  return image;
}

inline std::string samplePath(const std::string& name) {
  return std::string(LUMIVEX_SOURCE_DIR) + "/samples/" + name;
}

// An NV21 frame in padded planes: rows of lumaStride and chromaStride bytes, every byte outside
// the width x height frame (and outside its W/2 x H/2 chroma pairs) holding fill.
struct Nv21Frame {
  Nv21Frame(uint32_t width, uint32_t height, uint32_t padding, uint8_t fill)
      : width(width),
        height(height),
        lumaStride(width + padding),
        chromaStride(2 * (width >> 1) + padding),
        luma(size_t{lumaStride} * height, fill),
        chroma(size_t{chromaStride} * (height >> 1), fill) {}

  uint8_t& y(uint32_t row, uint32_t col) { return luma[size_t{row} * lumaStride + col]; }
  uint8_t& vu(uint32_t row, uint32_t byte) { return chroma[size_t{row} * chromaStride + byte]; }

  uint32_t width, height, lumaStride, chromaStride;
  Bytes luma, chroma;
};

inline uint8_t clampToByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// BT.601 studio range, as camera NV21 frames carry it; chroma from the mean of each 2 x 2 block.
// The top-left width x height pixels of image go into the frame.
inline void rgbToNv21(const RgbImage& image, Nv21Frame& frame) {
  const auto at = [&](uint32_t row, uint32_t col, uint32_t c) {
    return int{image.rgb[(size_t{row} * image.width + col) * 3 + c]};
  };
  for (uint32_t row = 0; row < frame.height; ++row) {
    for (uint32_t col = 0; col < frame.width; ++col) {
      const int r = at(row, col, 0), g = at(row, col, 1), b = at(row, col, 2);
      frame.y(row, col) = clampToByte(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    }
  }
  for (uint32_t row = 0; row < (frame.height >> 1); ++row) {
    for (uint32_t pair = 0; pair < (frame.width >> 1); ++pair) {
      int rgb[3] = {0, 0, 0};
      for (uint32_t c = 0; c < 3; ++c) {
        for (uint32_t dy = 0; dy < 2; ++dy) {
          for (uint32_t dx = 0; dx < 2; ++dx) rgb[c] += at(2 * row + dy, 2 * pair + dx, c);
        }
        rgb[c] = (rgb[c] + 2) >> 2;
      }
      const int r = rgb[0], g = rgb[1], b = rgb[2];
      frame.vu(row, 2 * pair) = clampToByte(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
      frame.vu(row, 2 * pair + 1) = clampToByte(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    }
  }
}

// Deterministic content for frame number `frame`: smooth gradients and blobs that drift from
// frame to frame, plus a little hashed noise, so every stage sees structure at every scale.
inline void fillSynthetic(Nv21Frame& f, uint32_t frame) {
  const auto noise = [](uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 73856093u ^ b * 19349663u ^ c * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<int>((h ^ (h >> 15)) & 15u) - 8;
  };
  for (uint32_t row = 0; row < f.height; ++row) {
    for (uint32_t col = 0; col < f.width; ++col) {
      const int gradient = static_cast<int>((col * 160) / f.width + (row * 60) / f.height);
      const int blob = ((col / 37 + row / 23 + frame) % 5) * 12;
      f.y(row, col) = clampToByte(30 + gradient + blob + noise(row, col, frame));
    }
  }
  for (uint32_t row = 0; row < (f.height >> 1); ++row) {
    for (uint32_t byte = 0; byte < 2 * (f.width >> 1); ++byte) {
      const int wave = static_cast<int>((byte * 7 + row * 3 + frame * 11) % 90) - 45;
      f.vu(row, byte) = clampToByte(128 + wave + noise(row, byte, frame + 1000));
    }
  }
}

// FNV-1a, 64 bits.
class Digest {
 public:
  void add(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001b3ull;
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xcbf29ce484222325ull;
};

}  // namespace nv21_test
