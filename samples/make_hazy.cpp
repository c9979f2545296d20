// Makes a hazy photo from a clear one with the atmospheric scattering model
//   I = J t + A (1 - t)
// J the clear photo, A the airlight (a bright, slightly blue grey), t the transmission. Haze
// grows with distance; lacking depth, t falls from the bottom of the frame (near) to its top.
//   g++ -O2 -o /tmp/make_hazy samples/make_hazy.cpp $(pkg-config --cflags --libs opencv4)
//   /tmp/make_hazy samples/coffee.png samples/coffee_hazy.png
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_hazy CLEAR.png HAZY.png\n");
    return 2;
  }
  const cv::Mat clear = cv::imread(argv[1], cv::IMREAD_COLOR);
  if (clear.empty()) {
    std::fprintf(stderr, "make_hazy: cannot read %s\n", argv[1]);
    return 2;
  }
  const double airlight[3] = {242.0, 236.0, 230.0};  // B, G, R
  cv::Mat hazy(clear.size(), CV_8UC3);
  for (int y = 0; y < clear.rows; ++y) {
    const double t = 0.30 + 0.30 * y / (clear.rows - 1);  // 0.30 at the top, 0.60 at the bottom
    for (int x = 0; x < clear.cols; ++x) {
      const cv::Vec3b j = clear.at<cv::Vec3b>(y, x);
      cv::Vec3b& out = hazy.at<cv::Vec3b>(y, x);
      for (int c = 0; c < 3; ++c) out[c] = cv::saturate_cast<uint8_t>(j[c] * t + airlight[c] * (1.0 - t));
    }
  }
  if (!cv::imwrite(argv[2], hazy)) {
    std::fprintf(stderr, "make_hazy: cannot write %s\n", argv[2]);
    return 2;
  }
  return 0;
}
