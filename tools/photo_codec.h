// PNG and JPEG through libpng and libjpeg directly: every error or warning of the decoder
// (a truncated file, a bad checksum, corrupt entropy data) fails the decode, and the colour
// profile and camera data ride from the input to the output.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace lumivex_tool {

// What a photo carries besides its pixels.
struct PhotoMetadata {
  std::vector<uint8_t> icc;   // ICC profile, empty when none
  std::vector<uint8_t> exif;  // JPEG APP1 payload ("Exif\0\0" and the TIFF block), or empty
};

struct Photo {
  cv::Mat pixels;  // CV_8UC3 RGB, or CV_8UC4 RGBA when the input has transparency
  PhotoMetadata metadata;
  bool had16BitSamples = false;      // a 16-bit PNG, scaled to 8 bits
  bool rotated = false;              // a JPEG turned upright by its EXIF orientation
  bool grey = false;                 // a grey PNG or JPEG (decoded as RGB with equal channels)
  bool palette = false;              // a palette PNG (decoded as RGB or RGBA)
  std::vector<std::string> notices;  // what was left out and why (a damaged colour profile)
};

// Decodes a PNG or JPEG held in memory. Throws ToolError naming `subject` with the decoder's
// own message when the data is damaged, truncated or of a kind it cannot read, and refuses
// before decoding a picture above 16384 pixels a side or a progressive JPEG of more than 100
// scans. A colour profile that is damaged, misnumbered or above kMaxProfileBytes is dropped
// with a notice, and the picture decoded. A JPEG is turned upright by its EXIF orientation,
// whose tag then reads 1 (top-left).
Photo decodePhoto(const std::vector<uint8_t>& data, const std::string& subject);

// Encodes RGB or RGBA pixels, or grey ones (one channel; PNG also grey and alpha), with the given
// metadata: JPEG writes the EXIF block and the ICC profile, PNG the ICC profile (when the PNG
// encoder refuses the profile, it is left out and `notice` says so). Throws ToolError naming
// `subject`.
std::vector<uint8_t> encodePng(const cv::Mat& pixels, const PhotoMetadata& metadata,
                               const std::string& subject, std::string* notice = nullptr);
// JPEG takes RGB or one grey channel.
std::vector<uint8_t> encodeJpeg(const cv::Mat& rgb, int quality, const PhotoMetadata& metadata,
                                const std::string& subject);

// The EXIF orientation (1-8) of an APP1 payload, or 0 when it has none. Writes `value` over
// it when `replacement` is not 0.
int exifOrientation(std::vector<uint8_t>& exif, int replacement = 0);

}  // namespace lumivex_tool
