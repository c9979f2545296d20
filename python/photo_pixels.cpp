/*
 * Packs a picture of any memory layout into the RGBA frame that is enhanced, and unpacks the
 * result into the picture's own channel order. packRgba runs before the enhancement and
 * unpackEnhanced after it, with the same source, because alpha is read from the source again. Rows
 * of contiguous pixels go through a row pass, in which an SSSE3 body does whole steps of 16 pixels
 * and the scalar function finishes the rest. Other layouts are walked pixel by pixel, and both
 * routes must give the same bytes.
 */
#include "photo_pixels.h"

#include <cstring>

#include "whole_frame.h"

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace lumivex_python {
namespace {

// Source channel c of pixel (x, y) in R, G, B order.
uint8_t colour(const PixelView& view, uint32_t x, uint32_t y, uint32_t c) {
  // Green is channel 1 in both orders, so only 0 and 2 trade places: for a bgr view, red (c = 0)
  // is read from channel 2.
  const uint32_t channel = view.bgr && c != 1 ? 2 - c : c;
  // The offset is signed because a reversed channel axis has a negative step: with a step of -1,
  // channel 2 lies two bytes before the pixel's address.
  return view.pixel(x, y)[ptrdiff_t{channel} * view.channelStep];
}

void packRow(const uint8_t* in, uint32_t width, uint32_t channels, bool bgr, uint8_t* out) {
  uint32_t done = 0;
#if defined(__x86_64__)
  // At width 37 the vector body returns 32 and the scalar loop does pixels 32 to 36. Without
  // SSSE3, done stays 0 and the scalar loop does the whole row.
  if (haveSsse3()) done = packRowSsse3(in, width, channels, bgr, out);
#endif
  packRowScalar(in, width, channels, bgr, out, done);
}

void unpackRow(const uint8_t* in, const uint8_t* frame, uint32_t width, uint32_t channels, bool bgr,
               uint8_t* out) {
  uint32_t done = 0;
#if defined(__x86_64__)
  if (haveSsse3()) done = unpackRowSsse3(in, frame, width, channels, bgr, out);
#endif
  unpackRowScalar(in, frame, width, channels, bgr, out, done);
}

}  // namespace

// A fourth input channel is not read: the frame's alpha is 255 whatever the photo holds.
void packRowScalar(const uint8_t* in, uint32_t width, uint32_t channels, bool bgr, uint8_t* out,
                   uint32_t from) {
  const uint32_t red = bgr ? 2 : 0, blue = bgr ? 0 : 2;
  for (uint32_t x = from; x < width; ++x) {
    out[4 * x + 0] = in[channels * x + red];
    out[4 * x + 1] = in[channels * x + 1];
    out[4 * x + 2] = in[channels * x + blue];
    out[4 * x + 3] = 255;
  }
}

// The frame's alpha is dropped. With 3 channels, in is not read at all.
void unpackRowScalar(const uint8_t* in, const uint8_t* frame, uint32_t width, uint32_t channels,
                     bool bgr, uint8_t* out, uint32_t from) {
  const uint32_t red = bgr ? 2 : 0, blue = bgr ? 0 : 2;
  for (uint32_t x = from; x < width; ++x) {
    out[channels * x + red] = frame[4 * x + 0];
    out[channels * x + 1] = frame[4 * x + 1];
    out[channels * x + blue] = frame[4 * x + 2];
    if (channels == 4) out[4 * x + 3] = in[4 * x + 3];
  }
}

void packRgba(const PixelView& source, uint8_t* frame, uint32_t frameWidth, uint32_t frameHeight,
              size_t frameStride) {
  for (uint32_t y = 0; y < source.height; ++y) {
    uint8_t* row = frame + y * frameStride;
    // Only the pixel and channel steps decide this. Rows may still be padded or in reverse order,
    // since source.pixel(0, y) finds the start of each one.
    if (source.packedPixels()) {
      packRow(source.pixel(0, y), source.width, source.channels, source.bgr, row);
      continue;
    }
    for (uint32_t x = 0; x < source.width; ++x) {
      for (uint32_t c = 0; c < 3; ++c) row[4 * x + c] = colour(source, x, y, c);
      row[4 * x + 3] = 255;
    }
  }
  // This must follow the loop, because it repeats pixels already packed. For a 100 x 75 source in
  // a 104 x 80 frame it fills columns 100 to 103 and rows 75 to 79.
  lumivex_frame::extendPlane(frame, frameStride, source.width, source.height, frameWidth,
                             frameHeight, 4);
}

// out needs width * channels * height bytes, with no padding between rows. The loops stop at the
// source's size, so the columns and rows added by packRgba are cropped away.
void unpackEnhanced(const PixelView& source, const uint8_t* frame, size_t frameStride,
                    uint8_t* out) {
  const size_t outStride = size_t{source.width} * source.channels;
  for (uint32_t y = 0; y < source.height; ++y) {
    const uint8_t* enhanced = frame + y * frameStride;
    uint8_t* row = out + y * outStride;
    if (source.packedPixels()) {
      unpackRow(source.pixel(0, y), enhanced, source.width, source.channels, source.bgr, row);
      continue;
    }
    for (uint32_t x = 0; x < source.width; ++x) {
      uint8_t* pixel = row + size_t{x} * source.channels;
      for (uint32_t c = 0; c < 3; ++c) {
        // The reverse of colour(): frame byte 0, red, goes to byte 2 of a bgr pixel.
        pixel[source.bgr && c != 1 ? 2 - c : c] = enhanced[4 * x + c];
      }
      // The output is packed, so its alpha is byte 3, but the source's alpha must be found through
      // its channel step.
      if (source.channels == 4) pixel[3] = source.pixel(x, y)[3 * source.channelStep];
    }
  }
}

#if defined(__x86_64__)

bool haveSsse3() {
  // The processor is asked once; initialization of a local static is safe when threads make the
  // first call together.
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

namespace {

// A pshufb mask from 16 source indices (-1: zero).
__attribute__((target("ssse3"))) inline __m128i mask(int8_t a0, int8_t a1, int8_t a2, int8_t a3,
                                                     int8_t a4, int8_t a5, int8_t a6, int8_t a7,
                                                     int8_t a8, int8_t a9, int8_t a10, int8_t a11,
                                                     int8_t a12, int8_t a13, int8_t a14,
                                                     int8_t a15) {
  // The setr form puts a0 in the lowest byte, so the masks read in memory order. An index of -1
  // has its top bit set, which makes the shuffle write zero.
  return _mm_setr_epi8(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15);
}

}  // namespace

// Call this only when haveSsse3() is true, as the target attribute allows SSSE3 instructions in
// the body. The result is a multiple of 16, and pixels from there on are left to packRowScalar.
__attribute__((target("ssse3"))) uint32_t packRowSsse3(const uint8_t* in, uint32_t width,
                                                       uint32_t channels, bool bgr, uint8_t* out) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  uint32_t x = 0;
  if (channels == 3) {
    // Four pixels of 3 bytes into four of 4; the fourth byte is set by alpha.
    const __m128i spread = bgr ? mask(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                               : mask(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    for (; x + 16 <= width; x += 16) {  // 48 bytes in, exactly the 16 pixels'
      const uint8_t* p = in + 3 * x;
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
      // Each register gets the next 12 source bytes at its bottom, starting at bytes 0, 12, 24 and
      // 36 of the 48. The spread mask reads only those 12 and ignores what lies above them.
      const __m128i quads[4] = {a, _mm_alignr_epi8(b, a, 12), _mm_alignr_epi8(c, b, 8),
                                _mm_srli_si128(c, 4)};
      for (int i = 0; i < 4; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16 * i),
                         _mm_or_si128(_mm_shuffle_epi8(quads[i], spread), alpha));
      }
    }
    return x;
  }
  // The masks keep the alpha byte in place, but the OR with 255 below overrides it, as in the
  // scalar code.
  const __m128i order = bgr ? mask(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15)
                            : mask(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  for (; x + 16 <= width; x += 16) {
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x + 16 * i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16 * i),
                       _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
    }
  }
  return x;
}

