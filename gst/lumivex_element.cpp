/*
 * Wraps FrameRunner as a GStreamer video filter that changes a raw frame's pixels but neither its
 * size nor its format. Caps reach setInfo, which builds or keeps the runner. For each buffer,
 * beforeTransform then applies the properties and decides on pass-through, prepareOutputBuffer
 * picks in place or a separate buffer, and transformBuffer maps and checks the planes and calls
 * the runner. Property setters only store values under the object lock, and the streaming thread
 * copies them from there. Flushes and new segments restart the smoothing; stop and finalize free
 * the runner.
 */
#include "lumivex_element.h"

#include <gst/base/gstbasetransform.h>
#include <gst/video/gstvideofilter.h>
#include <gst/video/video.h>

#include <cstdint>
#include <memory>

#include "frame_runner.h"

GST_DEBUG_CATEGORY_STATIC(lumivexDebug);
#define GST_CAT_DEFAULT lumivexDebug

namespace {

using lumivex_gst::FramePlanes;
using lumivex_gst::FrameRunner;
using lumivex_gst::FrameShape;
using lumivex_gst::Layout;

constexpr double kDefaultStrength = 1.0;
constexpr gboolean kDefaultWholeFrame = TRUE;
constexpr guint kDefaultThreads = 0;
constexpr guint kMostThreads = 256;  // the front ends' largest thread count

enum { kPropStrength = 1, kPropWholeFrame, kPropThreads };

// Both pads alike; 16384 is the largest side the library takes.
const char kCaps[] =
    "video/x-raw, format = (string) { NV21, NV12, I420, RGBA, RGBx }, "
    "width = (int) [ 1, 16384 ], height = (int) [ 1, 16384 ], "
    "framerate = (fraction) [ 0, max ]";

}  // namespace

// GObject allocates and frees this struct without running C++ constructors or destructors, so
// gst_lumivex_init sets the fields and dropRunner has to free the runner. The parent must stay the
// first member, since GObject treats a pointer to the one as a pointer to the other.
struct GstLumivex {
  GstVideoFilter parent;
  // Properties, under the object lock.
  double strength;
  gboolean wholeFrame;
  guint threads;
  // The streaming thread's own.
  FrameRunner* runner;        // null before caps, or for a format this element cannot take
  gboolean framesSinceStart;  // a frame went through since the runner was built or restarted
};

struct GstLumivexClass {
  GstVideoFilterClass parent;
};

// Defines gst_lumivex_get_type and gst_lumivex_parent_class, and expects the static
// gst_lumivex_class_init and gst_lumivex_init further down.
G_DEFINE_TYPE(GstLumivex, gst_lumivex, GST_TYPE_VIDEO_FILTER)

