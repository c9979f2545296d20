// Video files in: the best video stream decoded frame by frame into NV21; the other streams'
// packets handed on untouched for the writer to copy.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "enhance_steps.h"
#include "tool_error.h"
#include "video.h"
#include "video_libav.h"
#include "worker_thread.h"

extern "C" {
#include <libavutil/display.h>
}

namespace lumivex_tool {

std::string avErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

InputStreamIo::InputStreamIo(InputStream& input) : input(input) {
  constexpr int kBufferBytes = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
  if (buffer == nullptr) throw std::bad_alloc();
  const bool seekable = input.fileSize() >= 0;
  io = avio_alloc_context(buffer, kBufferBytes, 0, this, readPacket, nullptr,
                          seekable ? seek : nullptr);
  if (io == nullptr) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  io->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
}

InputStreamIo::~InputStreamIo() {
  if (io != nullptr) av_freep(&io->buffer);
  avio_context_free(&io);
}

void InputStreamIo::rethrow() {
  if (failure) std::rethrow_exception(failure);
}

int InputStreamIo::readPacket(void* opaque, uint8_t* buffer, int size) {
  auto* self = static_cast<InputStreamIo*>(opaque);
  try {
    const size_t got = self->input.read(buffer, static_cast<size_t>(size));
    self->position += static_cast<int64_t>(got);
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
  } catch (...) {
    self->failure = std::current_exception();
    return AVERROR(EIO);
  }
}

int64_t InputStreamIo::seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<InputStreamIo*>(opaque);
  const int64_t size = self->input.fileSize();
  if ((whence & AVSEEK_SIZE) != 0) return size;
  int64_t target = offset;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: target = self->position + offset; break;
    case SEEK_END: target = size + offset; break;
    default: return -1;
  }
  if (target < 0 || !self->input.seek(target)) return -1;
  self->position = target;
  return target;
}

namespace {

// Quiet libraries: the tool says what went wrong in its own one line.
void silenceLibraries() { av_log_set_level(AV_LOG_QUIET); }

bool isFullRange(const AVCodecParameters& parameters) {
  const auto format = static_cast<AVPixelFormat>(parameters.format);
  return parameters.color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
         format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
}

class LibavVideoReader final : public VideoReader {
 public:
  LibavVideoReader(InputStream& input, const EnhanceOptions& options)
      : VideoReader(input, 0, 0), io(input) {
    try {
      open(options);
    } catch (...) {
      freeAll();  // a constructor that throws runs no destructor
      throw;
    }
  }

  ~LibavVideoReader() override { freeAll(); }

  void open(const EnhanceOptions& options) {
    silenceLibraries();
    demuxer = avformat_alloc_context();
    if (demuxer == nullptr) throw std::bad_alloc();
    demuxer->pb = io.context();
    int status = avformat_open_input(&demuxer, nullptr, nullptr, nullptr);
    io.rethrow();
    if (status < 0) {
      throw ToolError(input.name(), "cannot read the video file: " + avErrorText(status));
    }
    status = avformat_find_stream_info(demuxer, nullptr);
    io.rethrow();
    if (status < 0) {
      throw ToolError(input.name(), "cannot read the video file's streams: " + avErrorText(status));
    }
    openDecoder(options);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (frame == nullptr || packet == nullptr) throw std::bad_alloc();
  }

  void freeAll() {
    sws_freeContext(scaler);
    scaler = nullptr;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    if (demuxer != nullptr && demuxer->iformat != nullptr) {
      avformat_close_input(&demuxer);
    } else {
      avformat_free_context(demuxer);  // not opened: close_input would leave it
      demuxer = nullptr;
    }
  }

  const AVFormatContext* container() const override { return demuxer; }
  int videoStream() const override { return stream; }
  void setPacketSink(std::function<void(AVPacket*)> newSink) override { sink = std::move(newSink); }

  bool read(Nv21Frame& nv21, FrameTags& tags) override {
    while (true) {
      const int received = avcodec_receive_frame(decoder, frame);
      if (received == 0) {
        if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
          av_frame_unref(frame);
          return endDamaged("frame " + std::to_string(index) + " is damaged");
        }
        if (!truncation.empty() && !followsTheLastFrame()) {
          // A frame shown after one that is missing: the complete frames end before it.
          av_frame_unref(frame);
          return false;
        }
        convert(nv21);
        tagFrame(tags);
        av_frame_unref(frame);
        ++index;
        return true;
      }
      if (received == AVERROR_EOF) return false;
      if (received != AVERROR(EAGAIN)) {
        return endDamaged("frame " + std::to_string(index) + " cannot be decoded (" +
                          avErrorText(received) + ")");
      }
      if (draining) return false;  // the decoder is empty
      feedDecoder();
    }
  }

