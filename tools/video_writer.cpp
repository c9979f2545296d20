// Video files out: the enhanced frames encoded (H.264 by default, or the input's codec where
// an encoder exists), the input's other streams copied packet for packet, and its timing,
// rotation, colour tags, chapters and metadata kept.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "enhance_steps.h"
#include "tool_error.h"
#include "video.h"
#include "video_libav.h"
#include "worker_thread.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

namespace lumivex_tool {
namespace {

// The quality an encoder gets when --crf is not given: near the input's own. Each doubling of
// bits per pixel per frame is worth about 6 steps of crf; `atTenth` is the crf that gives
// about 0.1 bits per pixel on a camera-like clip (a panned photo with fine grain, 640 x 360,
// measured with each encoder at its default speed). Clamped to [least, most]: an uncompressed
// or lossless input (or one whose bit rate is unknown) gets `least`, near-lossless; a starved
// one no worse than `most`.
struct QualityRule {
  int atTenth;
  int least;
  int most;
  int highest;  // the encoder's own scale runs 0..highest
};

// An encoder the tool offers: its --codec name, the libraries' encoders (the first present is
// used), and its quality and speed settings.
struct EncoderChoice {
  const char* name;
  AVCodecID id;
  const char* encoders[3];
  QualityRule quality;  // highest < 0: lossless, no --crf
  bool takesPreset;
};

const EncoderChoice kEncoders[] = {
    {"h264", AV_CODEC_ID_H264, {"libx264"}, {21, 16, 32, 51}, true},
    {"hevc", AV_CODEC_ID_HEVC, {"libx265"}, {20, 16, 32, 51}, true},
    {"vp9", AV_CODEC_ID_VP9, {"libvpx-vp9"}, {21, 15, 45, 63}, false},
    // VP8's constant quality is only a floor under its bit rate, so by default it is given
    // the input's bit rate instead (see openEncoder).
    {"vp8", AV_CODEC_ID_VP8, {"libvpx"}, {4, 4, 4, 63}, false},
    {"av1", AV_CODEC_ID_AV1, {"libsvtav1", "libaom-av1"}, {15, 12, 45, 63}, false},
    {"ffv1", AV_CODEC_ID_FFV1, {"ffv1"}, {0, 0, 0, -1}, false},
};

const AVCodec* findEncoder(const EncoderChoice& choice) {
  for (const char* name : choice.encoders) {
    if (name == nullptr) break;
    if (const AVCodec* codec = avcodec_find_encoder_by_name(name)) return codec;
  }
  return nullptr;
}

int defaultCrf(const QualityRule& rule, double bitsPerPixel) {
  if (!(bitsPerPixel > 0)) return rule.least;
  const long crf = std::lround(rule.atTenth - 6.0 * std::log2(bitsPerPixel / 0.1));
  return static_cast<int>(std::clamp<long>(crf, rule.least, rule.most));
}

const char* muxerName(Format format) {
  switch (format) {
    case Format::Mp4: return "mp4";
    case Format::Mov: return "mov";
    case Format::Mkv: return "matroska";
    case Format::Webm: return "webm";
    default: return "";
  }
}

bool containerTakes(const AVOutputFormat* muxer, AVCodecID id) {
  return avformat_query_codec(muxer, id, FF_COMPLIANCE_NORMAL) == 1;
}

// --codec, else the input's codec when the tool has an encoder for it (H.264, HEVC, VP9, VP8,
// AV1, FFV1) and the container takes it, else H.264 (VP9 for webm).
const EncoderChoice& chooseEncoder(const EnhanceOptions& options, const AVOutputFormat* muxer,
                                   const VideoReader* source, const std::string& shown) {
  if (!options.codec.empty()) {
    for (const EncoderChoice& choice : kEncoders) {
      if (options.codec != choice.name) continue;
      if (!containerTakes(muxer, choice.id)) {
        throw ToolError(shown, std::string("a .") + muxer->extensions + " file cannot hold " +
                                   choice.name + " video");
      }
      return choice;
    }
    throw ToolError("--codec",
                    "expected h264, hevc, vp9, vp8, av1 or ffv1, got '" + options.codec + "'");
  }
  if (source != nullptr) {
    const AVCodecID input = source->container()->streams[source->videoStream()]->codecpar->codec_id;
    for (const EncoderChoice& choice : kEncoders) {
      if (choice.id == input && containerTakes(muxer, input) && findEncoder(choice) != nullptr) {
        return choice;
      }
    }
  }
  return containerTakes(muxer, AV_CODEC_ID_H264) ? kEncoders[0] : kEncoders[2];
}

// "out.mp4: h264 at crf 23 (the input's 0.062 bits per pixel per frame); --crf sets it".
std::string qualityNotice(const EncoderChoice& choice, int crf, double bits, double pixelsPerSecond) {
  char from[96];
  if (!(bits > 0)) {
    std::snprintf(from, sizeof from, "the input's bit rate is unknown");
  } else if (bits >= 12.0) {
    std::snprintf(from, sizeof from, "the input is uncompressed");
  } else {
    std::snprintf(from, sizeof from, "the input's %.3f bits per pixel per frame", bits);
  }
  char text[224];
  if (choice.id == AV_CODEC_ID_VP8) {
    const double rate = pixelsPerSecond * (bits > 0 && bits < 2.0 ? bits : 0.3) / 1000.0;
    std::snprintf(text, sizeof text, "%s at %.0f kbit/s (%s); --crf sets a quality instead",
                  choice.name, rate, from);
  } else {
    std::snprintf(text, sizeof text, "%s at crf %d (%s); --crf sets it", choice.name, crf, from);
  }
  return text;
}

// The presets x264 and x265 share, fastest first.
void checkPreset(const std::string& preset) {
  const char* const presets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                 "medium",    "slow",      "slower",   "veryslow", "placebo"};
  for (const char* known : presets) {
    if (preset == known) return;
  }
  throw ToolError("--preset", "expected ultrafast, superfast, veryfast, faster, fast, medium, "
                              "slow, slower, veryslow or placebo, got '" + preset + "'");
}

void copySideData(const AVStream& from, AVStream& to,
                  AVPacketSideDataType leftOut = AV_PKT_DATA_NB) {
  for (int i = 0; i < from.nb_side_data; ++i) {
    const AVPacketSideData& data = from.side_data[i];
    if (data.type == leftOut) continue;
    uint8_t* copy = av_stream_new_side_data(&to, data.type, data.size);
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, data.data, data.size);
  }
}