namespace {

GstLumivex* self(gpointer object) { return reinterpret_cast<GstLumivex*>(object); }

bool layoutOf(GstVideoFormat format, Layout& layout) {
  switch (format) {
    case GST_VIDEO_FORMAT_NV21:
      layout = Layout::Nv21;
      return true;
    case GST_VIDEO_FORMAT_NV12:
      layout = Layout::Nv12;
      return true;
    case GST_VIDEO_FORMAT_I420:
      layout = Layout::I420;
      return true;
    case GST_VIDEO_FORMAT_RGBA:
    // RGBx shares RGBA's layout, so a switch between the two at the same size looks like no change
    // to setInfo and keeps the runner.
    case GST_VIDEO_FORMAT_RGBx:
      layout = Layout::Rgba;
      return true;
    default:
      return false;
  }
}

// Clearing the pointer lets stop and finalize both call this without a double delete.
void dropRunner(GstLumivex* element) {
  delete element->runner;
  element->runner = nullptr;
}

// Takes the shape by value because beforeTransform passes the old runner's own shape, and
// dropRunner deletes that runner before the new one is built. The old smoothed brightness goes
// with it, so framesSinceStart is cleared.
void buildRunner(GstLumivex* element, FrameShape shape, bool wholeFrame, uint32_t threads) {
  dropRunner(element);
  element->runner = new FrameRunner(shape, wholeFrame, threads);
  element->framesSinceStart = FALSE;
  GST_INFO_OBJECT(element, "front end for %ux%u, whole frame %d", shape.width, shape.height,
                  wholeFrame);
}

// Only stores the value, as the caller may be on another thread than the streaming one;
// beforeTransform picks it up with the next buffer.
void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* property) {
  GstLumivex* element = self(object);
  GST_OBJECT_LOCK(element);
  switch (id) {
    case kPropStrength:
      element->strength = g_value_get_double(value);
      break;
    case kPropWholeFrame:
      element->wholeFrame = g_value_get_boolean(value);
      break;
    case kPropThreads:
      element->threads = g_value_get_uint(value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
      break;
  }
  GST_OBJECT_UNLOCK(element);
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* property) {
  GstLumivex* element = self(object);
  GST_OBJECT_LOCK(element);
  switch (id) {
    case kPropStrength:
      g_value_set_double(value, element->strength);
      break;
    case kPropWholeFrame:
      g_value_set_boolean(value, element->wholeFrame);
      break;
    case kPropThreads:
      g_value_set_uint(value, element->threads);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
      break;
  }
  GST_OBJECT_UNLOCK(element);
}

void finalize(GObject* object) {
  dropRunner(self(object));
  G_OBJECT_CLASS(gst_lumivex_parent_class)->finalize(object);
}

// New caps: a new size or format gets a new front end; the same ones keep it (and its
// smoothed brightness).
gboolean setInfo(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in, GstCaps*, GstVideoInfo*) {
  GstLumivex* element = self(filter);
  Layout layout;
  if (!layoutOf(GST_VIDEO_INFO_FORMAT(in), layout)) {
    GST_ELEMENT_ERROR(element, CORE, NEGOTIATION,
                      ("lumivex takes NV21, NV12, I420, RGBA or RGBx video, not %s",
                       gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(in))),
                      (nullptr));
    return FALSE;
  }
  const FrameShape shape{layout, uint32_t(GST_VIDEO_INFO_WIDTH(in)),
                         uint32_t(GST_VIDEO_INFO_HEIGHT(in))};
  // Both values are copied under one lock; building the runner and posting messages happen outside
  // it.
  GST_OBJECT_LOCK(element);
  const bool wholeFrame = element->wholeFrame;
  const uint32_t threads = element->threads;
  GST_OBJECT_UNLOCK(element);
  const FrameRunner* old = element->runner;
  // The thread count is not compared, because beforeTransform can change it on a kept runner. The
  // whole-frame setting fixes the engine and buffer sizes at construction, so a change of it needs
  // a new runner.
  if (old && old->shape().layout == shape.layout && old->shape().width == shape.width &&
      old->shape().height == shape.height && old->wholeFrame() == wholeFrame) {
    return TRUE;
  }
  // A kept runner has returned above, so this warning is not repeated with each buffer. The runner
  // is still built, and beforeTransform turns on pass-through for it.
  if (!FrameRunner::enhances(shape.width, shape.height)) {
    GST_ELEMENT_WARNING(element, STREAM, FORMAT,
                        ("%ux%u frames are below the 72x72 the library enhances: they pass "
                         "through unchanged",
                         shape.width, shape.height),
                        (nullptr));
  }
  buildRunner(element, shape, wholeFrame, threads);
  return TRUE;
}

