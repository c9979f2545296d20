// Photos as cameras and editors make them: damaged files, transparency, 16-bit samples, camera
// data and colour profiles, sizes below the library's smallest, and the --strength blend.
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <zlib.h>

#include "tool/tool_support.h"

namespace tool_test {
namespace {

// 100 x 84: not a multiple of 8 either way, above the smallest size the library enhances.
constexpr int kWidth = 100, kHeight = 84;

// Smooth gradients with seeded noise: something for the engine to do.
cv::Mat hazyPicture(int type, uint32_t seed) {
  cv::Mat picture(kHeight, kWidth, type);
  cv::randu(picture, cv::Scalar::all(90), cv::Scalar::all(150));
  cv::RNG random(seed);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < std::min(3, picture.channels()); ++c) {
        picture.ptr(y)[x * picture.channels() + c] =
            cv::saturate_cast<uint8_t>(60 + x + y / 2 + random.uniform(-15, 15) + 20 * c);
      }
    }
  }
  return picture;
}

Bytes encoded(const std::string& extension, const cv::Mat& picture) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(cv::imencode(extension, picture, bytes));
  return bytes;
}

double largestDifference(const cv::Mat& a, const cv::Mat& b) {
  return cv::norm(a, b, cv::NORM_INF);
}

TEST_F(ToolTest, DamagedPhotosAreErrorsNamingTheFile) {
  const Bytes jpeg = encoded(".jpg", hazyPicture(CV_8UC3, 1));
  Bytes half(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
  writeBytes(file("half.jpg"), half);
  Bytes png = encoded(".png", hazyPicture(CV_8UC3, 2));
  for (const Chunk& chunk : pngChunks(png)) ASSERT_NE(chunk.type, "");  // well-formed first
  Bytes flipped = png;
  flipped[flipped.size() - 20] ^= 0x40;  // inside the image data: its checksum no longer holds
  writeBytes(file("flipped.png"), flipped);
  struct Case {
    const char* input;
    const char* message;
  };
  for (const Case& c : {Case{"half.jpg", "lumivex: half.jpg: damaged JPEG: Premature end"},
                        Case{"flipped.png", "lumivex: flipped.png: damaged PNG: "}}) {
    SCOPED_TRACE(c.input);
    const ToolRun run = lumivex(std::string("enhance ") + c.input + " out.png");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors.rfind(c.message, 0), 0u) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(file("out.png")));
  }
}

// Transparency rides through: the colours are enhanced, the alpha bytes are the input's.
TEST_F(ToolTest, PngAlphaIsKept) {
  cv::Mat rgba = hazyPicture(CV_8UC4, 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) rgba.at<cv::Vec4b>(y, x)[3] = static_cast<uint8_t>(x * 2 + y);
  }
  cv::imwrite(file("alpha.png").string(), rgba);
  const ToolRun run = lumivex("enhance alpha.png out.png");
  ASSERT_EQ(run.status, 0) << run.errors;
  const cv::Mat output = cv::imread(file("out.png").string(), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(output.type(), CV_8UC4);
  cv::Mat inputAlpha, outputAlpha, inputColour, outputColour;
  cv::extractChannel(rgba, inputAlpha, 3);
  cv::extractChannel(output, outputAlpha, 3);
  EXPECT_EQ(largestDifference(inputAlpha, outputAlpha), 0);
  cv::cvtColor(rgba, inputColour, cv::COLOR_BGRA2BGR);
  cv::cvtColor(output, outputColour, cv::COLOR_BGRA2BGR);
  EXPECT_GT(largestDifference(inputColour, outputColour), 0) << "the colours were not enhanced";

  // A JPEG cannot hold it: said once, and the colours are written.
  const ToolRun jpeg = lumivex("enhance alpha.png out.jpg");
  ASSERT_EQ(jpeg.status, 0) << jpeg.errors;
  EXPECT_NE(jpeg.errors.find("alpha channel is dropped"), std::string::npos) << jpeg.errors;
}

