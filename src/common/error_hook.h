// OpenCV's errors end here: one fatal log line under the tag "tova", then abort().
#pragma once

namespace orvan {

extern const char kVersionText[];

// OpenCV error callback (cv::ErrorCallback). Never returns.
[[noreturn]] int opencvErrorHook(int status, const char* funcName, const char* errMsg,
                                 const char* fileName, int line, void* userdata);

}  // namespace orvan