// Properties that take effect per buffer: the controlled strength, a changed whole-frame or
// thread count, and pass-through (strength 0, or frames too small to enhance).
void beforeTransform(GstBaseTransform* transform, GstBuffer* buffer) {
  GstLumivex* element = self(transform);
  const GstClockTime streamTime =
      gst_segment_to_stream_time(&transform->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
  // Must come before the lock: syncing sets a controlled property through setProperty, which takes
  // the same non-recursive lock. A buffer without a timestamp has no stream time, and the strength
  // then keeps its last value.
  if (GST_CLOCK_TIME_IS_VALID(streamTime)) gst_object_sync_values(GST_OBJECT(element), streamTime);
  GST_OBJECT_LOCK(element);
  const double strength = element->strength;
  const bool wholeFrame = element->wholeFrame;
  const uint32_t threads = element->threads;
  GST_OBJECT_UNLOCK(element);
  FrameRunner* runner = element->runner;
  // Whole frame decides the engine's size, so a change needs a new runner, built here without
  // waiting for new caps.
  if (runner && runner->wholeFrame() != wholeFrame) {
    buildRunner(element, runner->shape(), wholeFrame, threads);
  }
  runner = element->runner;
  if (runner && runner->threadCount() != threads) runner->setThreadCount(threads);
  // Sent for each buffer, since a rebuilt runner starts at 1 again; the runner itself drops a
  // repeated value.
  if (runner) runner->setStrength(static_cast<float>(strength));
  const bool passThrough = !runner || strength == 0.0 ||
                           !FrameRunner::enhances(runner->shape().width, runner->shape().height);
  // Settled before prepareOutputBuffer, which reads the flag, so a strength raised above 0 already
  // applies to this buffer.
  if (bool(gst_base_transform_is_passthrough(transform)) != passThrough) {
    gst_base_transform_set_passthrough(transform, passThrough);
  }
}

// In place when the buffer is ours to write; otherwise a buffer from downstream's pool.
GstFlowReturn prepareOutputBuffer(GstBaseTransform* transform, GstBuffer* input,
                                  GstBuffer** output) {
  // Both tests count: a buffer with a single owner can still share its memory with another buffer,
  // as a shallow copy does, and writing would change that one too. In pass-through the parent
  // hands on the input itself.
  if (!gst_base_transform_is_passthrough(transform) && gst_buffer_is_writable(input) &&
      gst_buffer_is_all_memory_writable(input)) {
    *output = input;
    return GST_FLOW_OK;
  }
  return GST_BASE_TRANSFORM_CLASS(gst_lumivex_parent_class)
      ->prepare_output_buffer(transform, input, output);
}

// The frame's planes, checked: a stride below its row or a plane outside the buffer's memory
// (a GstVideoMeta that does not fit the buffer) is refused before the library sees it.
bool planesOf(GstLumivex* element, GstVideoFrame& frame, const FrameShape& shape,
              FramePlanes& planes) {
  const uint32_t count = shape.planeCount();
  for (uint32_t p = 0; p < count; ++p) {
    const gint stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p);
    uint8_t* data = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
    const size_t rowBytes = shape.rowBytes(p);
    // The sign is tested first, because size_t(stride) would turn a negative stride into a huge
    // number that passes the second test.
    if (stride <= 0 || size_t(stride) < rowBytes) {
      GST_ELEMENT_ERROR(element, STREAM, FORMAT,
                        ("a buffer's plane %u has a stride of %d bytes, less than its rows "
                         "of %zu bytes",
                         p, stride, rowBytes),
                        (nullptr));
      return false;
    }
    // With a GstVideoMeta, gst_video_frame_map maps each plane on its own; without one, a single
    // mapping holds all the planes.
    const GstMapInfo& map = frame.meta ? frame.map[p] : frame.map[0];
    // The last row counts only its own bytes, as its padding may be absent: 100x100 NV12 with a
    // stride of 128 has 50 pair rows, ending at 128 * 49 + 100 = 6372. The caps allow no height
    // below 1, so rows - 1 cannot wrap.
    const size_t end = size_t(stride) * (shape.rows(p) - 1) + rowBytes;
    if (data < map.data || data + end > map.data + map.size) {
      GST_ELEMENT_ERROR(element, STREAM, FORMAT,
                        ("a buffer's plane %u (%zu bytes from offset %td) lies outside the "
                         "buffer's %zu bytes",
                         p, end, data - map.data, map.size),
                        (nullptr));
      return false;
    }
    planes.plane[p] = {data, size_t(stride)};
  }
  // If planes overlapped, writing one would change another. Each plane counts as one range from
  // its first byte to the end of its last row, so planes that take turns within the same rows are
  // refused as well.
  for (uint32_t a = 0; a < count; ++a) {
    for (uint32_t b = a + 1; b < count; ++b) {
      const uint8_t* aEnd =
          planes.plane[a].data + planes.plane[a].stride * (shape.rows(a) - 1) + shape.rowBytes(a);
      const uint8_t* bEnd =
          planes.plane[b].data + planes.plane[b].stride * (shape.rows(b) - 1) + shape.rowBytes(b);
      if (planes.plane[a].data < bEnd && planes.plane[b].data < aEnd) {
        GST_ELEMENT_ERROR(element, STREAM, FORMAT, ("a buffer's planes %u and %u overlap", a, b),
                          (nullptr));
        return false;
      }
    }
  }
  return true;
}

