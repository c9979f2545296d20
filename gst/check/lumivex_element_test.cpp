// The lumivex element in a GstHarness: its bytes against the C++ front ends on the same
// frames, for every format, sizes on and off multiples of 8, both whole-frame settings,
// packed and padded planes (GstVideoMeta), in place and into another buffer; pass-through,
// refused caps, renegotiation, flushes, and buffers that do not fit their caps.
#include "lumivex_element.h"

#include <sstream>

#include "element_frames.h"

// After the standard headers: gstcheck.h defines macros (fail) that their names would meet.
#include <gst/check/gstcheck.h>
#include <gst/check/gstharness.h>

using namespace element_test;

namespace {

struct Size {
  uint32_t width, height;
};

// The caps go out at once, so a bus for the element's messages is set before them.
GstHarness* newHarness(Format format, Size size, bool wholeFrame = true, GstBus* bus = nullptr) {
  // The factory name resolves only once elementSuite has registered the plugin, so no harness can
  // be made before that.
  GstHarness* harness = gst_harness_new("lumivex");
  if (bus) gst_element_set_bus(harness->element, bus);
  // Set ahead of the caps, so the choice is in place when the size is negotiated, just as
  // Reference takes it in its constructor.
  g_object_set(harness->element, "whole-frame", gboolean(wholeFrame), nullptr);
  gst_harness_set_src_caps_str(harness, capsOf(format, size.width, size.height).c_str());
  return harness;
}

// Pushes the frame and returns what came out; `keepInput` holds a reference of the input, so
// the element must write into another buffer (and the input is checked to be untouched).
Frame pushFrame(GstHarness* harness, const Frame& frame, Format format, Padding padding,
                bool keepInput) {
  GstBuffer* buffer = bufferOf(frame, format, padding);
  // The same fixed times go on each frame. When the output is another buffer they hold only if the
  // element carries them over from the input.
  GST_BUFFER_PTS(buffer) = 40 * GST_MSECOND;
  GST_BUFFER_DURATION(buffer) = 33 * GST_MSECOND;
  // gst_harness_push takes over one reference. The extra one brings the count to two, which makes
  // the buffer not writable for the element and keeps it alive for the checks below.
  if (keepInput) gst_buffer_ref(buffer);
  fail_unless_equals_int(gst_harness_push(harness, buffer), GST_FLOW_OK);
  GstBuffer* out = gst_harness_pull(harness);
  fail_unless(out != nullptr);
  fail_unless_equals_uint64(GST_BUFFER_PTS(out), 40 * GST_MSECOND);
  fail_unless_equals_uint64(GST_BUFFER_DURATION(out), 33 * GST_MSECOND);
  // Without the extra reference the buffer was given away by the push, so it may be looked at only
  // in this branch.
  if (keepInput) {
    fail_unless(out != buffer, "a buffer someone else holds was written in place");
    const Frame input = frameOf(buffer, format, frame.width, frame.height);
    fail_unless(firstDifference(frame, input).empty(), "the held input buffer was changed");
    gst_buffer_unref(buffer);
  }
  // Copied out before the unref. frameOf takes just the visible bytes, so the 0xA5 filling between
  // rows and planes plays no part in the comparison.
  Frame result = frameOf(out, format, frame.width, frame.height);
  gst_buffer_unref(out);
  return result;
}

// Compares whole packed frames, which for RGBA and RGBx includes the fourth byte of each pixel.
// The texts are passed as arguments, not as the format, so a percent sign in them does no harm.
void expectSame(const Frame& expected, const Frame& actual, const std::string& what) {
  const std::string difference = firstDifference(expected, actual);
  fail_unless(difference.empty(), "%s: %s", what.c_str(), difference.c_str());
}

const Format kFormats[] = {Format::Nv21, Format::Nv12, Format::I420, Format::Rgba, Format::Rgbx};

}  // namespace

