// Photos made to hurt the decoders, and valid ones of unusual make: sizes refused from the
// header, progressive JPEGs of very many scans, colour profiles in faulty chunks (dropped with
// a notice, the picture enhanced), wide pictures and large chunks.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <random>

#include "tool/tool_support.h"

namespace tool_test {
namespace {

void appendBig32(Bytes& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(value >> shift));
}

Bytes pngChunk(const std::string& type, const Bytes& data) {
  Bytes body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  Bytes chunk;
  appendBig32(chunk, static_cast<uint32_t>(data.size()));
  chunk.insert(chunk.end(), body.begin(), body.end());
  appendBig32(chunk, static_cast<uint32_t>(crc32(0, body.data(), uInt(body.size()))));
  return chunk;
}

Bytes deflated(const Bytes& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  Bytes packed(size);
  compress(packed.data(), &size, raw.data(), uLong(raw.size()));
  packed.resize(size);
  return packed;
}

// An 8-bit RGB PNG of a ramp with noise, written chunk by chunk: `extra` goes before the image
// data, which is split into chunks of `idatChunk` bytes (0: one chunk). With `rows` below
// `height` the file holds only that many rows and no end: a header that lies.
Bytes rampPng(uint32_t width, uint32_t height, const Bytes& extra = {}, size_t idatChunk = 0,
              uint32_t rows = UINT32_MAX) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  appendBig32(header, width);
  appendBig32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  const Bytes ihdr = pngChunk("IHDR", header);
  png.insert(png.end(), ihdr.begin(), ihdr.end());
  png.insert(png.end(), extra.begin(), extra.end());
  std::mt19937 random(7);
  Bytes raw;
  for (uint32_t y = 0; y < std::min(rows, height); ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < 3 * width; ++x) raw.push_back(uint8_t(90 + x % 60 + random() % 16));
  }
  const Bytes packed = deflated(raw);
  const size_t step = idatChunk == 0 ? packed.size() : idatChunk;
  for (size_t at = 0; at < packed.size(); at += step) {
    const Bytes idat = pngChunk(
        "IDAT", Bytes(packed.begin() + at, packed.begin() + std::min(packed.size(), at + step)));
    png.insert(png.end(), idat.begin(), idat.end());
  }
  if (rows < height) return png;
  const Bytes end = pngChunk("IEND", {});
  png.insert(png.end(), end.begin(), end.end());
  return png;
}

// A JPEG of a noisy ramp through libjpeg: baseline, or progressive by `script` (each scan: the
// components it codes, the spectral band Ss-Se and the approximation bits Ah, Al).
struct JpegFailure {
  jpeg_error_mgr base;
  jmp_buf jump;
};

Bytes encodeJpeg(uint32_t width, uint32_t height, const std::vector<jpeg_scan_info>& script) {
  jpeg_compress_struct encoder{};
  JpegFailure failure{};
  encoder.err = jpeg_std_error(&failure.base);
  failure.base.error_exit = [](j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
  };
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> row(3 * width);
  if (setjmp(failure.jump) != 0) {
    jpeg_destroy_compress(&encoder);
    std::free(buffer);
    ADD_FAILURE() << "libjpeg refused the test's own JPEG";
    return {};
  }
  jpeg_create_compress(&encoder);
  jpeg_mem_dest(&encoder, &buffer, &size);
  encoder.image_width = width;
  encoder.image_height = height;
  encoder.input_components = 3;
  encoder.in_color_space = JCS_RGB;
  jpeg_set_defaults(&encoder);
  if (!script.empty()) {
    encoder.scan_info = script.data();
    encoder.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&encoder, TRUE);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < 3 * width; ++x) row[x] = uint8_t(60 + x / 3 + y + (x * 7 + y) % 13);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&encoder, rows, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  Bytes jpeg(buffer, buffer + size);
  std::free(buffer);
  return jpeg;
}

