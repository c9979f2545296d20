#include "stages/blur_stage.h"

#include <opencv2/imgproc.hpp>

#include "stages/calling_thread.h"

namespace orvan {

BlurStage::BlurStage(const cv::Mat& source, float sigma, const cv::Mat& destination)
    : StageNode(1, 1, 1), source(source), sigma(sigma), destination(destination) {}

void BlurStage::finish() {
  // The engine runs on the caller's thread alone, and a level of a few hundred pixels gains
  // nothing from OpenCV's thread pool.
  runOnCallingThread([this] {
    // The kernel size follows from sigma (13 taps at 2.0). destination already has the
    // source's size and type, so OpenCV writes into the shared pixels and allocates none.
    const double s = static_cast<double>(sigma);
    cv::GaussianBlur(source, destination, cv::Size(0, 0), s, s, cv::BORDER_DEFAULT);
  });
}

}  // namespace orvan