// 16-bit samples v * 257 scale to exactly v: the output is the 8-bit picture's, said once.
TEST_F(ToolTest, SixteenBitPngIsEnhancedAsEightBitWithANotice) {
  const cv::Mat eight = hazyPicture(CV_8UC3, 4);
  cv::Mat sixteen;
  eight.convertTo(sixteen, CV_16UC3, 257.0);
  cv::imwrite(file("deep.png").string(), sixteen);
  cv::imwrite(file("plain.png").string(), eight);
  const ToolRun run = lumivex("enhance deep.png deep_out.png");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("deep.png: 16-bit samples; the output is 8-bit"), std::string::npos)
      << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  ASSERT_EQ(lumivex("enhance -q plain.png plain_out.png").status, 0);
  EXPECT_EQ(cv::imread(file("deep_out.png").string(), cv::IMREAD_UNCHANGED).depth(), CV_8U);
  EXPECT_EQ(readBytes(file("deep_out.png")), readBytes(file("plain_out.png")));
}

// EXIF (camera data; the orientation, once applied, reads 1) and the ICC profile stay with a
// JPEG; a PNG keeps its profile, and a JPEG's profile carries into a PNG.
TEST_F(ToolTest, CameraDataAndColourProfileAreKept) {
  const Bytes profile = testIccProfile();
  Bytes iccPayload = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  iccPayload.insert(iccPayload.end(), profile.begin(), profile.end());
  const Bytes plainJpeg = encoded(".jpg", hazyPicture(CV_8UC3, 5));
  writeBytes(file("camera.jpg"),
             withJpegSegments(plainJpeg, {{0xE1, exifPayload(1)}, {0xE2, iccPayload}}));
  writeBytes(file("profiled.png"),
             withPngProfile(encoded(".png", hazyPicture(CV_8UC3, 6)), profile));

  ASSERT_EQ(lumivex("enhance -q camera.jpg out.jpg").status, 0);
  const std::vector<Segment> segments = jpegSegments(readBytes(file("out.jpg")));
  const auto has = [&](uint8_t marker, const Bytes& payload) {
    return std::any_of(segments.begin(), segments.end(), [&](const Segment& segment) {
      return segment.marker == marker && segment.payload == payload;
    });
  };
  EXPECT_TRUE(has(0xE1, exifPayload(1))) << "EXIF not kept";
  EXPECT_TRUE(has(0xE2, iccPayload)) << "ICC profile not kept";

  ASSERT_EQ(lumivex("enhance -q profiled.png out.png").status, 0);
  EXPECT_EQ(pngProfile(readBytes(file("out.png"))), profile);
  ASSERT_EQ(lumivex("enhance -q camera.jpg from_jpeg.png").status, 0);
  EXPECT_EQ(pngProfile(readBytes(file("from_jpeg.png"))), profile);
}

// Each EXIF orientation turns or mirrors the stored pixels upright (checked against OpenCV's
// reader, which applies the orientation itself), and once applied the tag reads 1.
TEST_F(ToolTest, ExifOrientationIsAppliedOnce) {
  const Bytes jpeg = encoded(".jpg", hazyPicture(CV_8UC3, 7));
  for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(testing::Message() << "orientation " << orientation);
    const Bytes tagged = withJpegSegments(jpeg, {{0xE1, exifPayload(orientation)}});
    writeBytes(file("turned.jpg"), tagged);
    ASSERT_EQ(lumivex("enhance -q --strength 0 turned.jpg upright.png").status, 0);
    ASSERT_EQ(lumivex("enhance -q turned.jpg upright.jpg").status, 0);
    const cv::Mat expected = cv::imdecode(tagged, cv::IMREAD_COLOR);
    const cv::Mat upright = cv::imread(file("upright.png").string(), cv::IMREAD_COLOR);
    ASSERT_EQ(upright.size(), expected.size());
    EXPECT_LE(largestDifference(upright, expected), 2);
    const std::vector<Segment> segments = jpegSegments(readBytes(file("upright.jpg")));
    EXPECT_TRUE(std::any_of(segments.begin(), segments.end(), [](const Segment& segment) {
      return segment.marker == 0xE1 && segment.payload == exifPayload(1);
    })) << "the orientation must read 1 once applied";
  }
  // The reference itself turns: orientation 6 is a quarter turn clockwise of the stored pixels.
  cv::Mat clockwise;
  cv::rotate(cv::imdecode(jpeg, cv::IMREAD_COLOR), clockwise, cv::ROTATE_90_CLOCKWISE);
  const cv::Mat six =
      cv::imdecode(withJpegSegments(jpeg, {{0xE1, exifPayload(6)}}), cv::IMREAD_COLOR);
  EXPECT_EQ(largestDifference(six, clockwise), 0);
}