__attribute__((target("ssse3"))) uint32_t unpackRowSsse3(const uint8_t* in, const uint8_t* frame,
                                                         uint32_t width, uint32_t channels,
                                                         bool bgr, uint8_t* out) {
  uint32_t x = 0;
  if (channels == 3) {
    // Four RGBA pixels into 12 bytes at the bottom of a register.
    const __m128i pick = bgr ? mask(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)
                             : mask(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    for (; x + 16 <= width; x += 16) {  // 48 bytes out, exactly the 16 pixels'
      __m128i t[4];
      for (int i = 0; i < 4; ++i) {
        t[i] = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + 4 * x + 16 * i)), pick);
      }
      uint8_t* p = out + 3 * x;
      // Each t holds 12 bytes with zeros above, so shifted neighbours can be joined by OR. The
      // three stores take 12 + 4, 8 + 8 and 4 + 12 bytes, 48 in all, without a gap.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(t[0], _mm_slli_si128(t[1], 12)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16),
                       _mm_or_si128(_mm_srli_si128(t[1], 4), _mm_slli_si128(t[2], 8)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32),
                       _mm_or_si128(_mm_srli_si128(t[2], 8), _mm_slli_si128(t[3], 4)));
    }
    return x;
  }
  // Here -1 clears the frame's alpha, so that the OR in the loop brings in the input's alpha
  // unchanged.
  const __m128i order = bgr ? mask(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1)
                            : mask(0, 1, 2, -1, 4, 5, 6, -1, 8, 9, 10, -1, 12, 13, 14, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 16 <= width; x += 16) {
    for (int i = 0; i < 4; ++i) {
      const size_t at = 4 * size_t{x} + 16 * i;
      const __m128i colours =
          _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + at)), order);
      const __m128i alphas =
          _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)), alpha);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_or_si128(colours, alphas));
    }
  }
  return x;
}

#endif

}  // namespace lumivex_python
