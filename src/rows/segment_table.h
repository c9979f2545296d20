// A 256-entry byte curve in piecewise-linear form: segment k covers inputs 8k..8k+7, starts
// at base[k] and rises slope[k] per 8 inputs. Evaluated at v (k = v >> 3, f = v & 7):
//   y = base[k] + ((slope[k] * f + 4) >> 3)   (arithmetic shift: halves round up)
// 32 bases and 32 slopes: each half fits one 32-byte vector table lookup.
#pragma once

#include <cstdint>

namespace orvan {

struct SegmentTable {
  uint8_t base[32];
  int8_t slope[32];
};
static_assert(sizeof(SegmentTable) == 64, "a SegmentTable is 64 bytes");

// The unsaturated value of table at input v, as a signed sum.
inline int32_t evaluateSegment(const SegmentTable& table, uint8_t v) {
  const uint32_t k = v >> 3, f = v & 7u;
  return static_cast<int32_t>(table.base[k]) +
         ((table.slope[k] * static_cast<int32_t>(f) + 4) >> 3);
}

}  // namespace orvan
