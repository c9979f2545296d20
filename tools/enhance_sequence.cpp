// Sequences: video files, YUV4MPEG2 and raw NV21 frames through one NV21 front end, each
// frame extended to multiples of 8 and cropped back when needed (unless --library-region),
// blended by --strength; reading, enhancing and writing overlap on three threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bounded_queue.h"
#include "enhance_steps.h"
#include "frame.h"
#include "lumivex.h"
#include "progress.h"
#include "sequence.h"
#include "tool_error.h"
#include "video.h"
#include "worker_thread.h"
#include "y4m.h"

namespace lumivex_tool {
namespace {

// The frames a run enhances, in input numbering, checked against what the input holds.
struct FrameRange {
  uint64_t start;    // first enhanced
  uint64_t last;     // one past the last enhanced (may lie beyond the input)
  uint64_t compare;  // the frame of the --compare image
  uint64_t total;    // frames to enhance when known in advance, else 0
};

// Every check that the frame count allows is made here, before any frame is read.
FrameRange chooseFrames(const EnhanceOptions& options, const FrameReader& reader,
                        const std::string& inputName) {
  FrameRange range{options.start, std::numeric_limits<uint64_t>::max(), options.start, 0};
  if (options.framesGiven) range.last = options.start + options.frames;
  if (options.compareFrameGiven) range.compare = options.compareFrame;
  const uint64_t available = reader.frameCount();
  if (available != 0 && range.start >= available) {
    throw ToolError("--start", std::to_string(range.start) + " is past the end of " + inputName +
                                   " (" + std::to_string(available) + " frames)");
  }
  if (range.compare < range.start || range.compare >= range.last) {
    throw ToolError("--compare-frame", std::to_string(range.compare) +
                                           " is not one of the frames processed (from " +
                                           std::to_string(range.start) + ")");
  }
  if (!options.compare.empty() && available != 0 && range.compare >= available) {
    throw ToolError("--compare-frame", std::to_string(range.compare) + " is past the end of " +
                                           inputName + " (" + std::to_string(available) +
                                           " frames)");
  }
  const uint64_t estimate = reader.frameEstimate();
  if (available != 0) {
    range.total = std::min(range.last, available) - range.start;
  } else if (estimate > range.start) {
    range.total = std::min(range.last, estimate) - range.start;
  } else if (options.framesGiven) {
    range.total = options.frames;
  }
  return range;
}

void skipFrames(FrameReader& reader, uint64_t count, const std::string& inputName) {
  Nv21Frame frame;
  FrameTags tags;
  for (uint64_t index = 0; index < count; ++index) {
    if (!reader.read(frame, tags)) {
      throw ToolError("--start", std::to_string(count) + " is past the end of " + inputName + " (" +
                                     std::to_string(index) + " whole frames)");
    }
  }
}

// Throws when a run wrote no frame (`index` is one past the last read) or never reached the
// --compare frame.
void checkFramesWritten(const FrameReader& reader, const FrameRange& range, uint64_t index,
                        bool compareMissed, const std::string& inputName) {
  if (index == range.start) {
    if (reader.truncated()) throw ToolError(inputName, reader.truncationNote());
    throw ToolError(inputName, range.start == 0 ? "holds no frames"
                                                : "has no frames from --start " +
                                                      std::to_string(range.start) + " on");
  }
  if (compareMissed) {
    throw ToolError("--compare-frame", std::to_string(range.compare) + " is past the end of " +
                                           inputName + " (" + std::to_string(index) +
                                           " whole frames)");
  }
}

std::unique_ptr<FrameReader> openSequence(InputStream& input, InputKind kind,
                                          const EnhanceOptions& options, std::string& header) {
  if (kind == InputKind::Y4m) return openY4mReader(input, header);
  if (kind == InputKind::Video) return openVideoReader(input, options);
  checkFrameSize(input.name(), options.width, options.height);
  return openRawReader(input, options.width, options.height);
}

std::unique_ptr<FrameWriter> openWriter(OutputFile& output, Format format, InputKind kind,
                                        const std::string& header, FrameReader& reader,
                                        const EnhanceOptions& options) {
  const bool transposed = options.rotation == 90 || options.rotation == 270;
  if (format == Format::Y4m) {
    const std::string kept = kind == InputKind::Y4m ? header : y4mHeaderFor(reader);
    return openY4mWriter(output, transposed ? swapY4mSize(kept) : kept);
  }
  if (format == Format::Nv21) return openRawWriter(output);
  if (isVideo(format)) return openVideoWriter(output, format, reader, options);
  return nullptr;  // one frame as an image, written at the end
}

// One frame through the front end, at the library's strength, turned by the library. Sides
// that are multiples of 8 go straight through; other sizes are extended to multiples of 8 and
// cropped back, or with --library-region only the library's region is enhanced and the border
// copied. Limited-range frames are stretched to full range for the library and compressed
// back.
class FrameEnhancer {
 public:
  FrameEnhancer(uint32_t width, uint32_t height, const EnhanceOptions& options, bool limited)
      : whole(width % 8 == 0 && height % 8 == 0),
        extend(!options.libraryRegion && !whole),
        limited(limited),
        rotation(options.rotation),
        mirror(options.mirror),
        wrapper(extend ? roundUpTo8(width) : width, extend ? roundUpTo8(height) : height) {
    wrapper.setStrength(static_cast<float>(options.strength));
    wrapper.setThreadCount(options.threads);
    wrapper.setOutputRotation(rotation, mirror);
    wrapper.init();
  }
  ~FrameEnhancer() { wrapper.release(); }
  FrameEnhancer(const FrameEnhancer&) = delete;
  FrameEnhancer& operator=(const FrameEnhancer&) = delete;