bool mapFrame(GstLumivex* element, GstVideoFrame& frame, GstBuffer* buffer, GstMapFlags flags) {
  // in_info serves the output buffer too, since the caps are the same on both pads.
  GstVideoInfo* info = &GST_VIDEO_FILTER(element)->in_info;
  if (gst_video_frame_map(&frame, info, buffer, flags)) return true;
  GST_ELEMENT_ERROR(
      element, STREAM, FORMAT,
      ("a buffer of %zu bytes does not hold the %dx%d %s frame its caps describe "
       "(%zu bytes)",
       gst_buffer_get_size(buffer), GST_VIDEO_INFO_WIDTH(info), GST_VIDEO_INFO_HEIGHT(info),
       gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(info)), GST_VIDEO_INFO_SIZE(info)),
      (nullptr));
  return false;
}

GstFlowReturn transformBuffer(GstBaseTransform* transform, GstBuffer* input, GstBuffer* output) {
  GstLumivex* element = self(transform);
  FrameRunner* runner = element->runner;
  if (!runner) return GST_FLOW_NOT_NEGOTIATED;
  const FrameShape& shape = runner->shape();
  const bool inPlace = input == output;
  GST_LOG_OBJECT(element, "%s", inPlace ? "in place" : "into another buffer");
  GstVideoFrame in, out;
  FramePlanes inPlanes, outPlanes;
  if (inPlace) {
    // No reference of the frame's own, so the buffer stays writable while mapped.
    const auto flags = GstMapFlags(GST_MAP_READWRITE | GST_VIDEO_FRAME_MAP_FLAG_NO_REF);
    if (!mapFrame(element, in, input, flags)) return GST_FLOW_ERROR;
    const bool ok = planesOf(element, in, shape, inPlanes);
    if (ok) runner->run(inPlanes, inPlanes, true);
    gst_video_frame_unmap(&in);
    element->framesSinceStart = TRUE;
    return ok ? GST_FLOW_OK : GST_FLOW_ERROR;
  }
  if (!mapFrame(element, in, input, GST_MAP_READ)) return GST_FLOW_ERROR;
  if (!mapFrame(element, out, output, GST_MAP_WRITE)) {
    gst_video_frame_unmap(&in);
    return GST_FLOW_ERROR;
  }
  // Both frames are checked before the runner writes anything, and a bad input skips the output's
  // check, so only one error is posted.
  const bool ok =
      planesOf(element, in, shape, inPlanes) && planesOf(element, out, shape, outPlanes);
  if (ok) runner->run(inPlanes, outPlanes, false);
  gst_video_frame_unmap(&out);
  gst_video_frame_unmap(&in);
  // Tells sinkEvent that there may be smoothing to restart; buffers in pass-through do not get
  // here and leave the flag alone.
  element->framesSinceStart = TRUE;
  return ok ? GST_FLOW_OK : GST_FLOW_ERROR;
}

// A flush (a flushing seek) or a new segment after frames starts the smoothed brightness
// afresh: the next frame gives a new element's bytes.
gboolean sinkEvent(GstBaseTransform* transform, GstEvent* event) {
  GstLumivex* element = self(transform);
  const GstEventType type = GST_EVENT_TYPE(event);
  // The first segment, before any frame, restarts nothing. After a flush, FLUSH_STOP clears the
  // flag, so the segment that follows does not restart a second time.
  if ((type == GST_EVENT_FLUSH_STOP || type == GST_EVENT_SEGMENT) && element->runner &&
      element->framesSinceStart) {
    element->runner->restart();
    element->framesSinceStart = FALSE;
  }
  // The parent still needs the event: it keeps the segment from which beforeTransform works out
  // the stream time.
  return GST_BASE_TRANSFORM_CLASS(gst_lumivex_parent_class)->sink_event(transform, event);
}