  void copyRemaining(double endSeconds) override {
    if (!sink || ended) return;
    std::vector<bool> done(demuxer->nb_streams, false);
    size_t open = 0;
    for (unsigned i = 0; i < demuxer->nb_streams; ++i) {
      done[i] = static_cast<int>(i) == stream;
      open += done[i] ? 0 : 1;
    }
    while (open > 0 && av_read_frame(demuxer, packet) >= 0) {
      const int index = packet->stream_index;
      if (!done[index]) {
        const AVStream* source = demuxer->streams[index];
        const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (time != AV_NOPTS_VALUE && time * av_q2d(source->time_base) >= endSeconds) {
          done[index] = true;
          --open;
        } else {
          handOn();
          continue;
        }
      }
      av_packet_unref(packet);
    }
  }

 private:
  void openDecoder(const EnhanceOptions& options) {
    stream = av_find_best_stream(demuxer, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) throw ToolError(input.name(), "holds no video stream");
    const AVCodecParameters& parameters = *demuxer->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    if (codec == nullptr) {
      const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters.codec_id);
      throw ToolError(input.name(),
                      std::string("cannot decode its video: this build of libavcodec has no ") +
                          (descriptor ? std::string(descriptor->name) + " decoder (" +
                                            descriptor->long_name + ")"
                                      : "decoder for it (an unknown codec)") +
                          "; 'ffmpeg -decoders' lists those it has");
    }
    decoder = avcodec_alloc_context3(codec);
    if (decoder == nullptr) throw std::bad_alloc();
    avcodec_parameters_to_context(decoder, &parameters);
    const AVStream* video = demuxer->streams[stream];
    decoder->pkt_timebase = video->time_base;
    decoder->thread_count = 0;  // as many as the CPUs
    int status;
    {
      const AsyncSignalsBlocked blocked;  // the codec's threads leave signals to the main one
      status = avcodec_open2(decoder, codec, nullptr);
    }
    if (status < 0) {
      throw ToolError(input.name(), std::string("cannot open the ") + codec->name +
                                        " decoder: " + avErrorText(status));
    }
    if (parameters.width <= 0 || parameters.height <= 0) {
      throw ToolError(input.name(), "its video stream has no frame size");
    }
    frameWidth = static_cast<uint32_t>(parameters.width);
    frameHeight = static_cast<uint32_t>(parameters.height);
    checkFrameSize(input.name(), frameWidth, frameHeight);
    limited = !isFullRange(parameters);
    timeBase[0] = static_cast<uint32_t>(video->time_base.num);
    timeBase[1] = static_cast<uint32_t>(video->time_base.den);
    const AVRational rateGuess = av_guess_frame_rate(demuxer, demuxer->streams[stream], nullptr);
    if (rateGuess.num > 0 && rateGuess.den > 0) {
      rate[0] = static_cast<uint32_t>(rateGuess.num);
      rate[1] = static_cast<uint32_t>(rateGuess.den);
    }
    if (video->nb_frames > 0) {
      estimate = static_cast<uint64_t>(video->nb_frames);
    } else if (demuxer->duration > 0) {
      estimate = static_cast<uint64_t>(demuxer->duration * av_q2d(rateGuess) / AV_TIME_BASE);
    }
    storedBits = videoBitsPerPixel(*video);
    const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(parameters.format));
    if (pixels != nullptr && pixels->comp[0].depth > 8) {
      notify(options, input.name() + ": " + std::to_string(pixels->comp[0].depth) +
                          "-bit samples are reduced to 8 bits; the output is 8-bit");
    }
  }

  // The video stream's bit rate over its pixels a second: the stream's own rate, else the
  // file's size over its duration less the other streams' rates where they are given (those
  // not given count as video), else the container's rate; 0 when none is known (a pipe).
  double videoBitsPerPixel(const AVStream& video) const {
    double bitsPerSecond = static_cast<double>(video.codecpar->bit_rate);
    if (bitsPerSecond <= 0) {
      const int64_t size = avio_size(demuxer->pb);
      if (size > 0 && demuxer->duration > 0) {
        bitsPerSecond = 8.0 * static_cast<double>(size) * AV_TIME_BASE /
                        static_cast<double>(demuxer->duration);
      } else {
        bitsPerSecond = static_cast<double>(demuxer->bit_rate);
      }
      for (unsigned i = 0; i < demuxer->nb_streams; ++i) {
        if (static_cast<int>(i) == stream) continue;
        bitsPerSecond -= static_cast<double>(std::max<int64_t>(demuxer->streams[i]->codecpar->bit_rate, 0));
      }
    }
    AVRational rate = video.avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{static_cast<int>(this->rate[0]),
                                                          static_cast<int>(this->rate[1])};
    const double pixelsPerSecond = double(frameWidth) * frameHeight * av_q2d(rate);
    if (!(bitsPerSecond > 0) || !(pixelsPerSecond > 0)) return 0.0;
    return bitsPerSecond / pixelsPerSecond;
  }

  // The next packet of the video stream into the decoder; the other streams' go to the sink.
  // A read error or a damaged packet ends the frames after those already decoded.
  void feedDecoder() {
    while (true) {
      const int status = av_read_frame(demuxer, packet);
      io.rethrow();
      if (status < 0) {
        if (status != AVERROR_EOF) {
          truncation = "the file is damaged or cut short (" + avErrorText(status) + ")";
        } else {
          checkComplete();
        }
        ended = true;
        startDraining();
        return;
      }
      if (packet->stream_index != stream) {
        handOn();
        continue;
      }
      ++videoPackets;
      if (packet->pts != AV_NOPTS_VALUE) {
        videoEnd = std::max(videoEnd, packet->pts + std::max<int64_t>(packet->duration, 0));
      }
      if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
        av_packet_unref(packet);
        truncation = "the file ends inside a frame";
        startDraining();
        return;
      }
      const int sent = avcodec_send_packet(decoder, packet);
      av_packet_unref(packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) {
        truncation = "a frame is damaged (" + avErrorText(sent) + ")";
        startDraining();
      }
      return;
    }
  }

  // At the end of the input: an index that counts more frames than were there, or a duration
  // that runs on past the last frame, tells a file cut short.
  void checkComplete() {
    const AVStream& video = *demuxer->streams[stream];
    if (video.nb_frames > 0 && videoPackets < static_cast<uint64_t>(video.nb_frames)) {
      truncation = "the file ends after " + std::to_string(videoPackets) + " of the " +
                   std::to_string(video.nb_frames) + " frames its index holds";
      return;
    }
    const double frameSeconds = rate[0] > 0 ? double(rate[1]) / rate[0] : 0.0;
    const double seen = videoEnd * av_q2d(video.time_base) -
                        (video.start_time != AV_NOPTS_VALUE ? video.start_time * av_q2d(video.time_base) : 0.0);
    double announced = video.duration > 0 ? video.duration * av_q2d(video.time_base) : 0.0;
    if (announced == 0.0 && demuxer->duration > 0) announced = double(demuxer->duration) / AV_TIME_BASE;
    if (videoPackets > 0 && announced > 0.0 && seen + 2 * frameSeconds + 0.1 < announced) {
      char text[128];
      std::snprintf(text, sizeof text, "the file ends at %.2f s of the %.2f s it announces", seen,
                    announced);
      truncation = text;
    }
  }

  void startDraining() {
    avcodec_send_packet(decoder, nullptr);
    draining = true;
  }

  void handOn() {
    if (sink) {
      AVPacket* copy = av_packet_alloc();
      if (copy == nullptr) throw std::bad_alloc();
      av_packet_move_ref(copy, packet);
      sink(copy);
    } else {
      av_packet_unref(packet);
    }
  }

  // A frame decoded after damage was met would lean on what is missing; the frames before it
  // are complete.
  bool endDamaged(const std::string& note) {
    if (truncation.empty()) truncation = note;
    return false;
  }

  // Once the input has ended damaged, the decoder still gives what it holds; B-frames make
  // the order of display differ from the order of reading, so a frame held back may belong
  // after one that never arrived. Only a frame that starts where the last one ended follows.
  bool followsTheLastFrame() const {
    if (index == 0) return true;
    const int64_t time = frame->best_effort_timestamp;
    if (time == AV_NOPTS_VALUE || lastDuration <= 0) return false;
    const int64_t gap = time - nextTime;
    return gap >= -lastDuration / 2 && gap <= lastDuration / 2;
  }

  void tagFrame(FrameTags& tags) {
    int64_t time = frame->best_effort_timestamp;
    if (time == AV_NOPTS_VALUE) time = frame->pts;
    if (time == AV_NOPTS_VALUE) time = nextTime;
    tags.parameters.clear();
    tags.timestamp = time;
    tags.duration = frame->pkt_duration;
    lastDuration = frame->pkt_duration;
    nextTime = time + (frame->pkt_duration > 0 ? frame->pkt_duration : 1);
  }

  // One pass from the decoded frame into NV21: the 4:2:0 8-bit layouts are copied and
  // interleaved directly, anything else goes through libswscale at the same range.
  void convert(Nv21Frame& nv21) {
    nv21.resize(frameWidth, frameHeight);
    if (static_cast<uint32_t>(frame->width) != frameWidth ||
        static_cast<uint32_t>(frame->height) != frameHeight) {
      throw ToolError(input.name(), "the frame size changes within the video (" +
                                        std::to_string(frame->width) + "x" +
                                        std::to_string(frame->height) + " at frame " +
                                        std::to_string(index) + ")");
    }
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const uint32_t pairs = nv21.chromaStride() / 2;
    for (uint32_t y = 0; y < frameHeight; ++y) {
      if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P &&
          format != AV_PIX_FMT_NV12 && format != AV_PIX_FMT_NV21) {
        break;
      }
      std::memcpy(nv21.luma() + uint64_t{y} * frameWidth,
                  frame->data[0] + int64_t{y} * frame->linesize[0], frameWidth);
    }
    if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
      for (uint32_t y = 0; y < nv21.chromaRows(); ++y) {
        const uint8_t* u = frame->data[1] + int64_t{y} * frame->linesize[1];
        const uint8_t* v = frame->data[2] + int64_t{y} * frame->linesize[2];
        uint8_t* vu = nv21.chroma() + uint64_t{y} * nv21.chromaStride();
        for (uint32_t x = 0; x < pairs; ++x) {
          vu[2 * x] = v[x];
          vu[2 * x + 1] = u[x];
        }
      }
    } else if (format == AV_PIX_FMT_NV12 || format == AV_PIX_FMT_NV21) {
      for (uint32_t y = 0; y < nv21.chromaRows(); ++y) {
        const uint8_t* source = frame->data[1] + int64_t{y} * frame->linesize[1];
        uint8_t* vu = nv21.chroma() + uint64_t{y} * nv21.chromaStride();
        if (format == AV_PIX_FMT_NV21) {
          std::memcpy(vu, source, nv21.chromaStride());
          continue;
        }
        for (uint32_t x = 0; x < pairs; ++x) {
          vu[2 * x] = source[2 * x + 1];
          vu[2 * x + 1] = source[2 * x];
        }
      }
    } else {
      scale(format, nv21);
    }
  }

  void scale(AVPixelFormat format, Nv21Frame& nv21) {
    const int width = static_cast<int>(frameWidth), height = static_cast<int>(frameHeight);
    scaler = sws_getCachedContext(scaler, width, height, format, width, height, AV_PIX_FMT_NV21,
                                  SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (scaler == nullptr) {
      const char* name = av_get_pix_fmt_name(format);
      throw ToolError(input.name(), std::string("cannot convert its pixel format ") +
                                        (name ? name : "?") + " to 4:2:0");
    }
    // Samples keep their range: the tool handles limited range itself.
    int* inverse = nullptr;
    int* table = nullptr;
    int sourceRange = 0, destinationRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(scaler, &inverse, &sourceRange, &table, &destinationRange,
                                 &brightness, &contrast, &saturation) >= 0) {
      sws_setColorspaceDetails(scaler, inverse, limited ? 0 : 1, table, limited ? 0 : 1,
                               brightness, contrast, saturation);
    }
    uint8_t* planes[4] = {nv21.luma(), nv21.chroma(), nullptr, nullptr};
    const int strides[4] = {width, static_cast<int>(nv21.chromaStride()), 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, height, planes, strides);
  }

  InputStreamIo io;
  AVFormatContext* demuxer = nullptr;
  AVCodecContext* decoder = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  int stream = -1;
  bool draining = false;
  bool ended = false;
  int64_t nextTime = 0;      // where the last frame ended
  int64_t lastDuration = 0;  // of the last frame; 0 when unknown
  uint64_t videoPackets = 0;  // read from the video stream
  int64_t videoEnd = 0;       // the end of the latest video packet, in the stream's base
  std::function<void(AVPacket*)> sink;
};

}  // namespace