  void run(const Nv21Frame& frame, Nv21Frame& enhanced) {
    const Nv21Frame* source = &frame;
    if (limited) {
      expandLimitedRange(frame, full);
      source = &full;
    }
    const bool turned = rotation != 0 || mirror;
    if (!extend && !turned) {
      enhanced.resize(frame.width, frame.height);
      if (!whole) enhanced.bytes = source->bytes;  // the border passes through
      process(*source, enhanced);
    } else if (!extend) {
      resizeTurned(frame, enhanced);
      process(*source, enhanced);
      fillLastChroma(enhanced);
    } else {
      extendTo8(*source, paddedIn);
      resizeTurned(paddedIn, paddedOut);
      process(paddedIn, paddedOut);
      resizeTurned(frame, enhanced);
      const cv::Rect at = turnedRect(
          static_cast<int>(paddedIn.width), static_cast<int>(paddedIn.height),
          static_cast<int>(frame.width), static_cast<int>(frame.height), rotation, mirror);
      cropAt(paddedOut, static_cast<uint32_t>(at.x), static_cast<uint32_t>(at.y), enhanced);
    }
    if (limited) compressToLimitedRange(enhanced);
  }

  // Time spent in the library's process calls so far.
  std::chrono::steady_clock::duration libraryTime() const { return inLibrary; }