// Three frames of a sequence per case, so the smoothed brightness carries over as in the
// front end.
GST_START_TEST(bytesEqualTheFrontEnds) {
  // 96x80 needs no extension. 163x97 is odd both ways: with whole-frame on, the reference works on
  // 168x104 and crops back, and its chroma is 82x49 pairs. 200x74 grows in height alone, to 80.
  const Size sizes[] = {{96, 80}, {163, 97}, {200, 74}};
  // {0, 0} gives GStreamer's default layout and no meta, so a luma row of 163 takes 164 bytes.
  // {13, 0} adds a meta with a luma stride of 163 + 13 = 176. {6, 64} also puts 64 bytes before
  // each plane, so even the first one starts at offset 64.
  const Padding paddings[] = {{0, 0}, {13, 0}, {6, 64}};
  for (Format format : kFormats) {
    for (Size size : sizes) {
      for (bool wholeFrame : {true, false}) {
        for (Padding padding : paddings) {
          for (bool keepInput : {false, true}) {
            std::ostringstream name;
            name << formatName(format) << " " << size.width << "x" << size.height
                 << (wholeFrame ? " whole frame" : " library region") << ", row padding "
                 << padding.rowExtra << ", plane gap " << padding.planeGap
                 << (keepInput ? ", into another buffer" : ", in place");
            // Element and reference both carry brightness from frame to frame, so each case starts
            // a new pair. Reusing one of them would compare streams with different pasts.
            GstHarness* harness = newHarness(format, size, wholeFrame);
            Reference reference(size.width, size.height, isRgb(format), wholeFrame);
            for (int i = 0; i < 3; ++i) {
              // The level climbs 0, 30, 60, so a front end that lost its state between frames
              // would have a changing brightness to show it.
              const Frame frame = hazyFrame(size.width, size.height, isRgb(format), i, 30 * i);
              Frame expected = reference.run(frame);
              const Frame actual = pushFrame(harness, frame, format, padding, keepInput);
              expectSame(expected, actual, name.str() + ", frame " + std::to_string(i));
            }
            gst_harness_teardown(harness);
          }
        }
      }
    }
  }
}
GST_END_TEST;

// The thread count changes who works on a frame, never its bytes; changed while playing too.
GST_START_TEST(everyThreadCountGivesTheSameBytes) {
  // One packed YUV and one RGB format, which take the two different front ends in Reference (the
  // wrapper and the app API).
  for (Format format : {Format::Nv21, Format::Rgba}) {
    GstHarness* harness = newHarness(format, {640, 480});
    Reference reference(640, 480, isRgb(format), true);
    // 0 leaves the choice to the library. The reference keeps its default thread count throughout,
    // and one harness serves all four frames, so the smoothing must also survive each change of
    // count.
    const guint counts[] = {1, 0, 3, 2};
    for (int i = 0; i < 4; ++i) {
      g_object_set(harness->element, "threads", counts[i], nullptr);
      const Frame frame = hazyFrame(640, 480, isRgb(format), 11 + i, 25 * i);
      // Odd steps hold the input: the frames with 0 and 2 threads go to another buffer, those with
      // 1 and 3 may be done in place.
      expectSame(reference.run(frame), pushFrame(harness, frame, format, {}, i % 2 == 1),
                 std::string(formatName(format)) + " with threads " + std::to_string(counts[i]));
    }
    gst_harness_teardown(harness);
  }
}
GST_END_TEST;

GST_START_TEST(strengthZeroPassesBuffersThrough) {
  for (Format format : kFormats) {
    GstHarness* harness = newHarness(format, {120, 96});
    // g_object_set takes its values through varargs, so this has to be a double; a plain 0 would
    // be passed as an int and misread.
    g_object_set(harness->element, "strength", 0.0, nullptr);
    const Frame frame = hazyFrame(120, 96, isRgb(format), 3, 0);
    GstBuffer* buffer = bufferOf(frame, format, {});
    // Keeps the buffer alive after the push, so the equal address below means the same object and
    // not a new one at a reused address. It also makes two references to drop at the end: the
    // pulled one and this one.
    gst_buffer_ref(buffer);
    fail_unless_equals_int(gst_harness_push(harness, buffer), GST_FLOW_OK);
    GstBuffer* out = gst_harness_pull(harness);
    fail_unless(out == buffer, "%s: not the same buffer", formatName(format));
    expectSame(frame, frameOf(out, format, 120, 96), formatName(format));
    gst_buffer_unref(out);
    gst_buffer_unref(buffer);
    gst_harness_teardown(harness);
  }
}
GST_END_TEST;

