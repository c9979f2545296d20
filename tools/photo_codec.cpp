#include "photo_codec.h"

#include <jpeglib.h>
// after jpeglib.h, which it needs
#include <jerror.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>

#include "frame.h"
#include "icc_profile.h"
#include "tool_error.h"

// Both decoders report errors by longjmp. Each function that calls setjmp keeps only plain
// values in its own frame; the objects with destructors belong to its caller, so a jump back
// skips no destructor.

namespace lumivex_tool {
namespace {

constexpr size_t kMaxJpegMarker = 65533;  // a JPEG segment's payload limit
constexpr uint16_t kOrientationTag = 0x0112;
// A progressive JPEG's scans each pass over the whole picture: encoders make about ten, and
// hundreds only make decoding slow.
constexpr int kMaxJpegScans = 100;
// libjpeg's own memory: a 16384 x 16384 progressive picture with three full-size components
// keeps 1.5 GiB of coefficients; anything asking more is refused.
constexpr long kMaxJpegMemory = 1792L << 20;

std::string profileNotice(const std::string& fault, const char* outcome) {
  return "ICC colour profile dropped: " + fault + "; " + outcome + " without it";
}

// "WxH is too large (...)" when a side is above what the library enhances, else "".
std::string oversizeMessage(uint32_t width, uint32_t height) {
  if (width <= kMaxFrameSide && height <= kMaxFrameSide) return "";
  return std::to_string(width) + "x" + std::to_string(height) + " is too large (at most " +
         std::to_string(kMaxFrameSide) + " pixels a side)";
}

// ---- JPEG ---------------------------------------------------------------------------------

struct JpegErrors {
  jpeg_error_mgr base;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool unsupported;  // a well-formed file of a kind the tool does not read
};

// Called by the decoder as it reads each part of the input: ends a decode past the scan cap.
void jpegProgress(j_common_ptr info) {
  j_decompress_ptr decoder = reinterpret_cast<j_decompress_ptr>(info);
  if (decoder->progressive_mode && decoder->input_scan_number > kMaxJpegScans) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    std::snprintf(errors->message, sizeof errors->message,
                  "a progressive JPEG of more than %d scans", kMaxJpegScans);
    errors->unsupported = true;
    std::longjmp(errors->jump, 1);
  }
}

[[noreturn]] void jpegFail(j_common_ptr info) {
  JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (errors->base.msg_code == JERR_NO_BACKING_STORE ||
      errors->base.msg_code == JERR_OUT_OF_MEMORY) {
    // Its memory cap reached: a picture the tool will not decode, not a damaged file.
    std::snprintf(errors->message, sizeof errors->message, "it needs more than %ld MiB to decode",
                  kMaxJpegMemory >> 20);
    errors->unsupported = true;
  } else {
    errors->base.format_message(info, errors->message);
  }
  std::longjmp(errors->jump, 1);
}

// libjpeg goes on after a warning ("Premature end of JPEG file", "Corrupt JPEG data") and
// fills what it could not read with grey: for a photo that is damage, so it fails the decode.
void jpegMessage(j_common_ptr info, int level) {
  if (level < 0) jpegFail(info);
}

void jpegFailQuietly(j_common_ptr) {}

bool readJpeg(jpeg_decompress_struct& decoder, JpegErrors& errors, jpeg_progress_mgr& progress,
              const std::vector<uint8_t>& data, Photo& photo,
              std::vector<std::vector<uint8_t>>& app2Payloads) {
  if (setjmp(errors.jump) != 0) return false;
  jpeg_create_decompress(&decoder);
  decoder.mem->max_memory_to_use = kMaxJpegMemory;
  progress.progress_monitor = jpegProgress;
  decoder.progress = &progress;
  jpeg_mem_src(&decoder, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_save_markers(&decoder, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&decoder, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&decoder, TRUE);
  const std::string oversize = oversizeMessage(decoder.image_width, decoder.image_height);
  if (!oversize.empty()) {
    std::snprintf(errors.message, sizeof errors.message, "%s", oversize.c_str());
    errors.unsupported = true;
    return false;
  }
  if (decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK) {
    std::snprintf(errors.message, sizeof errors.message, "CMYK JPEGs are not supported");
    errors.unsupported = true;
    return false;
  }
  for (jpeg_saved_marker_ptr marker = decoder.marker_list; marker != nullptr;
       marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length > 6 &&
        std::memcmp(marker->data, "Exif\0\0", 6) == 0 && photo.metadata.exif.empty()) {
      photo.metadata.exif.assign(marker->data, marker->data + marker->data_length);
    }
    if (marker->marker == JPEG_APP0 + 2) {
      app2Payloads.emplace_back(marker->data, marker->data + marker->data_length);
    }
  }
  // Grey is decoded as RGB with equal channels, as a grey PNG is, and written back grey.
  photo.grey = decoder.jpeg_color_space == JCS_GRAYSCALE;
  decoder.out_color_space = JCS_RGB;
  jpeg_start_decompress(&decoder);
  photo.pixels.create(static_cast<int>(decoder.output_height),
                      static_cast<int>(decoder.output_width), CV_8UC3);
  while (decoder.output_scanline < decoder.output_height) {
    JSAMPROW row = photo.pixels.ptr(static_cast<int>(decoder.output_scanline));
    jpeg_read_scanlines(&decoder, &row, 1);
  }
  jpeg_finish_decompress(&decoder);
  return true;
}

// Turns the pixels upright as EXIF orientation 1-8 asks (2 mirrored, 3 half turn, ...).
void applyOrientation(cv::Mat& pixels, int orientation) {
  cv::Mat turned;
  switch (orientation) {
    case 2:
      cv::flip(pixels, turned, 1);
      break;
    case 3:
      cv::rotate(pixels, turned, cv::ROTATE_180);
      break;
    case 4:
      cv::flip(pixels, turned, 0);
      break;
    case 5:
      cv::transpose(pixels, turned);
      break;
    case 6:
      cv::rotate(pixels, turned, cv::ROTATE_90_CLOCKWISE);
      break;
    case 7:
      cv::rotate(pixels, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
      cv::flip(turned, turned, 1);
      break;
    case 8:
      cv::rotate(pixels, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
    default:
      return;
  }
  pixels = turned;
}

Photo decodeJpeg(const std::vector<uint8_t>& data, const std::string& subject) {
  Photo photo;
  jpeg_decompress_struct decoder{};
  JpegErrors errors{};
  jpeg_progress_mgr progress{};
  decoder.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jpegFail;
  errors.base.emit_message = jpegMessage;
  errors.base.output_message = jpegFailQuietly;
  std::vector<std::vector<uint8_t>> app2Payloads;
  bool ok = false;
  try {
    ok = readJpeg(decoder, errors, progress, data, photo, app2Payloads);
  } catch (...) {  // the picture's allocation
    jpeg_destroy_decompress(&decoder);
    throw;
  }
  jpeg_destroy_decompress(&decoder);
  if (!ok) {
    throw ToolError(subject, (errors.unsupported ? "cannot read it: " : "damaged JPEG: ") +
                                 std::string(errors.message));
  }
  ProfileRead profile = assembleJpegProfile(app2Payloads);
  photo.metadata.icc = std::move(profile.profile);
  if (!profile.fault.empty()) photo.notices.push_back(profileNotice(profile.fault, "enhanced"));
  const int orientation = exifOrientation(photo.metadata.exif);
  if (orientation > 1 && orientation <= 8) {
    applyOrientation(photo.pixels, orientation);
    exifOrientation(photo.metadata.exif, 1);
    photo.rotated = true;
  }
  return photo;
}

bool writeJpeg(jpeg_compress_struct& encoder, JpegErrors& errors, const cv::Mat& rgb, int quality,
               const PhotoMetadata& metadata, unsigned char** buffer, unsigned long* size) {
  if (setjmp(errors.jump) != 0) return false;
  jpeg_create_compress(&encoder);
  jpeg_mem_dest(&encoder, buffer, size);
  encoder.image_width = static_cast<JDIMENSION>(rgb.cols);
  encoder.image_height = static_cast<JDIMENSION>(rgb.rows);
  const bool grey = rgb.channels() == 1;
  encoder.input_components = grey ? 1 : 3;
  encoder.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&encoder);
  jpeg_set_quality(&encoder, quality, TRUE);
  // An EXIF file opens with its APP1 segment; JFIF's APP0 would stand in its place.
  encoder.write_JFIF_header = metadata.exif.empty() ? TRUE : FALSE;
  jpeg_start_compress(&encoder, TRUE);
  if (!metadata.exif.empty() && metadata.exif.size() <= kMaxJpegMarker) {
    jpeg_write_marker(&encoder, JPEG_APP0 + 1, metadata.exif.data(),
                      static_cast<unsigned int>(metadata.exif.size()));
  }
  if (!metadata.icc.empty()) {
    jpeg_write_icc_profile(&encoder, metadata.icc.data(),
                           static_cast<unsigned int>(metadata.icc.size()));
  }
  while (encoder.next_scanline < encoder.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.ptr(static_cast<int>(encoder.next_scanline)));
    jpeg_write_scanlines(&encoder, &row, 1);
  }
  jpeg_finish_compress(&encoder);
  return true;
}

// ---- PNG ----------------------------------------------------------------------------------

struct PngState {
  const std::vector<uint8_t>* input = nullptr;
  size_t offset = 0;
  std::vector<uint8_t>* output = nullptr;
  char message[256] = {};
  char warning[256] = {};  // the last warning, for a profile the encoder leaves out
};

PngState& pngState(png_structp png) { return *static_cast<PngState*>(png_get_io_ptr(png)); }

void pngFail(png_structp png, png_const_charp message) {
  PngState* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void pngWarnQuietly(png_structp png, png_const_charp message) {
  PngState* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->warning, sizeof state->warning, "%s", message);
}

// The known chunks the tool has no use for, skipped unread like unknown ones: none can then
// make the decoder inflate or store anything, so chunk sizes need no limit of their own (each
// is bounded by the file, already in memory). The profile is read apart (icc_profile.h).
constexpr png_byte kSkippedPngChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0"
    "tEXt\0tIME\0zTXt";

void limitPngDecoder(png_structp png) {
  png_set_user_limits(png, kMaxFrameSide, kMaxFrameSide);
  png_set_chunk_cache_max(png, 128);
  png_set_chunk_malloc_max(png, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedPngChunks,
                              static_cast<int>(sizeof kSkippedPngChunks / 5));
}

void pngRead(png_structp png, png_bytep destination, png_size_t length) {
  PngState& state = pngState(png);
  if (state.input->size() - state.offset < length) png_error(png, "the file is truncated");
  std::memcpy(destination, state.input->data() + state.offset, length);
  state.offset += length;
}

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  pngState(png).output->insert(pngState(png).output->end(), data, data + length);
}