// Every coefficient of each component in its own scan, in two halves of precision: 2 DC scans
// and 2 x 63 AC scans per component.
std::vector<jpeg_scan_info> manyScans() {
  std::vector<jpeg_scan_info> script;
  script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 1});
  for (int component = 0; component < 3; ++component) {
    for (int k = 1; k <= 63; ++k) script.push_back({1, {component}, k, k, 0, 1});
  }
  script.push_back({3, {0, 1, 2, 0}, 0, 0, 1, 0});
  for (int component = 0; component < 3; ++component) {
    for (int k = 1; k <= 63; ++k) script.push_back({1, {component}, k, k, 1, 0});
  }
  return script;
}

// The usual ten-scan progressive script.
std::vector<jpeg_scan_info> usualProgression() {
  return {{3, {0, 1, 2}, 0, 0, 0, 1}, {1, {0}, 1, 5, 0, 2},  {1, {2}, 1, 63, 0, 1},
          {1, {1}, 1, 63, 0, 1},      {1, {0}, 6, 63, 0, 2}, {1, {0}, 1, 63, 2, 1},
          {3, {0, 1, 2}, 0, 0, 1, 0}, {1, {2}, 1, 63, 1, 0}, {1, {1}, 1, 63, 1, 0},
          {1, {0}, 1, 63, 1, 0}};
}