bool videoSupportBuilt() { return true; }

bool isVideoFile(InputStream& input) {
  silenceLibraries();
  const std::string head = input.peek(4096);
  std::vector<uint8_t> padded(head.begin(), head.end());
  padded.resize(head.size() + AVPROBE_PADDING_SIZE, 0);
  AVProbeData probe{};
  probe.filename = "";
  probe.buf = padded.data();
  probe.buf_size = static_cast<int>(head.size());
  int score = 0;
  const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
  // Raw elementary streams and images probe weakly; containers score high.
  return format != nullptr && score >= AVPROBE_SCORE_MAX / 4;
}

namespace {

// A quarter turn clockwise (0-270 degrees), then a flip left to right when mirrored: as the
// library's setOutputRotation turns its output.
struct Turn {
  uint32_t degrees;
  bool mirror;
};

// The 2 x 2 part of a display matrix, as a point (p, q) of the stored picture goes to
// (a p + c q, b p + d q) of the shown one (y points down): {a, b, c, d}, each -1, 0 or 1.
using TurnMatrix = std::array<int, 4>;

TurnMatrix matrixOf(Turn turn) {
  TurnMatrix m{1, 0, 0, 1};
  for (uint32_t quarter = 0; quarter < turn.degrees / 90; ++quarter) {
    // Clockwise with y down: (p', q') goes to (-q', p').
    m = TurnMatrix{-m[1], m[0], -m[3], m[2]};
  }
  if (turn.mirror) m = TurnMatrix{-m[0], m[1], -m[2], m[3]};
  return m;
}

// `second` after `first`.
TurnMatrix after(const TurnMatrix& second, const TurnMatrix& first) {
  // In column form the matrices are [[a, c], [b, d]].
  return TurnMatrix{second[0] * first[0] + second[2] * first[1],
                    second[1] * first[0] + second[3] * first[1],
                    second[0] * first[2] + second[2] * first[3],
                    second[1] * first[2] + second[3] * first[3]};
}

bool turnOf(const TurnMatrix& m, Turn& turn) {
  for (const uint32_t degrees : {0u, 90u, 180u, 270u}) {
    for (const bool mirror : {false, true}) {
      if (matrixOf(Turn{degrees, mirror}) == m) {
        turn = Turn{degrees, mirror};
        return true;
      }
    }
  }
  return false;
}

// The matrix's 2 x 2 part when each entry is a whole -1, 0 or 1 (16.16 fixed point, as
// written), which a quarter turn with or without a flip has.
bool quarterTurnMatrix(const int32_t* matrix, TurnMatrix& m) {
  const int32_t entries[4] = {matrix[0], matrix[1], matrix[3], matrix[4]};
  for (int i = 0; i < 4; ++i) {
    const double value = entries[i] / 65536.0;
    const double whole = std::round(value);
    if (std::fabs(value - whole) > 1e-3 || std::fabs(whole) > 1) return false;
    m[i] = static_cast<int>(whole);
  }
  return true;
}

}  // namespace