void pngFlush(png_structp) {}

bool readPng(png_structp png, png_infop info, Photo& photo) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  // A bad checksum in any chunk is damage, not only in the image data.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  limitPngDecoder(png);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
  photo.had16BitSamples = depth == 16;
  photo.grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
  photo.palette = colourType == PNG_COLOR_TYPE_PALETTE;
  if (depth == 16) png_set_scale_16(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  photo.pixels.create(static_cast<int>(height), static_cast<int>(width),
                      channels == 4 ? CV_8UC4 : CV_8UC3);
  for (int pass = png_set_interlace_handling(png); pass > 0; --pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, photo.pixels.ptr(static_cast<int>(y)), nullptr);
    }
  }
  png_read_end(png, nullptr);  // checks the chunks after the image, up to IEND
  return true;
}

// The size in the header chunk, which a PNG must open with; checked before any decoding.
void refuseOversizedPng(const std::vector<uint8_t>& data, const std::string& subject) {
  if (data.size() < 24 || std::memcmp(data.data() + 12, "IHDR", 4) != 0) return;
  const auto big32 = [&](size_t at) {
    return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 |
           data[at + 3];
  };
  const std::string oversize = oversizeMessage(big32(16), big32(20));
  if (!oversize.empty()) throw ToolError(subject, "cannot read it: " + oversize);
}

