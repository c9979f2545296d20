// YUV4MPEG2 streams with 4:2:0 chroma: "YUV4MPEG2 W.. H.. [F.. I.. A.. C.. X..]\n", then per
// frame "FRAME[ params]\n" and planar Y, U, V (chroma planes ceil(W/2) x ceil(H/2)).
#pragma once

#include <memory>
#include <string>

#include "sequence.h"

namespace lumivex_tool {

constexpr const char* kY4mMagic = "YUV4MPEG2";

// Reads and checks the stream header; the reader keeps the header line for a writer to copy.
std::unique_ptr<FrameReader> openY4mReader(InputStream& input, std::string& headerLine);

// Writes `headerLine` (without its newline) and the frames.
std::unique_ptr<FrameWriter> openY4mWriter(OutputFile& output, const std::string& headerLine);
// A header for frames from another kind of input: the reader's size, rate and colour range.
std::string y4mHeaderFor(const FrameReader& reader);
// The header line with its width (W) and height (H) swapped, for frames turned a quarter; ""
// stays "".
std::string swapY4mSize(const std::string& headerLine);

}  // namespace lumivex_tool
