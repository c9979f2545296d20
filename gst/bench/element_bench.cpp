// The element's own time per 1920x1080 buffer inside a playing pipeline (from a buffer reaching
// its sink pad to the enhanced buffer leaving its source pad), beside the front end called
// directly in a loop on the same frame, in interleaved batches; each side's fastest buffer and
// median, their ratio, and the whole pipeline's frames per second.
//   videotestsrc ! video/x-raw,format=F,width=1920,height=1080 ! lumivex ! fakesink
// "same": a probe on the element's sink pad copies the first frame into each buffer just before
// it enters, as the direct loop copies it before each call: the same frame in the same cache
// state, so the ratio is the element's own cost. "testsrc": the buffers as videotestsrc leaves
// them (written just before, partly out of cache), the element's time in a real pipeline.
// "alternate": every other buffer of one pipeline goes to a front end called in place on the
// streaming thread (the direct columns) instead of to the element: both in the same thread
// and cache state, right after videotestsrc drew the frame.
// Both with one thread (the streaming thread, or the caller, alone) and with 0 (the library's
// choice: the worker pool too).
// Usage: gst_element_bench [ROUNDS [BUFFERS]]  (default 7 rounds of 40 buffers per format)
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "lumivex.h"
#include "lumivex_element.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kWidth = 1920, kHeight = 1080;

struct Timing {
  std::vector<double> elementMs;  // per buffer, inside the pipeline
  Clock::time_point entered;
  std::vector<uint8_t> firstFrame;  // the first input, packed planes, for the direct loop
  bool wanted = true;
  const std::vector<uint8_t>* refill = nullptr;  // copied into each buffer when set
  // "alternate": every other buffer goes to this front end in place on the streaming thread
  // (and is then dropped) instead of to the element.
  orvan::LumivexWrapper* alternate = nullptr;
  std::vector<uint8_t>* alternatePairs = nullptr;  // I420: the pairs the front end reads
  std::vector<double> alternateMs;
  uint64_t count = 0;
};

// The front end on the buffer's own planes, in place (I420: luma in place, chroma from the
// held pairs, so it moves the bytes the NV21 front end moves).
double runInPlace(orvan::LumivexWrapper& wrapper, GstBuffer* buffer, std::vector<uint8_t>* pairs) {
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_READWRITE);
  uint8_t* luma = map.data;
  uint8_t* chroma = pairs ? pairs->data() : map.data + size_t{kWidth} * kHeight;
  uint32_t x, y, w, h;
  const Clock::time_point start = Clock::now();
  wrapper.process(luma, chroma, kWidth, kWidth, luma, chroma, kWidth, kWidth, x, y, w, h);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  gst_buffer_unmap(buffer, &map);
  return ms;
}

GstPadProbeReturn onSink(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* timing = static_cast<Timing*>(data);
  if (timing->wanted) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    timing->firstFrame.resize(gst_buffer_get_size(buffer));
    gst_buffer_extract(buffer, 0, timing->firstFrame.data(), timing->firstFrame.size());
    timing->wanted = false;
  }
  if (timing->refill) {
    gst_buffer_fill(GST_PAD_PROBE_INFO_BUFFER(info), 0, timing->refill->data(),
                    timing->refill->size());
  }
  if (timing->alternate && timing->count++ % 2 == 0) {
    timing->alternateMs.push_back(
        runInPlace(*timing->alternate, GST_PAD_PROBE_INFO_BUFFER(info), timing->alternatePairs));
    return GST_PAD_PROBE_DROP;
  }
  timing->entered = Clock::now();
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onSource(GstPad*, GstPadProbeInfo*, gpointer data) {
  auto* timing = static_cast<Timing*>(data);
  timing->elementMs.push_back(
      std::chrono::duration<double, std::milli>(Clock::now() - timing->entered).count());
  return GST_PAD_PROBE_OK;
}

// One pipeline run of `buffers` buffers; returns its frames per second.
double runPipeline(const std::string& format, uint32_t threads, int buffers, Timing& timing) {
  const std::string description =
      "videotestsrc pattern=smpte num-buffers=" + std::to_string(buffers) +
      " ! video/x-raw,format=" + format + ",width=1920,height=1080,framerate=30/1" +
      " ! lumivex name=enhance threads=" + std::to_string(threads) + " ! fakesink sync=false";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (!pipeline) {
    std::fprintf(stderr, "%s\n", error->message);
    std::exit(1);
  }
  GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline), "enhance");
  GstPad* sink = gst_element_get_static_pad(element, "sink");
  GstPad* source = gst_element_get_static_pad(element, "src");
  gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, onSink, &timing, nullptr);
  gst_pad_add_probe(source, GST_PAD_PROBE_TYPE_BUFFER, onSource, &timing, nullptr);
  const Clock::time_point start = Clock::now();
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    std::fprintf(stderr, "pipeline error\n");
    std::exit(1);
  }
  gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(source);
  gst_object_unref(element);
  gst_object_unref(pipeline);
  return buffers / seconds;
}