Photo decodePng(const std::vector<uint8_t>& data, const std::string& subject) {
  refuseOversizedPng(data, subject);
  Photo photo;
  PngState state;
  state.input = &data;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngFail, pngWarnQuietly);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw ToolError(subject, "out of memory");
  }
  png_set_read_fn(png, &state, pngRead);
  bool ok = false;
  try {
    ok = readPng(png, info, photo);
  } catch (...) {  // the picture's allocation
    png_destroy_read_struct(&png, &info, nullptr);
    throw;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) throw ToolError(subject, std::string("damaged PNG: ") + state.message);
  ProfileRead profile = readPngProfile(data);
  photo.metadata.icc = std::move(profile.profile);
  if (!profile.fault.empty()) photo.notices.push_back(profileNotice(profile.fault, "enhanced"));
  return photo;
}

bool writePng(png_structp png, png_infop info, const cv::Mat& pixels, const PhotoMetadata& metadata,
              bool& profileDropped) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  const int types[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                       PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.cols),
               static_cast<png_uint_32>(pixels.rows), 8, types[pixels.channels()],
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The input's profile is written as it came, including the slightly wrong sRGB profiles some
  // programs embed; libpng would otherwise refuse those.
  png_set_benign_errors(png, 1);
#ifdef PNG_SKIP_sRGB_CHECK_PROFILE
  png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