// --rotate and --mirror turn the enhanced photo in the library's pass: the bytes of the upright
// output turned afterwards, for every angle, and a picture below 72 pixels a side turns too.
TEST_F(ToolTest, RotateAndMirrorTurnTheEnhancedPhoto) {
  cv::imwrite(file("in.png").string(), hazyPicture(CV_8UC3, 12));
  cv::imwrite(file("small.png").string(), hazyPicture(CV_8UC3, 13)(cv::Rect(0, 0, 60, 40)));
  ASSERT_EQ(lumivex("enhance -q in.png upright.png").status, 0);
  const cv::Mat upright = cv::imread(file("upright.png").string());
  const cv::Mat small = cv::imread(file("small.png").string());
  const struct {
    const char* options;
    int rotate;  // a cv::RotateFlags, or -1 for none
    bool mirror;
  } kCases[] = {{"--rotate 90", cv::ROTATE_90_CLOCKWISE, false},
                {"--rotate 180", cv::ROTATE_180, false},
                {"--rotate 270", cv::ROTATE_90_COUNTERCLOCKWISE, false},
                {"--mirror", -1, true},
                {"--rotate 90 --mirror", cv::ROTATE_90_CLOCKWISE, true},
                {"--rotate 270 --mirror", cv::ROTATE_90_COUNTERCLOCKWISE, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.options);
    const auto turn = [&](const cv::Mat& picture) {
      cv::Mat turned = picture.clone();
      if (c.rotate >= 0) cv::rotate(picture, turned, c.rotate);
      if (c.mirror) cv::flip(turned, turned, 1);
      return turned;
    };
    ASSERT_EQ(lumivex(std::string("enhance -q in.png turned.png ") + c.options).status, 0);
    ASSERT_EQ(lumivex(std::string("enhance -q small.png small_turned.png ") + c.options).status, 0);
    const cv::Mat turned = cv::imread(file("turned.png").string());
    ASSERT_EQ(turned.size(), turn(upright).size());
    EXPECT_EQ(largestDifference(turned, turn(upright)), 0);
    EXPECT_EQ(largestDifference(cv::imread(file("small_turned.png").string()), turn(small)), 0);
  }
  for (const char* bad : {"45", "360", "-90", "x"}) {
    const ToolRun run = lumivex(std::string("enhance in.png bad.png --rotate ") + bad);
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_EQ(run.errors.rfind("lumivex: --rotate: expected", 0), 0u) << run.errors;
  }
}

// A photo whose sides are multiples of 8 goes to the front end as it is, with no extension:
// its bytes are those of the --library-region path, whose region is then the whole photo
// (a consistency check of the two paths), turned or not, with and without alpha.
TEST_F(ToolTest, WholePhotoGoesStraightThroughTheFrontEnd) {
  for (const int type : {CV_8UC3, CV_8UC4}) {
    cv::Mat picture = hazyPicture(type, 21)(cv::Rect(0, 0, 96, 80)).clone();
    if (type == CV_8UC4) cv::randu(picture.reshape(1).col(3), 0, 256);  // varied alpha, kept
    cv::imwrite(file("whole.png").string(), picture);
    for (const char* options : {"", "--rotate 90", "--rotate 270 --mirror", "--strength 0.5"}) {
      SCOPED_TRACE(std::string(type == CV_8UC4 ? "RGBA " : "RGB ") + options);
      ASSERT_EQ(lumivex(std::string("enhance -q whole.png out.png ") + options).status, 0);
      ASSERT_EQ(
          lumivex(std::string("enhance -q whole.png region.png --library-region ") + options)
              .status,
          0);
      const cv::Mat out = cv::imread(file("out.png").string(), cv::IMREAD_UNCHANGED);
      const cv::Mat region = cv::imread(file("region.png").string(), cv::IMREAD_UNCHANGED);
      ASSERT_EQ(out.size(), region.size());
      ASSERT_EQ(out.type(), type);
      EXPECT_EQ(largestDifference(out, region), 0);
      if (options[0] == '\0') {
        EXPECT_GT(largestDifference(out, picture), 0) << "not enhanced";
      }
    }
  }
}

