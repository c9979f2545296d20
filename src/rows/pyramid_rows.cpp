#include "rows/pyramid_rows.h"

namespace orvan {
namespace {
inline uint8_t average(uint32_t a, uint32_t b) { return static_cast<uint8_t>((a + b) >> 1); }
}  // namespace

void decimateRowScalar(const uint8_t* in, uint32_t width, uint32_t step, uint8_t* out,
                       uint32_t from) {
  // width / step rounded up, without the overflow of width + step - 1 near 2^32.
  const uint32_t count = width / step + (width % step != 0 ? 1u : 0u);
  for (uint32_t k = from; k < count; ++k) out[k] = in[k * step];
}

void averageRowsScalar(const uint8_t* rowA, const uint8_t* rowB, uint32_t length, uint8_t* out,
                       uint32_t from) {
  for (uint32_t x = from; x < length; ++x) out[x] = average(rowA[x], rowB[x]);
}

void halveRowScalar(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t from) {
  const uint32_t pairs = length >> 1;
  for (uint32_t j = from; j < pairs; ++j) out[j] = average(in[2 * j], in[2 * j + 1]);
  if ((length & 1u) != 0 && from <= pairs) {
    // The odd last byte pairs with the one before it (a single byte pairs with itself).
    out[pairs] = length >= 2 ? average(in[length - 1], in[length - 2]) : in[0];
  }
}

void doubleRowScalar(const uint8_t* in, uint32_t outLength, uint8_t* out, uint32_t from) {
  const uint32_t m = outLength;
  uint32_t x = from;
  for (; x + 2 < m; x += 2) {  // both outputs of the pair lie before the last position
    const uint32_t k = x >> 1;
    out[x] = in[k];
    out[x + 1] = average(in[k], in[k + 1]);
  }
  if (x < m) {
    out[x] = in[x >> 1];
    if (x + 1 < m) {
      // Even m: the last output pairs the last input with the one before it.
      const uint32_t last = (m >> 1) - 1;
      out[x + 1] = last >= 1 ? average(in[last], in[last - 1]) : in[last];
    }
  }
}

void decimateRow(const uint8_t* in, uint32_t width, uint32_t step, uint8_t* out) {
  runRow(chosenBody<kDecimateRowBodies>(), decimateRowScalar, in, width, step, out);
}

void averageRows(const uint8_t* rowA, const uint8_t* rowB, uint32_t length, uint8_t* out) {
  runRow(chosenBody<kAverageRowsBodies>(), averageRowsScalar, rowA, rowB, length, out);
}

void halveRow(const uint8_t* in, uint32_t length, uint8_t* out) {
  runRow(chosenBody<kHalveRowBodies>(), halveRowScalar, in, length, out);
}

void doubleRow(const uint8_t* in, uint32_t outLength, uint8_t* out) {
  runRow(chosenBody<kDoubleRowBodies>(), doubleRowScalar, in, outLength, out);
}

}  // namespace orvan