#endif
  if (!metadata.icc.empty()) {
    png_set_iCCP(png, info, "icc", PNG_COMPRESSION_TYPE_BASE, metadata.icc.data(),
                 static_cast<png_uint_32>(metadata.icc.size()));
    // An invalid or oversized profile is left out with a warning.
    profileDropped = png_get_valid(png, info, PNG_INFO_iCCP) == 0;
  }
  // A JPEG's camera data go into PNG's eXIf chunk: the TIFF block without "Exif\0\0".
  if (metadata.exif.size() > 6 && metadata.exif.size() - 6 < (1u << 30)) {
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(metadata.exif.size() - 6),
                   const_cast<png_bytep>(metadata.exif.data() + 6));
  }
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int y = 0; y < pixels.rows; ++y) png_write_row(png, pixels.ptr(y));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Photo decodePhoto(const std::vector<uint8_t>& data, const std::string& subject) {
  if (data.size() >= 8 && png_sig_cmp(data.data(), 0, 8) == 0) return decodePng(data, subject);
  return decodeJpeg(data, subject);
}

std::vector<uint8_t> encodePng(const cv::Mat& pixels, const PhotoMetadata& metadata,
                               const std::string& subject, std::string* notice) {
  std::vector<uint8_t> encoded;
  PngState state;
  state.output = &encoded;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngFail, pngWarnQuietly);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw ToolError(subject, "out of memory");
  }
  png_set_write_fn(png, &state, pngWrite, pngFlush);
  bool profileDropped = false;
  const bool ok = writePng(png, info, pixels, metadata, profileDropped);
  png_destroy_write_struct(&png, &info);
  if (!ok) throw ToolError(subject, std::string("cannot encode the PNG: ") + state.message);
  if (profileDropped && notice != nullptr) {
    *notice =
        profileNotice(std::string("the PNG encoder refuses it (") + state.warning + ")", "written");
  }
  return encoded;
}

std::vector<uint8_t> encodeJpeg(const cv::Mat& rgb, int quality, const PhotoMetadata& metadata,
                                const std::string& subject) {
  jpeg_compress_struct encoder{};
  JpegErrors errors{};
  encoder.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jpegFail;
  errors.base.output_message = jpegFailQuietly;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = writeJpeg(encoder, errors, rgb, quality, metadata, &buffer, &size);
  jpeg_destroy_compress(&encoder);
  std::vector<uint8_t> encoded;
  if (ok) encoded.assign(buffer, buffer + size);
  std::free(buffer);
  if (!ok) throw ToolError(subject, std::string("cannot encode the JPEG: ") + errors.message);
  return encoded;
}

int exifOrientation(std::vector<uint8_t>& exif, int replacement) {
  // "Exif\0\0", then a TIFF block: byte order (II or MM), 42, the offset of IFD0; IFD0 is a
  // 16-bit entry count and 12-byte entries (tag, type, count, value).
  constexpr size_t kTiff = 6;
  if (exif.size() < kTiff + 8) return 0;
  const bool little = exif[kTiff] == 'I' && exif[kTiff + 1] == 'I';
  if (!little && !(exif[kTiff] == 'M' && exif[kTiff + 1] == 'M')) return 0;
  const auto read16 = [&](size_t at) -> uint32_t {
    return little ? exif[at] | exif[at + 1] << 8 : exif[at] << 8 | exif[at + 1];
  };
  const auto read32 = [&](size_t at) -> uint32_t {
    return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2);
  };
  const uint64_t ifd = kTiff + uint64_t{read32(kTiff + 4)};
  if (ifd + 2 > exif.size()) return 0;
  const uint32_t entries = read16(static_cast<size_t>(ifd));
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t entry = ifd + 2 + 12ull * i;
    if (entry + 12 > exif.size()) return 0;
    const size_t at = static_cast<size_t>(entry);
    if (read16(at) != kOrientationTag) continue;
    if (read16(at + 2) != 3 || read32(at + 4) != 1) return 0;  // one SHORT
    const int orientation = static_cast<int>(read16(at + 8));
    if (replacement != 0) {
      exif[at + 8] = static_cast<uint8_t>(little ? replacement : 0);
      exif[at + 9] = static_cast<uint8_t>(little ? 0 : replacement);
    }
    return orientation;
  }
  return 0;
}

}  // namespace lumivex_tool