 private:
  void process(const Nv21Frame& in, Nv21Frame& out) {
    uint32_t x, y, regionWidth, regionHeight;
    const auto started = std::chrono::steady_clock::now();
    wrapper.process(in.luma(), in.chroma(), in.width, in.chromaStride(), out.luma(), out.chroma(),
                    out.width, out.chromaStride(), x, y, regionWidth, regionHeight);
    inLibrary += std::chrono::steady_clock::now() - started;
  }
  void resizeTurned(const Nv21Frame& frame, Nv21Frame& turned) const {
    const bool transposed = rotation == 90 || rotation == 270;
    turned.resize(transposed ? frame.height : frame.width, transposed ? frame.width : frame.height);
  }
  // The library turns the truncated chroma halves; an odd side's extra pair column or row of the
  // file layout repeats its neighbour.
  static void fillLastChroma(Nv21Frame& frame) {
    const uint32_t pairs = frame.width / 2, rows = frame.height / 2;
    if (pairs == 0 || rows == 0) return;
    for (uint32_t y = 0; y < frame.chromaRows(); ++y) {
      uint8_t* row = frame.chroma() + uint64_t{y} * frame.chromaStride();
      if (y >= rows) std::memcpy(row, row - frame.chromaStride(), frame.chromaStride());
      if (frame.width % 2 != 0) std::memcpy(row + 2 * pairs, row + 2 * pairs - 2, 2);
    }
  }
  const bool whole;
  const bool extend;
  const bool limited;
  const uint32_t rotation;
  const bool mirror;
  orvan::LumivexWrapper wrapper;
  Nv21Frame full, paddedIn, paddedOut;
  std::chrono::steady_clock::duration inLibrary{};
};

// A frame on its way through the pipeline: read into `input`, enhanced into `output`.
struct PipelineFrame {
  Nv21Frame input;
  Nv21Frame output;
  FrameTags tags;
};
using FramePointer = std::unique_ptr<PipelineFrame>;

// Reading (and decoding), enhancing and writing (and encoding) on three threads, joined by
// bounded queues over a fixed set of frames: the reader and the writer work on the frames
// before and after the one the library has. The first failure stops every side and is
// rethrown by run().
class SequencePipeline {
 public:
  SequencePipeline(FrameReader& reader, FrameWriter* writer, uint64_t count)
      : reader(reader), writer(writer), count(count) {
    for (size_t i = 0; i < kFrames; ++i) free.push(std::make_unique<PipelineFrame>());
  }
  ~SequencePipeline() { stop(); }

  // Calls `enhance` on the calling thread for each frame read, in order, then returns when the
  // writer has written them all.
  template <class Enhance>
  void run(Enhance&& enhance) {
    readerThread = startWorker([this] { guarded([this] { readFrames(); }); });
    writerThread = startWorker([this] { guarded([this] { writeFrames(); }); });
    guarded([&] {
      FramePointer frame;
      while (!failed && toEnhance.pop(frame)) {
        enhance(*frame);
        if (!toWrite.push(std::move(frame))) break;
      }
    });
    toWrite.close();
    stop();
    if (error) std::rethrow_exception(error);
  }

 private:
  // Three in flight, one waiting on each side.
  static constexpr size_t kFrames = 5;

  void readFrames() {
    for (uint64_t i = 0; i < count && !failed; ++i) {
      FramePointer frame;
      if (!free.pop(frame)) break;
      if (!reader.read(frame->input, frame->tags)) break;
      if (!toEnhance.push(std::move(frame))) break;
    }
    toEnhance.close();
  }

  void writeFrames() {
    FramePointer frame;
    while (!failed && toWrite.pop(frame)) {
      if (writer != nullptr) writer->write(frame->output, frame->tags);
      free.push(std::move(frame));
    }
  }

  template <class Work>
  void guarded(Work&& work) {
    try {
      work();
    } catch (...) {
      std::lock_guard<std::mutex> lock(errorMutex);
      if (!error) error = std::current_exception();
      failed = true;
      free.close();
      toEnhance.close();
      toWrite.close();
    }
  }

  void stop() {
    if (readerThread.joinable()) {
      if (failed) free.close();
      readerThread.join();
    }
    if (writerThread.joinable()) {
      toWrite.close();
      writerThread.join();
    }
  }

