// The curves and SegmentTables of the tone stages: the fixed tone curve and the blend-weight
// table (built once per engine), the per-frame bank of 256 blended tables, and the conversion
// of any 256-entry curve to its SegmentTable.
#pragma once

#include <array>
#include <cstdint>

#include "rows/segment_table.h"

namespace orvan {

// A 256-entry byte curve, indexed by an input level.
using ToneTable = std::array<uint8_t, 256>;

constexpr uint32_t kToneBankSize = 256;
// 512 / 7 rounded, used as 73 / 64 in place of 8 / 7 when the bank's slopes are formed.
constexpr int16_t kSlopeScale = 73;

// base[k] = curve[8k]; slope[k] = 8 (curve[8k+7] - curve[8k]) / 7 rounded to nearest, clamped
// to -128..127. Only entries 8k and 8k+7 are read.
void buildSegmentTable(const uint8_t* curve, SegmentTable& table);

// The fixed S-shaped curve: a logistic through 127.5 at level 90, stretched to run 0..255.
void computeFixedToneCurve(ToneTable& curve);

// The SegmentTable that maps a local brightness (a baseMap value) to a toneBank index.
void computeBlendWeightSegments(SegmentTable& table);

// toneBank[t] blends lumaToneTable (weight t) with fixedToneCurve (weight 255 - t) in 1/256,
// for t = 0..255; slopes use kSlopeScale and round down. toneBank holds kToneBankSize tables.
void buildToneBank(const ToneTable& lumaToneTable, const ToneTable& fixedToneCurve,
                   SegmentTable* toneBank);

}  // namespace orvan