// Below 72 pixels a side the library enhances nothing: the photo passes through, with a notice.
TEST_F(ToolTest, SmallPhotoPassesThroughWithANotice) {
  const cv::Mat small = hazyPicture(CV_8UC3, 8)(cv::Rect(0, 0, 71, 80)).clone();
  cv::imwrite(file("small.png").string(), small);
  const ToolRun run = lumivex("enhance small.png out.png");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("small.png: 71x80 is below the 72x72"), std::string::npos)
      << run.errors;
  EXPECT_EQ(largestDifference(cv::imread(file("out.png").string()), small), 0);
}

// The blend is the tool's: 0 is the input, 1 the enhanced picture, 0.5 halfway (to rounding).
TEST_F(ToolTest, StrengthBlendsInputAndEnhanced) {
  cv::imwrite(file("in.png").string(), hazyPicture(CV_8UC3, 9));
  ASSERT_EQ(lumivex("enhance -q in.png full.png").status, 0);
  ASSERT_EQ(lumivex("enhance -q in.png one.png --strength 1").status, 0);
  ASSERT_EQ(lumivex("enhance -q in.png none.png --strength 0").status, 0);
  ASSERT_EQ(lumivex("enhance -q in.png half.png --strength=0.5").status, 0);
  const cv::Mat input = cv::imread(file("in.png").string());
  const cv::Mat full = cv::imread(file("full.png").string());
  EXPECT_EQ(readBytes(file("one.png")), readBytes(file("full.png")));
  EXPECT_EQ(largestDifference(cv::imread(file("none.png").string()), input), 0);
  cv::Mat halfway;
  cv::addWeighted(input, 0.5, full, 0.5, 0.0, halfway, CV_32F);
  cv::Mat half;
  cv::imread(file("half.png").string()).convertTo(half, CV_32F);
  EXPECT_LE(largestDifference(half, halfway), 1.0);  // the library's strength: within 1
  EXPECT_GT(largestDifference(full, input), 4) << "too little enhancement to tell a blend";

  for (const char* bad : {"1.5", "-0.1", "x", "0.5.1", ""}) {
    const ToolRun run = lumivex(std::string("enhance in.png bad.png --strength '") + bad + "'");
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_EQ(run.errors.rfind("lumivex: --strength: expected a number from 0 to 1", 0), 0u)
        << run.errors;
  }
}

// A palette PNG of a grey picture (256 grey entries, one index byte per pixel), made by hand.
Bytes palettePng(const cv::Mat& grey) {
  const auto chunk = [](Bytes& png, const char* type, const Bytes& data) {
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(length >> shift));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(crc >> shift));
  };
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const uint32_t w = static_cast<uint32_t>(grey.cols), h = static_cast<uint32_t>(grey.rows);
  chunk(png, "IHDR", {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                      uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h), 8, 3, 0, 0, 0});
  Bytes palette;
  for (int i = 0; i < 256; ++i) palette.insert(palette.end(), 3, static_cast<uint8_t>(i));
  chunk(png, "PLTE", palette);
  Bytes rows;
  for (int y = 0; y < grey.rows; ++y) {
    rows.push_back(0);  // no filter
    rows.insert(rows.end(), grey.ptr(y), grey.ptr(y) + grey.cols);
  }
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  Bytes packed(size);
  compress(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
  packed.resize(size);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", {});
  return png;
}

