// What the video reader and writer share inside the tool: FFmpeg's headers, their error text,
// and the reader's container, which the writer copies streams, timing and tags from.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "io.h"
#include "sequence.h"

namespace lumivex_tool {

// The libraries' text for an error code ("Invalid data found when processing input").
std::string avErrorText(int code);

// A container read through an InputStream: a regular file seeks, a pipe reads front to back.
// The callbacks run inside the libraries, so a failure is kept and rethrown afterwards.
class InputStreamIo {
 public:
  explicit InputStreamIo(InputStream& input);
  ~InputStreamIo();
  InputStreamIo(const InputStreamIo&) = delete;
  InputStreamIo& operator=(const InputStreamIo&) = delete;
  AVIOContext* context() const { return io; }
  void rethrow();  // the failure a callback met, if any

 private:
  static int readPacket(void* opaque, uint8_t* buffer, int size);
  static int64_t seek(void* opaque, int64_t offset, int whence);
  InputStream& input;
  AVIOContext* io = nullptr;
  int64_t position = 0;
  std::exception_ptr failure;
};

// The video reader, as the writer sees it.
class VideoReader : public FrameReader {
 public:
  using FrameReader::FrameReader;
  virtual const AVFormatContext* container() const = 0;
  virtual int videoStream() const = 0;
  // Packets of the other streams are handed to `sink` as the demuxer meets them (on the
  // thread that reads frames); the sink takes ownership.
  virtual void setPacketSink(std::function<void(AVPacket*)> sink) = 0;
  // After the last frame wanted: reads on, handing the other streams' packets to the sink,
  // until each has passed `endSeconds` or the input ends.
  virtual void copyRemaining(double endSeconds) = 0;
};

}  // namespace lumivex_tool