// The libraries' output goes through OutputFile, so an output is committed (or left out) as
// every other output of the tool.
class OutputFileIo {
 public:
  explicit OutputFileIo(OutputFile& output) : output(output) {
    constexpr int kBufferBytes = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
    if (buffer == nullptr) throw std::bad_alloc();
    const bool seekable = output.seekable();
    io = avio_alloc_context(buffer, kBufferBytes, 1, this, nullptr, writePacket,
                            seekable ? seek : nullptr);
    if (io == nullptr) {
      av_free(buffer);
      throw std::bad_alloc();
    }
    io->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  }
  ~OutputFileIo() {
    if (io != nullptr) av_freep(&io->buffer);
    avio_context_free(&io);
  }
  OutputFileIo(const OutputFileIo&) = delete;
  OutputFileIo& operator=(const OutputFileIo&) = delete;
  AVIOContext* context() const { return io; }
  void rethrow() {
    if (failure) std::rethrow_exception(failure);
  }

 private:
#if LIBAVFORMAT_VERSION_MAJOR >= 61
  static int writePacket(void* opaque, const uint8_t* data, int size) {
#else
  static int writePacket(void* opaque, uint8_t* data, int size) {
#endif
    auto* self = static_cast<OutputFileIo*>(opaque);
    try {
      self->output.write(data, static_cast<size_t>(size));
      self->position += size;
      return size;
    } catch (...) {
      self->failure = std::current_exception();
      return AVERROR(EIO);
    }
  }
  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<OutputFileIo*>(opaque);
    if ((whence & AVSEEK_SIZE) != 0) return -1;
    int64_t target = offset;
    if ((whence & ~AVSEEK_FORCE) == SEEK_CUR) target = self->position + offset;
    else if ((whence & ~AVSEEK_FORCE) != SEEK_SET) return -1;
    if (target < 0 || !self->output.seek(target)) return -1;
    self->position = target;
    return target;
  }

  OutputFile& output;
  AVIOContext* io = nullptr;
  int64_t position = 0;
  std::exception_ptr failure;
};

