// The docstrings of the lumivex Python module (help(lumivex.enhance) shows them); the same
// facts in type form are in lumivex.pyi.
#pragma once

namespace lumivex_python {
namespace docs {

// The literals here are raw, so line breaks and indentation reach help() exactly as typed. The
// first closing parenthesis directly followed by a double quote ends a text, so that pair cannot
// be used inside one.
constexpr char kModule[] = R"(Haze removal and local contrast for camera frames and photos.

enhance() takes a photo as a uint8 numpy array (H, W, 3) or (H, W, 4), in RGB order or, with
order="bgr", as OpenCV loads it, and returns the enhanced photo: the same bytes as
`lumivex enhance in.png out.png`. Nv21Enhancer and RgbaEnhancer enhance the frames of one
sequence, smoothing brightness from frame to frame. nv21_to_rgba, rgba_to_nv21 and
resize_nv21 are the library's image utilities.

The library works with the GIL released: threads, each with its own arrays and objects, run
at once. Every argument is checked first; a wrong one raises TypeError (not a uint8 array) or
ValueError (shape, size, layout, overlap), and no output is written.)";

constexpr char kVersion[] = R"(version() -> str

The library's version text, for example "veld-2.6.1.rc1-45-gf1f9842".)";

// A 100 x 75 photo shows the two modes. With whole_frame it is extended to 104 x 80, repeating the
// last column 4 times and the last row 5 times, and cropped back. Without it only the top-left 96
// x 72 is enhanced, and 4 columns and 3 rows keep the input's bytes.
constexpr char kEnhance[] = R"(Enhance a photo and return a new array of its shape.

image: uint8 array (H, W, 3) or (H, W, 4), any strides (slices, reversed or transposed views
    are read as they are). A fourth channel is alpha and is copied through unchanged.
strength: 0 to 1: how far each sample goes from the input (0, the input itself) toward the
    enhanced photo (1), the library's own blend, as the tool's --strength.
whole_frame: True (default) extends the photo to multiples of 8 by repeating its last column
    and row, enhances that and crops it back, so every pixel is enhanced. False enhances only
    the library's region, the largest top-left one whose sides are multiples of 8, and
    returns the rest unchanged.
order: "rgb" (default) or "bgr" for arrays as OpenCV loads them (BGR, BGRA). Only the
    colour conversion reads the channels in that order; the result has the input's order.

A photo below 72 pixels on a side is returned unchanged, with a UserWarning. Sides above
16384 raise ValueError. The bytes equal those of `lumivex enhance in.png out.png` (with
--strength, --library-region for whole_frame=False) for the same picture.)";

// The smoothed level is the reason for one object per stream: feeding two streams through one
// object would mix the brightness of one into the other.
constexpr char kNv21Enhancer[] = R"(Enhances the NV21 frames of one sequence of one size.

Frames carry over a smoothed brightness level, so use one object per stream, and close() it
(or use `with`) when the stream ends. Only the largest top-left region whose sides are
multiples of 8 is enhanced; frames below 72 x 72 pass through unchanged. One object is used
by one thread at a time: a call while another thread's call on the same object runs raises
RuntimeError. Separate objects run at once on separate threads.)";

constexpr char kNv21Init[] = R"(Nv21Enhancer(width, height)

width, height: the frame size in pixels, 0 to 16384. Builds the engine, with every buffer it
needs.)";

// For a 1366 x 768 frame, y is (768, 1366) and vu is (384, 683, 2), and the region is 1360 x 768
// at the top left. The 6 columns to its right are what a given output keeps and a new output takes
// from the input.
constexpr char kNv21Process[] = R"(Enhance one frame; return Nv21Result(y, vu, region).

y: uint8 array (height, width), the luma plane.
vu: uint8 array (height // 2, width // 2, 2), the interleaved V, U pairs.
out_y, out_vu: optional writable uint8 arrays of the same shapes whose rows are contiguous
    (any row stride): written instead of new arrays. out_y may be y and out_vu may be vu (in
    place); any other overlap of two planes raises ValueError. Bytes of a given output outside
    the region are left as they were; a new output has the input's bytes there. With an
    output rotation (set_output_rotation) the outputs have the turned shapes and are written
    whole.
region: Region(x, y, width, height), the enhanced region, in output coordinates.
Inputs of any strides are accepted (copied first when their rows are not contiguous).)";

// NV21 has no alpha, so the way back has only 255 to write inside the region. This differs from
// enhance(), where unpackEnhanced copies the photo's own alpha.
constexpr char kRgbaEnhancer[] =
    R"(Enhances the RGBA frames (bytes R, G, B, A) of one sequence of one size.

As Nv21Enhancer: one object per stream, one thread at a time, close() or `with` at the end.
The region is converted to NV21, enhanced and converted back; its alpha becomes 255.)";

constexpr char kRgbaInit[] = R"(RgbaEnhancer(width, height)

width, height: the frame size in pixels, 0 to 16384.)";

// A separate out buffer that is reused keeps its old border from call to call, since an unturned
// call writes only the region. In place, the border is the input's already.
constexpr char kRgbaProcess[] = R"(Enhance one frame; return RgbaResult(rgba, region).