// In between, the front end's own strength, changed between frames as a controller would
// change it while playing.
GST_START_TEST(strengthIsTheFrontEndsStrength) {
  for (Format format : {Format::I420, Format::Rgba}) {
    for (bool keepInput : {false, true}) {
      // An odd size, so strength is tested together with the extension to 168x104 and the crop.
      GstHarness* harness = newHarness(format, {163, 97});
      Reference reference(163, 97, isRgb(format), true);
      const double strengths[] = {0.25, 1.0, 0.6};
      for (int i = 0; i < 3; ++i) {
        g_object_set(harness->element, "strength", strengths[i], nullptr);
        // The reference takes a float. 0.25 and 1.0 are exact in it but 0.6 is not, so the value
        // is rounded to float here before the bytes are compared.
        reference.setStrength(float(strengths[i]));
        const Frame frame = hazyFrame(163, 97, isRgb(format), 7 + i, 20 * i);
        // Five extra bytes per row make the RGBA stride 4 * 163 + 5 = 657, which is not a whole
        // number of pixels.
        expectSame(reference.run(frame), pushFrame(harness, frame, format, {5, 0}, keepInput),
                   std::string(formatName(format)) + " at " + std::to_string(strengths[i]));
      }
      gst_harness_teardown(harness);
    }
  }
}
GST_END_TEST;

GST_START_TEST(formatsItCannotTakeAreRefusedAtNegotiation) {
  // The first two are refused for their format. The third has a format the element takes, so only
  // its width can be the reason.
  const char* refused[] = {
      "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1",
      "video/x-raw,format=BGRA,width=320,height=240,framerate=30/1",
      "video/x-raw,format=NV21,width=16400,height=240,framerate=30/1",
  };
  for (const char* caps : refused) {
    GstElement* element = gst_element_factory_make("lumivex", nullptr);
    GstPad* sink = gst_element_get_static_pad(element, "sink");
    GstCaps* parsed = gst_caps_from_string(caps);
    // Asks the pad directly, with no state change and no data flow.
    fail_if(gst_pad_query_accept_caps(sink, parsed), "accepted %s", caps);
    gst_caps_unref(parsed);
    gst_object_unref(sink);
    gst_object_unref(element);
  }
  // The same refusal seen from a running stream: the caps event fails, and the buffer that follows
  // must report it.
  GstHarness* harness = gst_harness_new("lumivex");
  gst_harness_set_src_caps_str(harness, refused[0]);
  // 320 * 240 * 2 bytes is exactly one YUY2 frame, so the size gives no other reason to fail. The
  // result must be "not negotiated" rather than a general error.
  fail_unless_equals_int(
      gst_harness_push(harness, gst_buffer_new_allocate(nullptr, 320 * 240 * 2, nullptr)),
      GST_FLOW_NOT_NEGOTIATED);
  gst_harness_teardown(harness);
}
GST_END_TEST;

// A new size mid-stream gets a new front end: its first frame is a new object's first frame.
GST_START_TEST(newCapsMidStreamRebuildTheFrontEnd) {
  for (Format format : {Format::Nv21, Format::I420, Format::Rgba}) {
    GstHarness* harness = newHarness(format, {128, 96});
    Reference first(128, 96, isRgb(format), true);
    for (int i = 0; i < 2; ++i) {
      const Frame frame = hazyFrame(128, 96, isRgb(format), i, 40 * i);
      expectSame(first.run(frame), pushFrame(harness, frame, format, {}, false), "before");
    }
    // Same element, no flush and no state change between the sizes. 171x90 is off the multiples of
    // 8, so the reference goes from 128x96 without extension to 176x96 with it.
    gst_harness_set_src_caps_str(harness, capsOf(format, 171, 90).c_str());
    Reference second(171, 90, isRgb(format), true);
    for (int i = 0; i < 2; ++i) {
      const Frame frame = hazyFrame(171, 90, isRgb(format), 5 + i, 10 * i);
      // The padding changes along with the size: the frames before had the default layout, these
      // have a meta with a luma stride of 171 + 3 = 174 for the YUV formats.
      expectSame(second.run(frame), pushFrame(harness, frame, format, {3, 0}, false),
                 std::string(formatName(format)) + " after the new size");
    }
    gst_harness_teardown(harness);
  }
}
GST_END_TEST;