class LibavVideoWriter final : public FrameWriter {
 public:
  LibavVideoWriter(OutputFile& output, Format format, FrameReader& reader,
                   const EnhanceOptions& options)
      : output(output), io(output), source(dynamic_cast<VideoReader*>(&reader)),
        cutStart(options.start > 0), cutEnd(options.framesGiven) {
    try {
      open(format, reader, options);
    } catch (...) {
      freeAll();  // a constructor that throws runs no destructor
      throw;
    }
  }

  ~LibavVideoWriter() override { freeAll(); }

  void open(Format format, FrameReader& reader, const EnhanceOptions& options) {
    const AVOutputFormat* muxer = av_guess_format(muxerName(format), nullptr, nullptr);
    if (muxer == nullptr ||
        avformat_alloc_output_context2(&container, muxer, nullptr, nullptr) < 0) {
      throw ToolError(output.name(), std::string("this build of libavformat cannot write ") +
                                         muxerName(format));
    }
    container->pb = io.context();
    timeBase = AVRational{static_cast<int>(reader.timeBaseNumerator()),
                          static_cast<int>(reader.timeBaseDenominator())};
    openEncoder(chooseEncoder(options, muxer, source, output.name()), reader, options);
    if (source != nullptr) copyStreamsAndTags(options);
    AVDictionary* muxOptions = nullptr;
    if (!output.seekable() && (format == Format::Mp4 || format == Format::Mov)) {
      // A pipe cannot take the index at the end: fragments carry their own.
      av_dict_set(&muxOptions, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    }
    const int status = avformat_write_header(container, &muxOptions);
    av_dict_free(&muxOptions);
    io.rethrow();
    if (status < 0) {
      throw ToolError(output.name(), "cannot start the video file: " + avErrorText(status));
    }
    if (source != nullptr) {
      source->setPacketSink([this](AVPacket* packet) {
        std::lock_guard<std::mutex> lock(copiesMutex);
        copies.push_back(packet);
      });
    }
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (frame == nullptr || packet == nullptr) throw std::bad_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = encoder->width;
    frame->height = encoder->height;
    if (av_frame_get_buffer(frame, 0) < 0) throw std::bad_alloc();
  }

  void freeAll() {
    if (source != nullptr) source->setPacketSink(nullptr);
    for (AVPacket* copy : copies) av_packet_free(&copy);
    copies.clear();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&encoder);
    avformat_free_context(container);
    container = nullptr;
  }

  void write(const Nv21Frame& nv21, const FrameTags& tags) override {
    if (!started) {
      started = true;
      shift = cutStart ? tags.timestamp : 0;
    }
    if (av_frame_make_writable(frame) < 0) throw std::bad_alloc();
    toPlanar(nv21);
    frame->pts = tags.timestamp - shift;
    frame->pkt_duration = tags.duration;
    endTime = tags.timestamp + (tags.duration > 0 ? tags.duration : 1);
    encode(frame);
    if (source != nullptr) writeCopies(endTime);
  }

  void finish() override {
    encode(nullptr);
    if (source != nullptr) {
      // The other streams run on to the end, or with --frames to the last frame's end.
      const double end = cutEnd ? endTime * av_q2d(timeBase) : 1e300;
      source->copyRemaining(end);
      writeCopies(cutEnd ? endTime : INT64_MAX);
    }
    const int status = av_write_trailer(container);
    io.rethrow();
    if (status < 0) throw ToolError(output.name(), "cannot finish the video file: " + avErrorText(status));
    avio_flush(container->pb);
    io.rethrow();
  }