// A grey PNG stays grey: the luma alone is enhanced, as the NV21 path enhances a frame of that
// luma with neutral chroma (128), and the file keeps its one channel. A palette PNG is written
// as RGB with a notice.
TEST_F(ToolTest, GreyPngStaysGreyAndPalettePngIsSaid) {
  constexpr int kW = 100, kH = 76;  // neither side a multiple of 8: the extension too
  const Bytes frames = nv21Frames(kW, kH, 1, 3);
  cv::Mat grey(kH, kW, CV_8UC1, const_cast<uint8_t*>(frames.data()));
  cv::imwrite(file("grey.png").string(), grey);
  ASSERT_EQ(readBytes(file("grey.png"))[25], 0) << "not a grey PNG";
  const ToolRun run = lumivex("enhance grey.png out.png");
  ASSERT_EQ(run.status, 0) << run.errors;
  const Bytes written = readBytes(file("out.png"));
  EXPECT_EQ(written[25], 0) << "written with colour";
  Bytes neutral(frames.begin(), frames.begin() + kW * kH);
  neutral.resize(nv21FrameBytes(kW, kH), 128);
  writeBytes(file("grey.nv21"), neutral);
  ASSERT_EQ(lumivex("enhance -q grey.nv21 grey_out.nv21 --size 100x76").status, 0);
  const Bytes expected = readBytes(file("grey_out.nv21"));
  const cv::Mat out = cv::imread(file("out.png").string(), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(out.type(), CV_8UC1);
  EXPECT_EQ(Bytes(out.data, out.data + kW * kH), Bytes(expected.begin(), expected.begin() + kW * kH));

  writeBytes(file("palette.png"), palettePng(grey));
  const ToolRun paletteRun = lumivex("enhance palette.png palette_out.png");
  ASSERT_EQ(paletteRun.status, 0) << paletteRun.errors;
  EXPECT_NE(paletteRun.errors.find("palette.png: a palette PNG; written as RGB"), std::string::npos)
      << paletteRun.errors;
  EXPECT_EQ(readBytes(file("palette_out.png"))[25], 2) << "an RGB PNG";
}

// A grey JPEG stays grey too, into either format: the luma alone is enhanced (as the NV21 path
// enhances that luma with neutral chroma) and the output has one channel.
TEST_F(ToolTest, GreyJpegStaysGrey) {
  constexpr int kW = 100, kH = 76;
  const Bytes frames = nv21Frames(kW, kH, 1, 5);
  const cv::Mat source(kH, kW, CV_8UC1, const_cast<uint8_t*>(frames.data()));
  cv::imwrite(file("grey.jpg").string(), source, {cv::IMWRITE_JPEG_QUALITY, 90});
  const cv::Mat decoded = cv::imread(file("grey.jpg").string(), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(decoded.type(), CV_8UC1) << "not a grey JPEG";
  Bytes neutral(decoded.data, decoded.data + kW * kH);
  neutral.resize(nv21FrameBytes(kW, kH), 128);
  writeBytes(file("grey.nv21"), neutral);
  ASSERT_EQ(lumivex("enhance -q grey.nv21 grey_out.nv21 --size 100x76").status, 0);
  const Bytes expectedLuma = readBytes(file("grey_out.nv21"));
  const cv::Mat expected(kH, kW, CV_8UC1, const_cast<uint8_t*>(expectedLuma.data()));

  const ToolRun toPng = lumivex("enhance grey.jpg out.png");
  ASSERT_EQ(toPng.status, 0) << toPng.errors;
  const cv::Mat png = cv::imread(file("out.png").string(), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(png.type(), CV_8UC1) << "written with colour";
  EXPECT_EQ(cv::norm(png, expected, cv::NORM_INF), 0);

  const ToolRun toJpeg = lumivex("enhance grey.jpg out.jpg");
  ASSERT_EQ(toJpeg.status, 0) << toJpeg.errors;
  const cv::Mat jpeg = cv::imread(file("out.jpg").string(), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(jpeg.type(), CV_8UC1) << "written with colour";
  // Encoded again at quality 95: near the enhanced luma, not equal to it.
  EXPECT_LT(cv::norm(jpeg, expected, cv::NORM_L1) / (kW * kH), 2.0);
}

// A JPEG's camera data go into the PNG it becomes, as an eXIf chunk.
TEST_F(ToolTest, JpegToPngCarriesTheCameraData) {
  cv::Mat photo(90, 100, CV_8UC3);
  cv::randu(photo, cv::Scalar::all(60), cv::Scalar::all(190));
  std::vector<uint8_t> jpeg;
  cv::imencode(".jpg", photo, jpeg);
  writeBytes(file("in.jpg"), withJpegSegments(jpeg, {{0xE1, exifPayload(1)}}));
  ASSERT_EQ(lumivex("enhance -q in.jpg out.png").status, 0);
  const Bytes exif = exifPayload(1);
  bool found = false;
  for (const Chunk& chunk : pngChunks(readBytes(file("out.png")))) {
    if (chunk.type == "eXIf") found = chunk.data == Bytes(exif.begin() + 6, exif.end());
  }
  EXPECT_TRUE(found) << "no eXIf chunk with the JPEG's TIFF block";
}

}  // namespace
}  // namespace tool_test