// After a flush the next frame gives a new element's bytes; without one it would not (the
// smoothed brightness of the bright frames before it carries over).
GST_START_TEST(flushRestartsTheSmoothing) {
  for (Format format : {Format::Nv12, Format::Rgbx}) {
    const Frame bright = hazyFrame(160, 120, isRgb(format), 1, 90);
    const Frame dark = hazyFrame(160, 120, isRgb(format), 2, -60);
    Reference fresh(160, 120, isRgb(format), true);
    const Frame firstOfNew = fresh.run(dark);
    Reference carried(160, 120, isRgb(format), true);
    carried.run(bright);
    carried.run(bright);
    // The control for this test. If a dark frame came out the same with and without bright ones
    // before it, the comparison after the flush would pass even when nothing was reset.
    fail_if(firstDifference(firstOfNew, carried.run(dark)).empty(),
            "the frames do not show the smoothing");

    GstHarness* harness = newHarness(format, {160, 120});
    pushFrame(harness, bright, format, {}, false);
    pushFrame(harness, bright, format, {}, false);
    fail_unless(gst_harness_push_event(harness, gst_event_new_flush_start()));
    // A flush stop also clears the segment stored on the pads, so a new segment has to be sent
    // before the next buffer.
    fail_unless(gst_harness_push_event(harness, gst_event_new_flush_stop(TRUE)));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    fail_unless(gst_harness_push_event(harness, gst_event_new_segment(&segment)));
    expectSame(firstOfNew, pushFrame(harness, dark, format, {}, false),
               std::string(formatName(format)) + " after the flush");
    gst_harness_teardown(harness);
  }
}
GST_END_TEST;

// The first message of `type` on the element's bus, or null.
static GstMessage* popMessage(GstBus* bus, GstMessageType type) {
  // Does not wait, which is enough because the push that causes a message has returned by then.
  // Messages of other types ahead of the match are discarded, and the caller owns the one
  // returned.
  return gst_bus_pop_filtered(bus, type);
}

// The expected bytes are the input's own, not a Reference's. Three frames are pushed before the
// bus is read, so a warning repeated per frame would leave more than one there.
GST_START_TEST(smallFramesPassThroughWithOneWarning) {
  GstBus* bus = gst_bus_new();
  GstHarness* harness = newHarness(Format::Nv21, {64, 200}, true, bus);
  for (int i = 0; i < 3; ++i) {
    const Frame frame = hazyFrame(64, 200, false, i, 0);
    expectSame(frame, pushFrame(harness, frame, Format::Nv21, {}, false), "64x200");
  }
  GstMessage* warning = popMessage(bus, GST_MESSAGE_WARNING);
  fail_unless(warning != nullptr, "no warning");
  GError* error = nullptr;
  gst_message_parse_warning(warning, &error, nullptr);
  fail_unless(g_strrstr(error->message, "64x200") != nullptr, "%s", error->message);
  g_error_free(error);
  gst_message_unref(warning);
  // The first pop took its message off the bus, so this one sees only what came after it.
  fail_unless(popMessage(bus, GST_MESSAGE_WARNING) == nullptr, "more than one warning");
  // The element holds its own reference to the bus. It is let go here, before the test drops its
  // own.
  gst_element_set_bus(harness->element, nullptr);
  gst_object_unref(bus);
  gst_harness_teardown(harness);
}
GST_END_TEST;