// The NV21 front end on the same frame, its planes as GStreamer laid them out (NV12 as it is,
// I420's chroma as the NV21 pairs it holds), in place on a fresh copy each time.
std::vector<double> runDirect(const std::string& format, uint32_t threads,
                              const std::vector<uint8_t>& frame, int buffers) {
  const size_t luma = size_t{kWidth} * kHeight;
  std::vector<uint8_t> source = frame;
  if (format == "I420") {
    source.resize(luma + luma / 2);
    const uint8_t* u = frame.data() + luma;
    const uint8_t* v = u + luma / 4;
    for (size_t i = 0; i < luma / 4; ++i) {
      source[luma + 2 * i] = v[i];
      source[luma + 2 * i + 1] = u[i];
    }
  }
  orvan::LumivexWrapper wrapper(kWidth, kHeight);
  wrapper.init();
  wrapper.setThreadCount(threads);
  std::vector<uint8_t> work(source.size());
  std::vector<double> times;
  for (int i = 0; i < buffers; ++i) {
    std::memcpy(work.data(), source.data(), source.size());
    uint32_t x, y, w, h;
    const Clock::time_point start = Clock::now();
    wrapper.process(work.data(), work.data() + luma, kWidth, kWidth, work.data(),
                    work.data() + luma, kWidth, kWidth, x, y, w, h);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return times;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "lumivex", "lumivex element",
                             gst_lumivex_register, "bench", "Proprietary", "lumivex", "lumivex",
                             "lumivex");
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  const int buffers = argc > 2 ? std::atoi(argv[2]) : 40;
  std::printf("%-5s %-3s %-8s %12s %12s %12s %12s %7s %7s %9s\n", "fmt", "thr", "frames",
              "element min", "direct min", "element med", "direct med", "min x", "med x",
              "pipe fps");
  for (const uint32_t threads : {1u, 0u}) {
    for (const std::string format : {"NV21", "NV12", "I420"}) {
      std::vector<double> same, testsrc, direct, sameFps, testsrcFps, alternateElement,
          alternateDirect;
      Timing first;
      runPipeline(format, threads, 3, first);
      // The first buffers of a run pay for the engine's first frame and the pools.
      auto keep = [](std::vector<double>& into, const std::vector<double>& from) {
        into.insert(into.end(), from.begin() + std::min<size_t>(2, from.size()), from.end());
      };
      for (int round = 0; round < rounds; ++round) {
        Timing refilled;
        refilled.refill = &first.firstFrame;
        sameFps.push_back(runPipeline(format, threads, buffers, refilled));
        keep(same, refilled.elementMs);
        // On a thread of its own, as the pipeline's streaming thread is.
        std::vector<double> loop;
        std::thread caller([&] { loop = runDirect(format, threads, first.firstFrame, buffers); });
        caller.join();
        keep(direct, loop);
        Timing plain;
        testsrcFps.push_back(runPipeline(format, threads, buffers, plain));
        keep(testsrc, plain.elementMs);
        Timing alternated;
        orvan::LumivexWrapper wrapper(kWidth, kHeight);
        wrapper.init();
        wrapper.setThreadCount(threads);
        std::vector<uint8_t> pairs(first.firstFrame.begin() + size_t{kWidth} * kHeight,
                                   first.firstFrame.end());
        alternated.alternate = &wrapper;
        alternated.alternatePairs = format == "I420" ? &pairs : nullptr;
        runPipeline(format, threads, 2 * buffers, alternated);
        keep(alternateElement, alternated.elementMs);
        keep(alternateDirect, alternated.alternateMs);
      }
      const double directMin = *std::min_element(direct.begin(), direct.end());
      for (const auto& [name, element, fps] : {std::make_tuple("same", &same, &sameFps),
                                               std::make_tuple("testsrc", &testsrc, &testsrcFps)}) {
        const double elementMin = *std::min_element(element->begin(), element->end());
        std::printf("%-5s %-3u %-8s %9.3f ms %9.3f ms %9.3f ms %9.3f ms %7.3f %7.3f %9.1f\n",
                    format.c_str(), threads, name, elementMin, directMin, median(*element),
                    median(direct), elementMin / directMin, median(*element) / median(direct),
                    *std::max_element(fps->begin(), fps->end()));
      }
      const double inThreadMin = *std::min_element(alternateDirect.begin(), alternateDirect.end());
      const double elementMin = *std::min_element(alternateElement.begin(), alternateElement.end());
      std::printf("%-5s %-3u %-8s %9.3f ms %9.3f ms %9.3f ms %9.3f ms %7.3f %7.3f %9s\n",
                  format.c_str(), threads, "alternate", elementMin, inThreadMin,
                  median(alternateElement), median(alternateDirect), elementMin / inThreadMin,
                  median(alternateElement) / median(alternateDirect), "-");
    }
  }
  return 0;
}
