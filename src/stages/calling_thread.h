// Runs an OpenCV call on the calling thread alone. OpenCV runs a one-item parallel_for_ in
// place and every parallel loop nested inside it sequentially, so whatever body calls stays on
// this thread. (The nesting mark is process-wide: while body runs, other threads' OpenCV loops
// also run sequentially.)
#pragma once

#include <opencv2/core/utility.hpp>

namespace orvan {

template <class Body>
void runOnCallingThread(const Body& body) {
  cv::parallel_for_(cv::Range(0, 1), [&body](const cv::Range&) { body(); });
}

}  // namespace orvan