 private:
  void openEncoder(const EncoderChoice& choice, const FrameReader& reader,
                   const EnhanceOptions& options) {
    const AVCodec* codec = findEncoder(choice);
    if (codec == nullptr) {
      throw ToolError(output.name(), std::string("this build of libavcodec has no ") +
                                         choice.encoders[0] + " encoder for " + choice.name);
    }
    const QualityRule& rule = choice.quality;
    if (options.crf >= 0 && rule.highest < 0) {
      throw ToolError("--crf", std::string(choice.name) + " is lossless and takes no --crf");
    }
    if (options.crf > rule.highest || (choice.id == AV_CODEC_ID_VP8 && options.crf >= 0 &&
                                       options.crf < rule.least)) {
      throw ToolError("--crf", std::string(choice.name) + " takes " +
                                   std::to_string(choice.id == AV_CODEC_ID_VP8 ? rule.least : 0) +
                                   " to " + std::to_string(rule.highest) + ", got " +
                                   std::to_string(options.crf));
    }
    if (!options.preset.empty() && !choice.takesPreset) {
      throw ToolError("--preset", std::string(choice.name) + " takes no --preset");
    }
    if (!options.preset.empty()) checkPreset(options.preset);
    encoder = avcodec_alloc_context3(codec);
    if (encoder == nullptr) throw std::bad_alloc();
    // --rotate turns the pixels: a quarter turn swaps the sides.
    const bool transposed = options.rotation == 90 || options.rotation == 270;
    encoder->width = static_cast<int>(transposed ? reader.height() : reader.width());
    encoder->height = static_cast<int>(transposed ? reader.width() : reader.height());
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = timeBase;
    encoder->framerate = AVRational{static_cast<int>(reader.rateNumerator()),
                                    static_cast<int>(reader.rateDenominator())};
    encoder->thread_count = 0;
    encoder->color_range = reader.limitedRange() ? AVCOL_RANGE_MPEG : AVCOL_RANGE_JPEG;
    if (source != nullptr) {
      const AVStream* video = source->container()->streams[source->videoStream()];
      const AVCodecParameters& input = *video->codecpar;
      encoder->color_range = input.color_range;  // unspecified stays unspecified
      encoder->color_primaries = input.color_primaries;
      encoder->color_trc = input.color_trc;
      encoder->colorspace = input.color_space;
      encoder->chroma_sample_location = input.chroma_location;
      encoder->sample_aspect_ratio = input.sample_aspect_ratio;
      encoder->field_order = input.field_order;
    }
    if ((container->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
      encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* settings = nullptr;
    const double bits = reader.bitsPerPixel();
    if (rule.highest >= 0) {
      const int crf = options.crf >= 0 ? options.crf : defaultCrf(rule, bits);
      const double pixelsPerSecond = double(encoder->width) * encoder->height *
                                     reader.rateNumerator() / std::max(reader.rateDenominator(), 1u);
      if (options.crf < 0) {
        notify(options, output.name() + ": " + qualityNotice(choice, crf, bits, pixelsPerSecond));
      }
      av_dict_set_int(&settings, "crf", crf, 0);
      switch (choice.id) {
        case AV_CODEC_ID_VP9:
          av_dict_set(&settings, "b", "0", 0);  // constant quality
          av_dict_set(&settings, "row-mt", "1", 0);
          if (crf == 0) av_dict_set(&settings, "lossless", "1", 0);
          break;
        case AV_CODEC_ID_VP8:
          // The input's bit rate (a phone's usual 0.3 bits per pixel when unknown) over the
          // lowest quality floor; a given --crf is the level, under a cap of 2 bits per pixel.
          av_dict_set_int(&settings, "b",
                          std::llround(pixelsPerSecond *
                                       (options.crf >= 0 ? 2.0 : bits > 0 && bits < 2.0 ? bits : 0.3)),
                          0);
          break;
        case AV_CODEC_ID_HEVC:
          av_dict_set(&settings, "x265-params",
                      crf == 0 ? "lossless=1:log-level=none" : "log-level=none", 0);
          break;
        case AV_CODEC_ID_AV1:
          if (std::strcmp(codec->name, "libaom-av1") == 0) {
            av_dict_set(&settings, "b", "0", 0);  // constant quality
            av_dict_set(&settings, "cpu-used", "6", 0);
            av_dict_set(&settings, "row-mt", "1", 0);
          } else {
            // SVT-AV1 prints its set-up to standard error unless told otherwise; the tool
            // says what it does in its own lines.
            setenv("SVT_LOG", "1", 0);
          }
          break;
        default:
          break;
      }
    }
    if (choice.takesPreset) {
      av_dict_set(&settings, "preset", options.preset.empty() ? "medium" : options.preset.c_str(), 0);
    }
    if (choice.id == AV_CODEC_ID_FFV1) {
      av_dict_set(&settings, "level", "3", 0);
      av_dict_set(&settings, "slices", "16", 0);  // level 3 encodes slices in parallel
    }
    int status;
    {
      const AsyncSignalsBlocked blocked;  // the codec's threads leave signals to the main one
      status = avcodec_open2(encoder, codec, &settings);
    }
    av_dict_free(&settings);
    if (status < 0) {
      throw ToolError(output.name(), std::string("cannot open the ") + codec->name +
                                         " encoder for " + std::to_string(encoder->width) + "x" +
                                         std::to_string(encoder->height) + ": " +
                                         avErrorText(status) +
                                         (options.preset.empty() ? "" : " (check --preset)"));
    }
    videoOut = avformat_new_stream(container, nullptr);
    if (videoOut == nullptr) throw std::bad_alloc();
    avcodec_parameters_from_context(videoOut->codecpar, encoder);
    videoOut->time_base = encoder->time_base;
    videoOut->avg_frame_rate = encoder->framerate;
    videoOut->sample_aspect_ratio = encoder->sample_aspect_ratio;
  }

  // Every other stream the container can hold, packet for packet; the video stream's side data
  // (rotation) and tags; the file's metadata and chapters.
  void copyStreamsAndTags(const EnhanceOptions& options) {
    const AVFormatContext& input = *source->container();
    const AVStream& video = *input.streams[source->videoStream()];
    if (options.storedTurnApplied) {
      // The pixels were turned as the matrix asked: the output is upright.
      copySideData(video, *videoOut, AV_PKT_DATA_DISPLAYMATRIX);
      auto* matrix = reinterpret_cast<int32_t*>(
          av_stream_new_side_data(videoOut, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
      if (matrix == nullptr) throw std::bad_alloc();
      av_display_rotation_set(matrix, 0);
    } else {
      copySideData(video, *videoOut);
    }
    av_dict_copy(&videoOut->metadata, video.metadata, 0);
    av_dict_set(&videoOut->metadata, "encoder", nullptr, 0);
    av_dict_set(&videoOut->metadata, "DURATION", nullptr, 0);
    videoOut->disposition = video.disposition;
    av_dict_copy(&container->metadata, input.metadata, 0);
    av_dict_set(&container->metadata, "encoder", nullptr, 0);
    streamMap.assign(input.nb_streams, -1);
    for (unsigned i = 0; i < input.nb_streams; ++i) {
      const AVStream& from = *input.streams[i];
      if (static_cast<int>(i) == source->videoStream()) continue;
      const AVCodecDescriptor* descriptor = avcodec_descriptor_get(from.codecpar->codec_id);
      const std::string what = std::string(av_get_media_type_string(from.codecpar->codec_type)
                                               ? av_get_media_type_string(from.codecpar->codec_type)
                                               : "data") +
                               " stream " + std::to_string(i) + " (" +
                               (descriptor ? descriptor->name : "unknown codec") + ")";
      if (from.codecpar->codec_id == AV_CODEC_ID_NONE ||
          avformat_query_codec(container->oformat, from.codecpar->codec_id,
                               FF_COMPLIANCE_NORMAL) == 0) {
        notify(options, output.name() + ": " + what + " cannot be stored in this container; "
                                                      "left out");
        continue;
      }
      AVStream* to = avformat_new_stream(container, nullptr);
      if (to == nullptr || avcodec_parameters_copy(to->codecpar, from.codecpar) < 0) {
        throw std::bad_alloc();
      }
      to->codecpar->codec_tag = 0;  // the new container chooses its own tag
      to->time_base = from.time_base;
      to->disposition = from.disposition;
      av_dict_copy(&to->metadata, from.metadata, 0);
      av_dict_set(&to->metadata, "DURATION", nullptr, 0);
      copySideData(from, *to);
      streamMap[i] = to->index;
    }
    // Chapters mark times of the whole clip, so a part of it goes without them.
    if (cutStart || cutEnd) return;
    for (unsigned i = 0; i < input.nb_chapters; ++i) {
      const AVChapter& from = *input.chapters[i];
      auto* to = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
      if (to == nullptr) throw std::bad_alloc();
      to->id = from.id;
      to->time_base = from.time_base;
      to->start = from.start;
      to->end = from.end;
      av_dict_copy(&to->metadata, from.metadata, 0);
      // The container frees its chapters with itself.
      av_dynarray_add(&container->chapters, reinterpret_cast<int*>(&container->nb_chapters), to);
      if (container->chapters == nullptr) throw std::bad_alloc();
    }
  }

  void toPlanar(const Nv21Frame& nv21) {
    for (uint32_t y = 0; y < nv21.height; ++y) {
      std::memcpy(frame->data[0] + int64_t{y} * frame->linesize[0],
                  nv21.luma() + uint64_t{y} * nv21.width, nv21.width);
    }
    const uint32_t pairs = nv21.chromaStride() / 2;
    for (uint32_t y = 0; y < nv21.chromaRows(); ++y) {
      const uint8_t* vu = nv21.chroma() + uint64_t{y} * nv21.chromaStride();
      uint8_t* u = frame->data[1] + int64_t{y} * frame->linesize[1];
      uint8_t* v = frame->data[2] + int64_t{y} * frame->linesize[2];
      for (uint32_t x = 0; x < pairs; ++x) {
        v[x] = vu[2 * x];
        u[x] = vu[2 * x + 1];
      }
    }
  }

  void encode(const AVFrame* input) {
    int status = avcodec_send_frame(encoder, input);
    if (status < 0) throw ToolError(output.name(), "the encoder failed: " + avErrorText(status));
    while ((status = avcodec_receive_packet(encoder, packet)) == 0) {
      packet->stream_index = videoOut->index;
      av_packet_rescale_ts(packet, encoder->time_base, videoOut->time_base);
      mux(packet);
    }
    if (status != AVERROR(EAGAIN) && status != AVERROR_EOF) {
      throw ToolError(output.name(), "the encoder failed: " + avErrorText(status));
    }
  }

  void mux(AVPacket* out) {
    const int status = av_interleaved_write_frame(container, out);
    io.rethrow();
    if (status < 0) {
      throw ToolError(output.name(), "cannot write the video file: " + avErrorText(status));
    }
  }

  // The copied packets that start before `until` (in the video's time base), shifted like the
  // video; with --start, those before the first enhanced frame are dropped.
  void writeCopies(int64_t until) {
    std::deque<AVPacket*> ready;
    {
      std::lock_guard<std::mutex> lock(copiesMutex);
      ready.swap(copies);
    }
    std::deque<AVPacket*> later;
    const AVFormatContext& input = *source->container();
    for (AVPacket* copy : ready) {
      const AVStream& from = *input.streams[copy->stream_index];
      const int target = streamMap[copy->stream_index];
      const int64_t time = copy->pts != AV_NOPTS_VALUE ? copy->pts : copy->dts;
      const bool timed = time != AV_NOPTS_VALUE;
      if (target < 0 || (timed && cutStart && av_compare_ts(time, from.time_base, shift, timeBase) < 0)) {
        av_packet_free(&copy);
        continue;
      }
      if (timed && until != INT64_MAX && av_compare_ts(time, from.time_base, until, timeBase) >= 0) {
        later.push_back(copy);
        continue;
      }
      const int64_t offset = av_rescale_q(shift, timeBase, from.time_base);
      if (copy->pts != AV_NOPTS_VALUE) copy->pts -= offset;
      if (copy->dts != AV_NOPTS_VALUE) copy->dts -= offset;
      copy->stream_index = target;
      copy->pos = -1;
      av_packet_rescale_ts(copy, from.time_base, container->streams[target]->time_base);
      const int status = av_interleaved_write_frame(container, copy);
      av_packet_free(&copy);
      io.rethrow();
      if (status < 0) {
        for (AVPacket* rest : later) av_packet_free(&rest);
        throw ToolError(output.name(), "cannot write the video file: " + avErrorText(status));
      }
    }
    std::lock_guard<std::mutex> lock(copiesMutex);
    copies.insert(copies.begin(), later.begin(), later.end());
  }

  OutputFile& output;
  OutputFileIo io;
  VideoReader* source;
  const bool cutStart;
  const bool cutEnd;
  AVFormatContext* container = nullptr;
  AVCodecContext* encoder = nullptr;
  AVStream* videoOut = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  AVRational timeBase{1, 30};
  std::vector<int> streamMap;
  std::mutex copiesMutex;
  std::deque<AVPacket*> copies;  // from the reader's thread, in the order read
  bool started = false;
  int64_t shift = 0;    // subtracted from every timestamp: the first frame's, with --start
  int64_t endTime = 0;  // the end of the last frame written
};

}  // namespace

std::unique_ptr<FrameWriter> openVideoWriter(OutputFile& output, Format format,
                                             FrameReader& reader, const EnhanceOptions& options) {
  return std::make_unique<LibavVideoWriter>(output, format, reader, options);
}

}  // namespace lumivex_tool
