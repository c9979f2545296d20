// What both front ends share: the processed size, the engine's life, and the plane headers
// over caller memory.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "common/plane_header.h"  // wrapPlane

namespace orvan {

class EnhanceEngine;

// Smallest processed width and height the engine supports; below it a front end builds no
// engine and passes frames through.
constexpr uint32_t kMinProcessedSize = 72;

// Builds an engine for a processed size (the NV21 front end's; the RGBA one adds its planes).
using EngineBuilder = EnhanceEngine* (*)(uint32_t processedWidth, uint32_t processedHeight);
EnhanceEngine* buildEnhanceEngine(uint32_t processedWidth, uint32_t processedHeight);

// Rounds the processed size down to multiples of 8 and builds the engine for it with build, or
// none when a side is below kMinProcessedSize. A previous engine is released first.
void initFrontEnd(EnhanceEngine*& engine, uint32_t width, uint32_t height, uint32_t& processedWidth,
                  uint32_t& processedHeight, EngineBuilder build = buildEnhanceEngine);
// Destroys the engine, if any, and clears the pointer.
void releaseFrontEnd(EnhanceEngine*& engine);

// Writes the processed region (0, 0, processedWidth, processedHeight) to the four
// out-parameters and returns the rectangle read back through them.
cv::Rect reportRegion(uint32_t processedWidth, uint32_t processedHeight, uint32_t& regionX,
                      uint32_t& regionY, uint32_t& regionWidth, uint32_t& regionHeight);

// Copies a region unchanged (the pass-through of frames without an engine).
void copyRegion(const cv::Mat& source, const cv::Mat& destination);

}  // namespace orvan
