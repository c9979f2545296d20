// The pieces `lumivex enhance` is made of: the photo path (enhance_photo.cpp), the sequence
// path (enhance_sequence.cpp) and what both share (enhance.cpp).
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "enhance.h"
#include "io.h"
#include "photo_codec.h"

namespace lumivex_tool {

enum class InputKind { Image, Y4m, Nv21, Video };

bool isImage(Format format);
bool isVideo(Format format);

// One line "lumivex: TEXT" on standard error (in a batch, kept with its file's other lines and
// printed in the order of the files).
void report(const std::string& text);
// The same for a notice: nothing with --quiet (or when TEXT is empty).
void notify(const EnhanceOptions& options, const std::string& text);

// Writes RGB or RGBA pixels as PNG or JPEG (RGBA as JPEG loses its alpha). Returns a notice
// naming the output when its colour profile had to be left out, else "".
std::string writeImage(OutputFile& output, const cv::Mat& pixels, Format format, int quality,
                       const PhotoMetadata& metadata = {});

// Before and after side by side, with a thin white divider between them.
cv::Mat sideBySide(const cv::Mat& before, const cv::Mat& after);

// One input to one output; `outputPath` is options.output or a target in --out-dir.
int enhancePhoto(InputStream& input, const EnhanceOptions& options, Format format,
                 const std::string& outputPath, bool showProgress);
int enhanceSequence(InputStream& input, InputKind kind, const EnhanceOptions& options,
                    Format format, const std::string& outputPath, bool showProgress);

}  // namespace lumivex_tool
