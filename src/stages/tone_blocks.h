// The blocks of the tone stages: each baseMap pixel stands for one block of kBlockSize x
// kBlockSize luma pixels, which in 4:2:0 chroma is kChromaBlockSize x kChromaBlockSize V,U pairs.
#pragma once

namespace orvan {

constexpr int kBlockSize = 8;                     // luma rows and columns per block
constexpr int kChromaBlockSize = kBlockSize / 2;  // chroma rows and pairs per block

// Blocks across a side of `pixels` luma pixels, a partial block counting as one.
constexpr int blocksAcross(int pixels) { return (pixels + kBlockSize - 1) / kBlockSize; }

}  // namespace orvan