// `jpeg` with the size in its start-of-frame header replaced.
Bytes withJpegSize(Bytes jpeg, uint16_t width, uint16_t height) {
  for (size_t at = 2; at + 9 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) {
      jpeg[at + 5] = uint8_t(height >> 8), jpeg[at + 6] = uint8_t(height);
      jpeg[at + 7] = uint8_t(width >> 8), jpeg[at + 8] = uint8_t(width);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no start-of-frame header";
  return jpeg;
}

struct RefusedCase {
  const char* name;
  Bytes (*make)();
  const char* message;  // after "lumivex: in.img: "
};

const RefusedCase kRefusedCases[] = {
    {"PngBombDeclaring32768Square", [] { return rampPng(32768, 32768, {}, 0, 2); },
     "cannot read it: 32768x32768 is too large (at most 16384 pixels a side)"},
    {"PngOneOverTheSide", [] { return rampPng(16385, 72, {}, 0, 2); },
     "cannot read it: 16385x72 is too large (at most 16384 pixels a side)"},
    {"ValidWidePng", [] { return rampPng(40000, 8); },
     "cannot read it: 40000x8 is too large (at most 16384 pixels a side)"},
    {"JpegDeclaring20000Square", [] { return withJpegSize(encodeJpeg(80, 80, {}), 20000, 20000); },
     "cannot read it: 20000x20000 is too large (at most 16384 pixels a side)"},
    {"ProgressiveJpegOf380Scans", [] { return encodeJpeg(160, 120, manyScans()); },
     "cannot read it: a progressive JPEG of more than 100 scans"},
};

class RefusedPhotoTest : public ToolTest, public testing::WithParamInterface<RefusedCase> {};

// Refused from what the header says, before the picture is decoded: the bomb and the lying
// JPEG hold two rows and none, so a decoder that started would report them truncated.
TEST_P(RefusedPhotoTest, SaysWhatWasRefused) {
  writeBytes(file("in.img"), GetParam().make());
  const ToolRun run = lumivex("enhance in.img out.png");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors, std::string("lumivex: in.img: ") + GetParam().message + "\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"in.img"});
}

INSTANTIATE_TEST_SUITE_P(Tool, RefusedPhotoTest, testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTest, ValidPhotosOfUnusualMakeAreEnhanced) {
  std::mt19937 random(3);
  Bytes noise(9'000'000);
  for (uint8_t& byte : noise) byte = uint8_t(random());
  struct Case {
    const char* name;
    Bytes photo;
  };
  const Case cases[] = {
      {"widest.png", rampPng(16384, 72)},
      {"tiny-chunks.png", rampPng(200, 100, {}, 1)},  // image data one byte a chunk
      {"large-chunk.png", rampPng(200, 100, pngChunk("teXt", noise))},  // 9 MB, unknown
      {"large-text.png", rampPng(200, 100,
                                 pngChunk("tEXt",
                                          [&] {
                                            Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
                                            text.insert(text.end(), 9'000'000, 'a');
                                            return text;
                                          }()))},
      {"progressive.jpg", encodeJpeg(160, 120, usualProgression())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(file(c.name), c.photo);
    const ToolRun run = lumivex(std::string("enhance -q ") + c.name + " out.png");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const cv::Mat in = cv::imread(file(c.name).string(), cv::IMREAD_COLOR);
    const cv::Mat out = cv::imread(file("out.png").string(), cv::IMREAD_COLOR);
    EXPECT_EQ(out.size(), in.size());
  }
}

// ---- Colour profiles ------------------------------------------------------------------------

Bytes iccChunk(uint8_t number, uint8_t count, const Bytes& part) {
  Bytes payload = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, number, count};
  payload.insert(payload.end(), part.begin(), part.end());
  return payload;
}

// The profile of `jpeg`'s APP2 chunks in file order, or empty.
Bytes jpegProfile(const Bytes& jpeg) {
  Bytes profile;
  for (const Segment& segment : jpegSegments(jpeg)) {
    if (segment.marker == 0xE2 && segment.payload.size() > 14 &&
        std::memcmp(segment.payload.data(), "ICC_PROFILE", 12) == 0) {
      profile.insert(profile.end(), segment.payload.begin() + 14, segment.payload.end());
    }
  }
  return profile;
}

Bytes part(const Bytes& profile, int index) {  // thirds of the profile
  const size_t third = profile.size() / 3;
  const size_t end = index == 2 ? profile.size() : (index + 1) * third;
  return Bytes(profile.begin() + index * third, profile.begin() + end);
}

Bytes withSize(Bytes profile, uint32_t size) {
  for (int i = 0; i < 4; ++i) profile[i] = uint8_t(size >> (24 - 8 * i));
  return profile;
}

struct JpegProfileCase {
  const char* name;
  std::vector<std::pair<uint8_t, uint8_t>> chunks;  // number, count: of the profile's thirds
  const char* notice;                               // "" when the profile is kept
};

const JpegProfileCase kJpegProfileCases[] = {
    {"ChunkMissing", {{1, 3}, {3, 3}}, "chunk 2 of 3 is missing"},
    {"ChunkRepeated", {{1, 3}, {2, 3}, {2, 3}, {3, 3}}, "chunk 2 appears twice"},
    {"ChunkMisnumbered", {{1, 3}, {2, 3}, {4, 3}}, "a chunk is numbered 4 of 3"},
    {"ChunkNumberedZero", {{0, 3}, {2, 3}, {3, 3}}, "a chunk is numbered 0 of 3"},
    {"CountsDisagree", {{1, 3}, {2, 2}, {3, 3}}, "its chunks disagree on their count"},
    {"OutOfOrderButWhole", {{2, 3}, {1, 3}, {3, 3}}, ""},
};

class JpegProfileTest : public ToolTest, public testing::WithParamInterface<JpegProfileCase> {};

TEST_P(JpegProfileTest, FaultyChunksDropTheProfileWithANotice) {
  const Bytes profile = testIccProfile();
  std::vector<Segment> segments;
  for (const auto& [number, count] : GetParam().chunks) {
    const int third = std::clamp(number == 4 ? 2 : number - 1, 0, 2);
    segments.push_back({0xE2, iccChunk(number, count, part(profile, third))});
  }
  writeBytes(file("in.jpg"), withJpegSegments(encodeJpeg(96, 80, {}), segments));
  for (const char* output : {"out.jpg", "out.png"}) {
    SCOPED_TRACE(output);
    const ToolRun run = lumivex(std::string("enhance in.jpg ") + output);
    EXPECT_EQ(run.status, 0) << run.errors;
    const Bytes written = readBytes(file(output));
    const Bytes kept =
        std::string(output) == "out.jpg" ? jpegProfile(written) : pngProfile(written);
    if (*GetParam().notice == '\0') {
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(kept, profile);
    } else {
      EXPECT_EQ(run.errors, std::string("lumivex: in.jpg: ICC colour profile dropped: ") +
                                GetParam().notice + "; enhanced without it\n");
      EXPECT_TRUE(kept.empty());
    }
    EXPECT_EQ(cv::imread(file(output).string()).size(), cv::Size(96, 80));
  }
}

INSTANTIATE_TEST_SUITE_P(Tool, JpegProfileTest, testing::ValuesIn(kJpegProfileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An iCCP chunk holding `compressed` as its zlib stream.
Bytes iccpChunk(const Bytes& compressed) {
  Bytes data = {'i', 'c', 'c', 0, 0};
  data.insert(data.end(), compressed.begin(), compressed.end());
  return pngChunk("iCCP", data);
}

TEST_F(ToolTest, FaultyPngProfilesAreDroppedWithANotice) {
  const Bytes profile = testIccProfile();
  Bytes huge(16'800'000, 0);  // above what a JPEG can carry, a few KB compressed
  std::copy(profile.begin(), profile.begin() + 128, huge.begin());
  huge = withSize(huge, static_cast<uint32_t>(huge.size()));
  Bytes cut = deflated(profile);
  cut.resize(cut.size() / 2);
  struct Case {
    const char* name;
    Bytes chunk;
    const char* notice;
  };
  const Case cases[] = {
      {"wrong-size.png", iccpChunk(deflated(withSize(profile, 999))),
       "its header gives 999 bytes but it holds 364"},
      {"cut-stream.png", iccpChunk(cut), "its compressed data is damaged"},
      {"huge.png", iccpChunk(deflated(huge)), "it is larger than 16707345 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(file(c.name), rampPng(96, 80, c.chunk));
    const ToolRun run = lumivex(std::string("enhance ") + c.name + " out.png");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, std::string("lumivex: ") + c.name + ": ICC colour profile dropped: " +
                              c.notice + "; enhanced without it\n");
    EXPECT_TRUE(pngProfile(readBytes(file("out.png"))).empty());
  }
}

TEST_F(ToolTest, LargeValidPngProfileIsKept) {
  // 9 MB of tag data: above libpng's own 8 MB default for a chunk, within what a JPEG carries.
  Bytes profile = testIccProfile();
  std::mt19937 random(5);
  profile.resize(9'000'000);
  for (size_t i = 364; i < profile.size(); ++i) profile[i] = uint8_t(random());
  const uint32_t tagBytes = static_cast<uint32_t>(profile.size() - 176);
  for (int i = 0; i < 4; ++i) {
    profile[152 + i] = uint8_t(tagBytes >> (24 - 8 * i));  // the private tag runs to the end
  }
  profile = withSize(profile, static_cast<uint32_t>(profile.size()));
  writeBytes(file("in.png"), rampPng(96, 80, iccpChunk(deflated(profile))));
  for (const char* output : {"out.png", "out.jpg"}) {
    SCOPED_TRACE(output);
    const ToolRun run = lumivex(std::string("enhance in.png ") + output);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const Bytes written = readBytes(file(output));
    EXPECT_TRUE((std::string(output) == "out.png" ? pngProfile(written) : jpegProfile(written)) ==
                profile);
  }
}

TEST_F(ToolTest, ProfileThePngEncoderRefusesIsLeftOutWithANotice) {
  // A grey-space profile rides in a JPEG to a colour PNG, which may not carry it.
  Bytes grey = testIccProfile();
  std::memcpy(grey.data() + 16, "GRAY", 4);
  writeBytes(file("in.jpg"),
             withJpegSegments(encodeJpeg(96, 80, {}), {{0xE2, iccChunk(1, 1, grey)}}));
  const ToolRun toJpeg = lumivex("enhance in.jpg out.jpg");
  EXPECT_EQ(toJpeg.status, 0) << toJpeg.errors;
  EXPECT_EQ(toJpeg.errors, "");
  EXPECT_EQ(jpegProfile(readBytes(file("out.jpg"))), grey);
  const ToolRun toPng = lumivex("enhance in.jpg out.png");
  EXPECT_EQ(toPng.status, 0) << toPng.errors;
  EXPECT_EQ(toPng.errors.rfind("lumivex: out.png: ICC colour profile dropped: the PNG encoder "
                               "refuses it (",
                               0),
            0u)
      << toPng.errors;
  EXPECT_NE(toPng.errors.find("; written without it\n"), std::string::npos) << toPng.errors;
  EXPECT_TRUE(pngProfile(readBytes(file("out.png"))).empty());
}

}  // namespace
}  // namespace tool_test
