// Video files through FFmpeg's libraries (libavformat, libavcodec, libswscale), where the tool
// was built with them: any container and codec they decode is read frame by frame into NV21;
// mp4, mkv, mov and webm are written with a video encoder, the other streams (audio,
// subtitles, data) copied packet for packet, and the timing, rotation, colour tags and
// metadata of the input kept. Without the libraries every entry says what is missing.
#pragma once

#include <memory>
#include <string>

#include "enhance.h"
#include "io.h"
#include "sequence.h"

namespace lumivex_tool {

// True when this build reads and writes video files.
bool videoSupportBuilt();

// True when the input's first bytes (left in the stream) are a container the libraries
// recognise; without them, a common container's signature (so that the refusal names what
// is missing rather than calling the file unknown).
bool isVideoFile(InputStream& input);

// The video stream of `input` as NV21 frames, timestamps in the stream's time base. 4:2:0
// 8-bit frames are interleaved into NV21 directly; other pixel formats go through libswscale
// once (10-bit and deeper samples are reduced to 8 bits, said once). A decode or read error
// ends the frames: read() gives false and truncated() tells what happened. So does damage the
// decoder reports in its error lines while it conceals the frame: the frames decoded before
// the damaged packet are given, up to the first in display order that was decoded after.
std::unique_ptr<FrameReader> openVideoReader(InputStream& input, const EnhanceOptions& options);

// With --rotate or --mirror, a video is written upright: the turn its display matrix asks for
// comes first and --rotate and --mirror after it, both in the library's one turn of the
// output. Returns `options` with that rotation and mirror (and storedTurnApplied) when the
// input's matrix turns it; otherwise `options` as given, and the writer copies the matrix.
// Throws when the matrix is not a quarter turn, which the library cannot make.
EnhanceOptions withStoredTurn(const FrameReader& reader, const EnhanceOptions& options,
                              const std::string& inputName);

// Encodes the frames into `output` as `format`. When `reader` is a video, its other streams
// are copied, cut to the span of the enhanced frames when --start or --frames chose them.
std::unique_ptr<FrameWriter> openVideoWriter(OutputFile& output, Format format,
                                             FrameReader& reader, const EnhanceOptions& options);

}  // namespace lumivex_tool