gboolean stop(GstBaseTransform* transform) {
  // After a new start, setInfo finds no runner and builds one when the caps arrive.
  dropRunner(self(transform));
  return TRUE;
}

}  // namespace

static void gst_lumivex_class_init(GstLumivexClass* klass) {
  GST_DEBUG_CATEGORY_INIT(lumivexDebug, "lumivex", 0, "lumivex enhancement element");
  GObjectClass* objectClass = G_OBJECT_CLASS(klass);
  GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
  GstBaseTransformClass* transformClass = GST_BASE_TRANSFORM_CLASS(klass);
  GstVideoFilterClass* filterClass = GST_VIDEO_FILTER_CLASS(klass);

  objectClass->set_property = setProperty;
  objectClass->get_property = getProperty;
  objectClass->finalize = finalize;
  const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      objectClass, kPropStrength,
      g_param_spec_double("strength", "Strength",
                          "How far each frame goes from the input (0) to the enhanced frame (1); "
                          "0 passes buffers through untouched",
                          0.0, 1.0, kDefaultStrength,
                          GParamFlags(flags | GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING)));
  g_object_class_install_property(
      objectClass, kPropWholeFrame,
      g_param_spec_boolean("whole-frame", "Whole frame",
                           "Enhance the whole picture (extended to multiples of 8 and cropped "
                           "back, as the lumivex tool does); false: only the library's region, "
                           "the largest top-left one whose sides are multiples of 8",
                           kDefaultWholeFrame, GParamFlags(flags | GST_PARAM_MUTABLE_PLAYING)));
  g_object_class_install_property(
      objectClass, kPropThreads,
      g_param_spec_uint(
          "threads", "Threads",
          "The most threads, the streaming thread included, that one frame may use: 1 is the "
          "streaming thread alone, 0 the library's choice (with its worker pool); the bytes are "
          "the same for every count",
          0, kMostThreads, kDefaultThreads, GParamFlags(flags | GST_PARAM_MUTABLE_PLAYING)));

  GstCaps* caps = gst_caps_from_string(kCaps);
  gst_element_class_add_pad_template(
      elementClass, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
  gst_element_class_add_pad_template(
      elementClass, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
  gst_caps_unref(caps);
  gst_element_class_set_static_metadata(
      elementClass, "lumivex haze removal", "Filter/Effect/Video",
      "Removes haze and restores local contrast in raw video frames", "lumivex");

  transformClass->transform = transformBuffer;
  // GstVideoFilter installs a transform_ip of its own; with null here, the base class calls
  // transform even when input and output are the same buffer.
  transformClass->transform_ip = nullptr;  // in place is chosen per buffer, in transformBuffer
  transformClass->transform_ip_on_passthrough = FALSE;
  transformClass->before_transform = beforeTransform;
  transformClass->prepare_output_buffer = prepareOutputBuffer;
  transformClass->sink_event = sinkEvent;
  transformClass->stop = stop;
  // Input and output caps are the same here, so TRUE would switch on pass-through at negotiation;
  // beforeTransform alone decides that.
  transformClass->passthrough_on_same_caps = FALSE;
  filterClass->set_info = setInfo;
  // transformBuffer replaces the parent's transform, which is what would call these frame hooks.
  filterClass->transform_frame = nullptr;
  filterClass->transform_frame_ip = nullptr;
}

static void gst_lumivex_init(GstLumivex* element) {
  element->strength = kDefaultStrength;
  element->wholeFrame = kDefaultWholeFrame;
  element->threads = kDefaultThreads;
  element->runner = nullptr;
  element->framesSinceStart = FALSE;
}

gboolean gst_lumivex_register(GstPlugin* plugin) {
  // GST_RANK_NONE keeps autoplugging from choosing the element, so a pipeline has to name it.
  return gst_element_register(plugin, "lumivex", GST_RANK_NONE, gst_lumivex_get_type());
}