  FrameReader& reader;
  FrameWriter* writer;
  const uint64_t count;
  BoundedQueue<FramePointer> free{kFrames};
  BoundedQueue<FramePointer> toEnhance{2};
  BoundedQueue<FramePointer> toWrite{2};
  std::atomic<bool> failed{false};
  std::mutex errorMutex;
  std::exception_ptr error;
  std::thread readerThread, writerThread;
};

// "90 frames: 1.31 ms a frame, of which the library 1.20 ms (1.09x)": from the first frame
// read to the last one written.
void reportTimes(uint64_t frames, std::chrono::steady_clock::duration wall,
                 const FrameEnhancer& enhancer) {
  if (frames == 0) return;
  using Milliseconds = std::chrono::duration<double, std::milli>;
  const double perFrame = Milliseconds(wall).count() / static_cast<double>(frames);
  const double library = Milliseconds(enhancer.libraryTime()).count() / static_cast<double>(frames);
  char line[160];
  std::snprintf(line, sizeof line,
                "%llu frame%s: %.3f ms a frame, of which the library %.3f ms (%.2fx)",
                static_cast<unsigned long long>(frames), frames == 1 ? "" : "s", perFrame, library,
                library > 0 ? perFrame / library : 0.0);
  report(line);
}

}  // namespace

// Every frame goes through one NV21 front end, so its smoothed peak level carries from frame
// to frame as in a camera app.
int enhanceSequence(InputStream& input, InputKind kind, const EnhanceOptions& given,
                    Format format, const std::string& outputPath, bool showProgress) {
  std::string header;
  const std::unique_ptr<FrameReader> reader = openSequence(input, kind, given, header);
  // With --rotate or --mirror a video's own turn joins them: one turn by the library.
  const EnhanceOptions options = withStoredTurn(*reader, given, input.name());
  if (isImage(format) && options.frames != 1) {
    throw ToolError(displayName(outputPath, true),
                    "a sequence is written as .y4m, .nv21 or a video (.mp4, .mkv, .mov, .webm); "
                    "for one frame as an image "
                    "add --frames 1 (and --start N)");
  }
  const FrameRange range = chooseFrames(options, *reader, input.name());
  OutputFile output(outputPath);
  std::unique_ptr<OutputFile> compare;
  if (!options.compare.empty()) compare = std::make_unique<OutputFile>(options.compare);
  const std::unique_ptr<FrameWriter> writer =
      openWriter(output, format, kind, header, *reader, options);
  skipFrames(*reader, range.start, input.name());
  if (options.libraryRegion) {
    notify(options, borderNotice(input.name(), reader->width(), reader->height()));
  }

  ProgressBar progress(
      showProgress && !options.quiet && range.total != 1 && ProgressBar::stderrIsTerminal(),
      range.total, "frame");
  FrameEnhancer enhancer(reader->width(), reader->height(), options, reader->limitedRange());
  cv::Mat compareImage, image;
  uint64_t index = range.start;
  const auto started = std::chrono::steady_clock::now();
  SequencePipeline pipeline(*reader, writer.get(), range.last - range.start);
  pipeline.run([&](PipelineFrame& frame) {
    enhancer.run(frame.input, frame.output);
    if (isImage(format)) image = nv21ToRgb(frame.output);
    if (index == range.compare && !options.compare.empty()) {
      compareImage = sideBySide(turnImage(nv21ToRgb(frame.input), options.rotation, options.mirror),
                                nv21ToRgb(frame.output));
    }
    ++index;
    progress.update(index - range.start);
  });
  progress.finish();
  const uint64_t written = index - range.start;
  checkFramesWritten(*reader, range, index, !options.compare.empty() && compareImage.empty(),
                     input.name());
  if (writer) writer->finish();
  if (options.stats) reportTimes(written, std::chrono::steady_clock::now() - started, enhancer);
  if (isImage(format)) writeImage(output, image, format, options.quality);
  if (compare) writeImage(*compare, compareImage, formatFromPath(options.compare), options.quality);
  commitAll({&output, compare.get()});
  if (!reader->truncated()) return kExitSuccess;
  // Said even with --quiet: the output is shorter than the input claimed to be.
  report(input.name() + ": truncated input: " + reader->truncationNote() + "; wrote the " +
         std::to_string(written) + " complete frame" + (written == 1 ? "" : "s"));
  return kExitTruncated;
}

}  // namespace lumivex_tool
