#include "stages/blur_stage.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace orvan {

BlurStage::BlurStage(const cv::Mat& source, float sigma, const cv::Mat& destination)
    : StageNode(1, 1, 1), source(source), sigma(sigma), destination(destination) {}

void BlurStage::finish() {
  // The engine runs on the caller's thread alone, and a level of a few hundred pixels gains
  // nothing from OpenCV's thread pool. A one-item parallel_for_ runs its body right here, and
  // OpenCV runs a parallel_for_ nested in it sequentially, so the blur stays on this thread.
  cv::parallel_for_(cv::Range(0, 1), [this](const cv::Range&) {
    // The kernel size follows from sigma (13 taps at 2.0). destination already has the
    // source's size and type, so OpenCV writes into the shared pixels and allocates none.
    const double s = static_cast<double>(sigma);
    cv::GaussianBlur(source, destination, cv::Size(0, 0), s, s, cv::BORDER_DEFAULT);
  });
}

}  // namespace orvan