rgba: uint8 array (height, width, 4).
out: optional writable uint8 array of the same shape whose rows are contiguous: written
    instead of a new array. It may be rgba itself (in place); any other overlap raises
    ValueError. Bytes of a given out outside the region are left as they were; a new output
    has the input's bytes there. With an output rotation (set_output_rotation) out has the
    turned shape and is written whole.
region: Region(x, y, width, height), the enhanced region in output coordinates; its alpha is
    255.)";

// For example, an input sample of 100 with an enhanced value of 140 at strength 0.25 is ideally
// 110, so the output may be 109, 110 or 111.
constexpr char kSetStrength[] = R"(Set how far each output sample goes from the input toward the
enhanced frame, from the next frame on: 1 (the default) is the enhanced frame, 0 the input
itself; in between each sample is within 1 of in + strength * (enhanced - in). This is the
library's own blend, as enhance() and the tool use it. strength: 0 to 1, else ValueError.)";

// The count is a ceiling, and 0 is not the smallest setting: it admits the worker pool, while 1
// keeps the frame on the calling thread.
constexpr char kSetThreadCount[] = R"(Set the most threads one frame may use, the calling thread
included: 1 is the calling thread alone, 0 the library's choice (the caller and its worker
pool). The bytes are the same for every count. Defaults: 1 for Nv21Enhancer, 0 for
RgbaEnhancer. threads: 0 to 256, else ValueError.)";

// A 100 x 76 frame has a 96 x 72 region at (0, 0). Turned by 90 degrees the output is 76 wide and
// 100 high, the 4 border rows at the bottom become the 4 left columns, and the region is (4, 0,
// 72, 96). Mirroring after the turn moves it to (0, 0, 72, 96).
constexpr char kSetOutputRotation[] = R"(Set how the output is turned, from the next frame on: the
enhanced frame rotated clockwise by degrees (0, the default, 90, 180 or 270, else ValueError)
and then, if mirror, flipped left to right, in one pass. At 90 and 270 the outputs have the
input's height as their width (out_y (W, H), out_vu (W // 2, H // 2, 2); out (W, H, 4)) and
may not be the inputs; at 180 or mirrored they may. The whole output is written, the border
outside the enhanced region turned with it, and the region is given in output coordinates.)";

constexpr char kRestartTemporal[] = R"(Treat the next frame as the first: no smoothed brightness is
carried over (a new scene).)";

constexpr char kClose[] = R"(Release the engine and its buffers. Later calls of process raise
ValueError; closing again does nothing.)";

// With V = U = 128 the colour terms are zero and R = G = B = Y. H and W must be even because one
// V, U pair serves a 2 x 2 block: a (4, 6) luma plane goes with a (2, 3, 2) vu.
constexpr char kNv21ToRgba[] = R"(nv21_to_rgba(y, vu, *, out=None) -> array (H, W, 4)

BT.601 full range; both pixels of a pair and both rows of a row pair use the same V, U; alpha
255. y: uint8 (H, W) with H and W even; vu: uint8 (H // 2, W // 2, 2). out: optional
writable uint8 (H, W, 4) with contiguous rows, sharing no byte with y or vu.)";

// Colour in the other three pixels of a block reaches only their luma, so a round trip through
// nv21_to_rgba does not restore it. Unlike the enhancers' process, no output may be an input here.
constexpr char kRgbaToNv21[] =
    R"(rgba_to_nv21(rgba, *, out_y=None, out_vu=None) -> Nv21Planes(y, vu)

BT.601 full range; alpha is ignored and the V, U of each 2 x 2 block come from its top-left
pixel. rgba: uint8 (H, W, 4) with H and W even. out_y (H, W), out_vu (H // 2, W // 2, 2):
optional writable uint8 arrays with contiguous rows, sharing no byte with rgba or each other.)";

// Width alone picks the filter: 640 x 480 to 1280 x 240 is bilinear although the height shrinks,
// and an unchanged width uses area averaging.
constexpr char kResizeNv21[] =
    R"(resize_nv21(y, vu, width, height, *, out_y=None, out_vu=None) -> Nv21Planes(y, vu)

Resize an NV21 frame to width x height (0 to 16384 each): bilinear when width is larger than
the source's, area averaging otherwise; V and U are resized as pairs. y: uint8 (H, W);
vu: uint8 (H // 2, W // 2, 2). out_y (height, width), out_vu (height // 2, width // 2, 2):
optional writable uint8 arrays with contiguous rows, sharing no byte with an input or each
other.)";

// x and y are 0 while the output is not turned or mirrored; either can move the region away from
// the corner.
constexpr char kRegion[] = "Region(x, y, width, height): the region a frame call enhanced.";
constexpr char kNv21Result[] = "Nv21Result(y, vu, region): the output planes and the region.";
constexpr char kRgbaResult[] = "RgbaResult(rgba, region): the output frame and the region.";
constexpr char kNv21Planes[] = "Nv21Planes(y, vu): an NV21 frame's luma and V,U planes.";

}  // namespace docs
}  // namespace lumivex_python