EnhanceOptions withStoredTurn(const FrameReader& reader, const EnhanceOptions& options,
                              const std::string& inputName) {
  const auto* video = dynamic_cast<const VideoReader*>(&reader);
  if (video == nullptr || (!options.rotationGiven && !options.mirror)) return options;
  const AVStream* stream = video->container()->streams[video->videoStream()];
  size_t size = 0;
  const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (data == nullptr || size < 9 * sizeof(int32_t)) return options;
  const auto* matrix = reinterpret_cast<const int32_t*>(data);
  TurnMatrix stored{};
  Turn total{};
  if (!quarterTurnMatrix(matrix, stored) ||
      !turnOf(after(matrixOf(Turn{options.rotation, options.mirror}), stored), total)) {
    char angle[32];
    std::snprintf(angle, sizeof angle, "%.1f", av_display_rotation_get(matrix));
    throw ToolError(inputName, std::string("its display matrix turns the picture by ") +
                                       angle +
                                       " degrees, not a quarter turn, so --rotate and --mirror "
                                       "cannot be added to it; without them it is kept as it is");
  }
  EnhanceOptions turned = options;
  turned.rotation = total.degrees;
  turned.mirror = total.mirror;
  turned.storedTurnApplied = true;
  return turned;
}

std::unique_ptr<FrameReader> openVideoReader(InputStream& input, const EnhanceOptions& options) {
  return std::make_unique<LibavVideoReader>(input, options);
}

}  // namespace lumivex_tool