// A buffer that does not hold what its caps or its GstVideoMeta say is an error message on the
// bus and a flow error, never a read outside the buffer.
GST_START_TEST(buffersThatDoNotFitAreErrors) {
  // `make` is a plain function pointer, so the lambdas may capture nothing. It builds the buffer
  // when the case runs, because the push takes ownership. `says` is a piece of the error text that
  // tells which check refused the buffer.
  struct Case {
    const char* name;
    GstBuffer* (*make)();
    const char* says;
  };
  // All cases run under NV21 caps of 128x96, which need 128 * 96 = 12288 bytes of luma and 128 *
  // 48 = 6144 of chroma, 18432 together.
  const Case cases[] = {
      {"smaller than its caps", [] { return gst_buffer_new_allocate(nullptr, 1000, nullptr); },
       "does not hold"},
      {"a meta whose chroma runs past the end",
       [] {
         // Room for 40 chroma rows where 48 are needed: 17408 bytes, 1024 too few.
         GstBuffer* b = gst_buffer_new_allocate(nullptr, 128 * 96 + 128 * 40, nullptr);
         gsize offsets[] = {0, 128 * 96};
         gint strides[] = {128, 128};
         gst_buffer_add_video_meta_full(b, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_NV21, 128,
                                        96, 2, offsets, strides);
         return b;
       },
       "outside"},
      {"a meta whose luma stride is below the width",
       [] {
         // 24576 bytes are more than enough, so the luma stride of 100 for rows of 128 is the only
         // thing wrong.
         GstBuffer* b = gst_buffer_new_allocate(nullptr, 128 * 96 * 2, nullptr);
         gsize offsets[] = {0, 128 * 96};
         gint strides[] = {100, 128};
         gst_buffer_add_video_meta_full(b, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_NV21, 128,
                                        96, 2, offsets, strides);
         return b;
       },
       "stride"},
      {"a meta whose planes overlap",
       [] {
         GstBuffer* b = gst_buffer_new_allocate(nullptr, 128 * 96 * 2, nullptr);
         // Chroma starts at 6400, inside the luma that runs to 12288, and ends at 12544, well
         // within the 24576 bytes. The overlap is thus the only fault.
         gsize offsets[] = {0, 128 * 50};
         gint strides[] = {128, 128};
         gst_buffer_add_video_meta_full(b, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_NV21, 128,
                                        96, 2, offsets, strides);
         return b;
       },
       "overlap"},
  };
  for (const Case& c : cases) {
    GstBus* bus = gst_bus_new();
    GstHarness* harness = newHarness(Format::Nv21, {128, 96}, true, bus);
    // Tests the flow result and then the message, since a caller may see either one: upstream gets
    // the result, the application reads the bus.
    fail_unless_equals_int(gst_harness_push(harness, c.make()), GST_FLOW_ERROR);
    GstMessage* message = popMessage(bus, GST_MESSAGE_ERROR);
    fail_unless(message != nullptr, "%s: no error message", c.name);
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    fail_unless(g_strrstr(error->message, c.says) != nullptr, "%s: %s", c.name, error->message);
    g_error_free(error);
    gst_message_unref(message);
    gst_element_set_bus(harness->element, nullptr);
    gst_object_unref(bus);
    gst_harness_teardown(harness);
  }
}
GST_END_TEST;

static Suite* elementSuite() {
  // Registered once, before any test runs, because every harness and factory call looks the
  // element up by name.
  gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "lumivex",
                             "lumivex element under test", gst_lumivex_register, "test",
                             "Proprietary", "lumivex", "lumivex", "lumivex");
  Suite* suite = suite_create("lumivex");
  TCase* cases = tcase_create("element");
  // Seconds for each test, not for the whole case. bytesEqualTheFrontEnds alone runs 5 * 3 * 2 * 3
  // * 2 = 180 combinations of three frames.
  tcase_set_timeout(cases, 300);
  suite_add_tcase(suite, cases);
  tcase_add_test(cases, bytesEqualTheFrontEnds);
  tcase_add_test(cases, everyThreadCountGivesTheSameBytes);
  tcase_add_test(cases, strengthZeroPassesBuffersThrough);
  tcase_add_test(cases, strengthIsTheFrontEndsStrength);
  tcase_add_test(cases, formatsItCannotTakeAreRefusedAtNegotiation);
  tcase_add_test(cases, newCapsMidStreamRebuildTheFrontEnd);
  tcase_add_test(cases, flushRestartsTheSmoothing);
  tcase_add_test(cases, smallFramesPassThroughWithOneWarning);
  tcase_add_test(cases, buffersThatDoNotFitAreErrors);
  return suite;
}

int main(int argc, char** argv) {
  // Initialises GStreamer too, so it has to come before elementSuite registers the plugin.
  gst_check_init(&argc, &argv);
  return gst_check_run_suite(elementSuite(), "lumivex", __FILE__);
}
