/*
 * Maps bytes through piecewise-linear curves and scales chroma bytes about 128, either fully or
 * blended part of the way by a weight. The plain one-row entries run a chosen body and then the
 * scalar code from where it stopped. The multi-row and blended entries run their own body first
 * and hand the remaining columns to the plain one-row entries, which choose a body again. Eight
 * neighbouring bytes share a block index or gain, so such a handover has to fall on a multiple of
 * 8.
 */
#include "rows/tone_rows.h"

#include <algorithm>
#include <cstring>

#include "rows/toward.h"

namespace orvan {

void mapSegmentRowScalar(const uint8_t* src, uint32_t length, const SegmentTable& table,
                         uint8_t* dst, uint32_t from) {
  for (uint32_t i = from; i < length; ++i) {
    // Input 29 is segment 3 at offset 5: base 40 and slope 12 give 40 + ((60 + 4) >> 3) = 48.
    const int32_t y = evaluateSegment(table, src[i]);
    // The slope can carry the sum out of a byte: base 250 with slope 20 reaches 268 at offset 7
    // and is held at 255.
    dst[i] = static_cast<uint8_t>(y < 0 ? 0 : (y > 255 ? 255 : y));
  }
}

// blockRow holds one curve index per 8 pixels, and toneBank needs a curve for each index that
// occurs. x counts from the start of the row, so any resume point finds its block.
void toneMapLumaRowScalar(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                          const SegmentTable* toneBank, uint8_t* dst, uint32_t from) {
  for (uint32_t x = from; x < width; ++x) {
    // Stored modulo 256: for non-decreasing curves the sum never leaves 0..254 anyway.
    dst[x] = static_cast<uint8_t>(evaluateSegment(toneBank[blockRow[x >> 3]], src[x]));
  }
}

void scaleChromaRowScalar(const uint8_t* src, uint32_t count, const uint8_t* gains, uint8_t* dst,
                          uint32_t from) {
  for (uint32_t j = from; j < count; ++j) {
    const int32_t gain = static_cast<int8_t>(gains[j >> 3]);
    const int32_t distance = static_cast<int32_t>(src[j]) - 128;
    // Gains have 5 fractional bits, so 32 leaves a byte unchanged. For src 200 and gain 40, (72 *
    // 40 + 16) >> 5 = 90, stored as 218.
    int32_t q = (distance * gain + 16) >> 5;
    // Gains reach almost 4: distance 127 times gain 127 gives 504, which would wrap in the byte
    // without this clamp.
    q = q < -128 ? -128 : (q > 127 ? 127 : q);
    dst[j] = static_cast<uint8_t>(q + 128);
  }
}

void toneMapLumaRowsTowardScalar(const uint8_t* src, size_t srcStride, uint32_t width,
                                 uint32_t rowCount, const uint8_t* blockRow,
                                 const SegmentTable* toneBank, int32_t weight, uint8_t* dst,
                                 size_t dstStride, uint32_t from) {
  for (uint32_t r = 0; r < rowCount; ++r) {
    const uint8_t* in = src + r * srcStride;
    uint8_t* out = dst + r * dstStride;
    for (uint32_t x = from; x < width; ++x) {
      // Read before the output is written, so out may be the same row as in.
      const uint8_t v = in[x];
      out[x] = blendToward(v, static_cast<uint8_t>(evaluateSegment(toneBank[blockRow[x >> 3]], v)),
                           weight);
    }
  }
}

void scaleChromaRowTowardScalar(const uint8_t* src, uint32_t count, const uint8_t* gains,
                                int32_t weight, uint8_t* dst, uint32_t from) {
  for (uint32_t j = from; j < count; ++j) {
    const int32_t gain = static_cast<int8_t>(gains[j >> 3]);
    const uint8_t v = src[j];
    int32_t q = ((static_cast<int32_t>(v) - 128) * gain + 16) >> 5;
    // Clamped before the blend, so the blend works with the byte scaleChromaRowScalar would store.
    q = q < -128 ? -128 : (q > 127 ? 127 : q);
    dst[j] = blendToward(v, static_cast<uint8_t>(q + 128), weight);
  }
}

void mapSegmentRow(const uint8_t* src, uint32_t length, const SegmentTable& table, uint8_t* dst) {
  runRow(chosenBody<kMapSegmentRowBodies>(), mapSegmentRowScalar, src, length, table, dst);
}

void toneMapLumaRow(const uint8_t* src, uint32_t width, const uint8_t* blockRow,
                    const SegmentTable* toneBank, uint8_t* dst) {
  runRow(chosenBody<kToneMapLumaRowBodies>(), toneMapLumaRowScalar, src, width, blockRow, toneBank,
         dst);
}

void toneMapLumaRowsScalar(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t rowCount,
                           const uint8_t* blockRow, const SegmentTable* toneBank, uint8_t* dst,
                           size_t dstStride, uint32_t from) {
  for (uint32_t r = 0; r < rowCount; ++r) {
    // The rows share one blockRow, so rowCount must stay within one row of blocks.
    toneMapLumaRowScalar(src + r * srcStride, width, blockRow, toneBank, dst + r * dstStride, from);
  }
}

// The rows body does whole strips; the single-row entry finishes each row from there.
void toneMapLumaRows(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t rowCount,
                     const uint8_t* blockRow, const SegmentTable* toneBank, uint8_t* dst,
                     size_t dstStride) {
  const ToneMapLumaRowsBody body = chosenBody<kToneMapLumaRowsBodies>();
  const uint32_t done =
      body != nullptr ? body(src, srcStride, width, rowCount, blockRow, toneBank, dst, dstStride)
                      : 0u;
  if (done == width) return;
  for (uint32_t r = 0; r < rowCount; ++r) {
    // The call counts columns from 0 again, so done must be a multiple of 8. With done 12, columns
    // 16-19 would become 4-7 and take blockRow[1] instead of blockRow[2].
    toneMapLumaRow(src + r * srcStride + done, width - done, blockRow + (done >> 3), toneBank,
                   dst + r * dstStride + done);
  }
}

void scaleChromaRow(const uint8_t* src, uint32_t count, const uint8_t* gains, uint8_t* dst) {
  runRow(chosenBody<kScaleChromaRowBodies>(), scaleChromaRowScalar, src, count, gains, dst);
}

namespace {
// What a blended entry leaves to the plain entries: mapped into a buffer on the stack, a piece
// at a time, then blended into place (each input byte is read before its output is written).
constexpr uint32_t kTailPiece = 256;

void blendPiece(const uint8_t* in, const uint8_t* mapped, uint32_t n, int32_t weight,
                uint8_t* out) {
  for (uint32_t i = 0; i < n; ++i) out[i] = blendToward(in[i], mapped[i], weight);
}

// Weight 0 is the input: copied unless it is the output already.
void copyRows(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t rowCount, uint8_t* dst,
              size_t dstStride) {
  for (uint32_t r = 0; r < rowCount; ++r) {
    if (src + r * srcStride != dst + r * dstStride && width > 0)
      std::memmove(dst + r * dstStride, src + r * srcStride, width);
  }
}
}  // namespace

void toneMapLumaRowsToward(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t rowCount,
                           const uint8_t* blockRow, const SegmentTable* toneBank, int32_t weight,
                           uint8_t* dst, size_t dstStride) {
  if (weight >= kTowardOne) {
    toneMapLumaRows(src, srcStride, width, rowCount, blockRow, toneBank, dst, dstStride);
    return;
  }
  if (weight <= 0) {
    copyRows(src, srcStride, width, rowCount, dst, dstStride);
    return;
  }
  // From here on weight lies strictly between 0 and kTowardOne.
  const ToneMapLumaRowsTowardBody body = chosenBody<kToneMapLumaRowsTowardBodies>();
  const uint32_t done = body != nullptr ? body(src, srcStride, width, rowCount, blockRow, toneBank,
                                               weight, dst, dstStride)
                                        : 0u;
  // The blend also needs the unmapped input, which mapping straight into dst would destroy when
  // dst is src.
  uint8_t mapped[kTailPiece];
  for (uint32_t r = 0; r < rowCount; ++r) {
    const uint8_t* in = src + r * srcStride;
    uint8_t* out = dst + r * dstStride;
    // With done 64 and width 700 the pieces start at 64, 320 and 576 and hold 256, 256 and 124
    // bytes; their block indexes start at 8, 40 and 72.
    for (uint32_t x = done; x < width; x += kTailPiece) {  // done and kTailPiece: whole blocks
      const uint32_t n = std::min(kTailPiece, width - x);
      toneMapLumaRow(in + x, n, blockRow + (x >> 3), toneBank, mapped);
      blendPiece(in + x, mapped, n, weight, out + x);
    }
  }
}

void scaleChromaRowToward(const uint8_t* src, uint32_t count, const uint8_t* gains, int32_t weight,
                          uint8_t* dst) {
  if (weight >= kTowardOne) {
    scaleChromaRow(src, count, gains, dst);
    return;
  }
  if (weight <= 0) {
    // Zero strides are enough, since a single row starts at offset 0.
    copyRows(src, 0, count, 1, dst, 0);
    return;
  }
  const ScaleChromaRowTowardBody body = chosenBody<kScaleChromaRowTowardBodies>();
  const uint32_t done = body != nullptr ? body(src, count, gains, weight, dst) : 0u;
  uint8_t scaled[kTailPiece];
  for (uint32_t j = done; j < count; j += kTailPiece) {  // done and kTailPiece: whole blocks
    const uint32_t n = std::min(kTailPiece, count - j);
    // scaled is refilled from its start for each piece, while gains advances by j >> 3: a full
    // piece uses 32 gains.
    scaleChromaRow(src + j, n, gains + (j >> 3), scaled);
    blendPiece(src + j, scaled, n, weight, dst + j);
  }
}

}  // namespace orvan
