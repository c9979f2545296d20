// LumaToneStage and ChromaToneStage on planes that are regions of canary-filled buffers: one
// work item writes exactly its 8 luma or 4 chroma rows, with the table or gain its block's
// baseMap value selects.
#include <gtest/gtest.h>

#include <memory>
#include <opencv2/core.hpp>

#include "stages/chroma_tone_stage.h"
#include "stages/luma_tone_stage.h"

namespace orvan {
namespace {

constexpr uint8_t kCanary = 0xA5;

// A rows x cols region at (2, 1) of a canary-filled buffer with a wider row step.
std::shared_ptr<cv::Mat> framedPlane(int rows, int cols, int type, cv::Mat& parent) {
  parent = cv::Mat(rows + 3, cols + 5, type, cv::Scalar::all(kCanary));
  return std::make_shared<cv::Mat>(parent(cv::Rect(2, 1, cols, rows)));
}

// Bytes of the parent's row y that differ from expected inside the region's regionBytes bytes
// (starting regionOffsetBytes in), or from the canary elsewhere; no expected: all canary.
int rowMismatches(const cv::Mat& parent, int y, const uint8_t* expected, int regionOffsetBytes,
                  int regionBytes) {
  int wrong = 0;
  const uint8_t* row = parent.ptr<uint8_t>(y);
  const int bytes = parent.cols * static_cast<int>(parent.elemSize());
  for (int x = 0; x < bytes; ++x) {
    const int rx = x - regionOffsetBytes;
    const bool inside = expected != nullptr && rx >= 0 && rx < regionBytes;
    wrong += row[x] != (inside ? expected[rx] : kCanary);
  }
  return wrong;
}

ToneTable identityTable() {
  ToneTable table;
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  return table;
}

TEST(LumaToneStageTest, IsOneItemPerBaseMapRow) {
  auto in = std::make_shared<cv::Mat>(72, 80, CV_8UC1, cv::Scalar(0));
  auto out = std::make_shared<cv::Mat>(72, 80, CV_8UC1);
  const cv::Mat baseMap(9, 10, CV_8UC1, cv::Scalar(0));
  LumaToneStage stage(in, std::make_shared<ToneTable>(), baseMap, out);
  EXPECT_EQ(9u, stage.chunkCount);
  EXPECT_EQ(1u, stage.window);
  EXPECT_EQ(0, stage.margin);
  EXPECT_EQ(0, stage.fixedCurve()[0]);
  EXPECT_EQ(255, stage.fixedCurve()[255]);
}

// The stage reads the base map's pixels as they are when a frame is tone-mapped: the engine
// writes a new base map every frame into the pixels it handed over at construction.
TEST(LumaToneStageTest, SelectsByTheBaseMapAsTheFrameLeftIt) {
  auto in = std::make_shared<cv::Mat>(8, 8, CV_8UC1, cv::Scalar(200));
  auto out = std::make_shared<cv::Mat>(8, 8, CV_8UC1, cv::Scalar(0));
  cv::Mat baseMap(1, 1, CV_8UC1, cv::Scalar(0));  // the fixed curve
  LumaToneStage stage(in, std::make_shared<ToneTable>(identityTable()), baseMap, out);
  baseMap.setTo(255);  // the shared table, here the identity
  stage.prepare();
  stage.processChunk(0);
  EXPECT_EQ(199, out->at<uint8_t>(3, 3));  // floor(255 * 200 / 256)
}

// baseMap 0 selects table 0, the fixed curve scaled by 255/256; baseMap 255 selects table 255,
// lumaToneTable (here the identity) scaled by 255/256 with the floored 73/64 slopes. Work item 1
// writes luma rows 8..15 and nothing else.
TEST(LumaToneStageTest, ItemMapsItsRowsThroughTheTablesItsBlocksSelect) {
  constexpr int kWidth = 24, kHeight = 24;  // three blocks wide, three items
  // Per block: inputs and what they map to. Block 0 samples the fixed curve at multiples of 8
  // (0, 4, 22, 69, 134, 176, 210, 233 there), blocks 1 and 2 the scaled identity.
  const uint8_t inputs[3][8] = {
      {0, 8, 32, 64, 96, 128, 160, 192}, {0, 1, 2, 3, 4, 5, 6, 7}, {8, 9, 255, 254, 0, 1, 2, 3}};
  const uint8_t mapped[3][8] = {
      {0, 3, 21, 68, 133, 175, 209, 232}, {0, 1, 2, 2, 3, 4, 5, 5}, {7, 8, 253, 252, 0, 1, 2, 2}};
  cv::Mat inParent, outParent;
  auto in = framedPlane(kHeight, kWidth, CV_8UC1, inParent);
  auto out = framedPlane(kHeight, kWidth, CV_8UC1, outParent);
  uint8_t expected[8][kWidth];
  for (int r = 0; r < 8; ++r) {
    for (int x = 0; x < kWidth; ++x) {
      const int b = x / 8, k = (x + r) % 8;  // each row of the item rotates the pattern
      in->at<uint8_t>(8 + r, x) = inputs[b][k];
      expected[r][x] = mapped[b][k];
    }
  }
  cv::Mat baseMap(3, 3, CV_8UC1, cv::Scalar(128));
  baseMap.at<uint8_t>(1, 0) = 0;
  baseMap.at<uint8_t>(1, 1) = 255;
  baseMap.at<uint8_t>(1, 2) = 255;
  auto lumaToneTable = std::make_shared<ToneTable>(identityTable());
  LumaToneStage stage(in, lumaToneTable, baseMap, out);
  stage.prepare();
  stage.processChunk(1);
  for (int y = 0; y < outParent.rows; ++y) {
    SCOPED_TRACE(testing::Message() << "parent row " << y);
    const int row = y - 1;  // the region starts one row down
    const uint8_t* want = row >= 8 && row < 16 ? expected[row - 8] : nullptr;
    EXPECT_EQ(0, rowMismatches(outParent, y, want, 2, kWidth));
  }
}

// The bank is rebuilt from the shared table in prepare, so a new curve takes effect on the
// next frame without touching the stage.
TEST(LumaToneStageTest, PrepareReadsTheSharedTableAnew) {
  auto in = std::make_shared<cv::Mat>(8, 8, CV_8UC1, cv::Scalar(200));
  auto out = std::make_shared<cv::Mat>(8, 8, CV_8UC1, cv::Scalar(0));
  const cv::Mat baseMap(1, 1, CV_8UC1, cv::Scalar(255));
  auto lumaToneTable = std::make_shared<ToneTable>(identityTable());
  LumaToneStage stage(in, lumaToneTable, baseMap, out);
  stage.prepare();
  stage.processChunk(0);
  EXPECT_EQ(199, out->at<uint8_t>(3, 3));  // floor(255 * 200 / 256)
  lumaToneTable->fill(100);
  stage.prepare();
  stage.processChunk(0);
  EXPECT_EQ(99, out->at<uint8_t>(3, 3));  // floor(255 * 100 / 256)
}

TEST(ChromaToneStageTest, IsOneItemPerBaseMapRow) {
  auto in = std::make_shared<cv::Mat>(36, 40, CV_8UC2, cv::Scalar::all(128));
  auto out = std::make_shared<cv::Mat>(36, 40, CV_8UC2);
  const cv::Mat baseMap(9, 10, CV_8UC1, cv::Scalar(0));
  ChromaToneStage stage(in, std::make_shared<ToneTable>(), baseMap, out);
  EXPECT_EQ(9u, stage.chunkCount);
  EXPECT_EQ(1u, stage.window);
  EXPECT_EQ(0, stage.margin);
}

// As for the luma stage: the gains come from the base map as the frame left it. Levels below
// 64 have no gain here, so a distance of +32 from neutral vanishes; from 64 on it is kept.
TEST(ChromaToneStageTest, SelectsByTheBaseMapAsTheFrameLeftIt) {
  auto in = std::make_shared<cv::Mat>(8, 8, CV_8UC2, cv::Scalar::all(160));
  auto out = std::make_shared<cv::Mat>(8, 8, CV_8UC2, cv::Scalar::all(0));
  auto gains = std::make_shared<ToneTable>();
  for (int i = 0; i < 256; ++i) (*gains)[i] = i < 64 ? 0 : 32;
  cv::Mat baseMap(2, 2, CV_8UC1, cv::Scalar(0));
  ChromaToneStage stage(in, gains, baseMap, out);
  baseMap.setTo(128);
  stage.prepare();
  stage.processChunk(0);
  EXPECT_EQ(cv::Vec2b(160, 160), out->at<cv::Vec2b>(2, 5));
}

// With baseMap values at multiples of 8 the gain of block b is chromaToneTable[8b] exactly. A
// distance of +32 from neutral then comes out as +gain, -32 as -gain, 0 stays 0 and +64 as
// twice the gain (saturating at 255). Work item 1 writes chroma rows 4..7 and nothing else.
TEST(ChromaToneStageTest, ItemScalesItsRowsByTheGainsItsBlocksSelect) {
  constexpr int kPairs = 128, kBytes = 2 * kPairs, kBlocks = kBytes / 8, kRows = 8;
  cv::Mat inParent, outParent;
  auto in = framedPlane(kRows, kPairs, CV_8UC2, inParent);
  auto out = framedPlane(kRows, kPairs, CV_8UC2, outParent);
  auto chromaToneTable = std::make_shared<ToneTable>();
  cv::RNG rng(7);
  for (auto& g : *chromaToneTable) g = static_cast<uint8_t>(rng.uniform(0, 128));
  cv::Mat baseMap(2, kBlocks, CV_8UC1, cv::Scalar(0));
  for (int b = 0; b < kBlocks; ++b) baseMap.at<uint8_t>(1, b) = static_cast<uint8_t>(8 * b);

  const int distances[4] = {32, -32, 0, 64};  // chroma rows 4, 5, 6, 7
  uint8_t expected[4][kBytes];
  for (int r = 0; r < 4; ++r) {
    uint8_t* row = in->ptr<uint8_t>(4 + r);
    for (int j = 0; j < kBytes; ++j) {
      row[j] = static_cast<uint8_t>(128 + distances[r]);
      const int gain = (*chromaToneTable)[8 * (j / 8)];
      const int scaled = distances[r] * gain / 32;  // exact: the distances are multiples of 32
      expected[r][j] = static_cast<uint8_t>(128 + (scaled > 127 ? 127 : scaled));
    }
  }
  ChromaToneStage stage(in, chromaToneTable, baseMap, out);
  stage.prepare();
  stage.processChunk(1);
  for (int y = 0; y < outParent.rows; ++y) {
    SCOPED_TRACE(testing::Message() << "parent row " << y);
    const int row = y - 1;
    const uint8_t* want = row >= 4 && row < 8 ? expected[row - 4] : nullptr;
    EXPECT_EQ(0, rowMismatches(outParent, y, want, 2 * 2, kBytes));
  }
}

}  // namespace
}  // namespace orvan
