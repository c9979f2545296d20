#include "enhance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "enhance_steps.h"
#include "file_identity.h"
#include "io.h"
#include "progress.h"
#include "tool_error.h"
#include "video.h"
#include "worker_thread.h"
#include "y4m.h"

namespace lumivex_tool {
namespace {

// Where the lines of the file a batch thread works on go until the batch prints them in order;
// null: straight to standard error.
thread_local std::string* fileMessages = nullptr;

std::string lowerExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

Format outputFormat(const EnhanceOptions& options, const std::string& outputPath) {
  if (options.format != Format::None) return options.format;
  const std::string shown = displayName(outputPath, true);
  if (outputPath == "-") {
    throw ToolError(shown, "give its format with --format (png, jpg, y4m, nv21, mp4, mkv, mov or "
                           "webm)");
  }
  const Format format = formatFromPath(outputPath);
  if (format == Format::None) {
    throw ToolError(shown,
                    "unknown output format: name it .png, .jpg, .y4m, .nv21, .mp4, .mkv, .mov or "
                    ".webm, or give --format");
  }
  return format;
}

InputKind detectInput(InputStream& input, const EnhanceOptions& options,
                      const std::string& inputPath) {
  const std::string head = input.peek(9);
  const bool png = head.compare(0, 4, "\x89PNG") == 0;
  const bool jpeg = head.compare(0, 3, "\xFF\xD8\xFF") == 0;
  const bool y4m = head == kY4mMagic;
  if (options.width != 0) {
    if (y4m || png || jpeg) {
      throw ToolError(input.name(), std::string("is a ") + (y4m ? "YUV4MPEG2 stream" : "photo") +
                                        ", which carries its own size: --size is for raw NV21");
    }
    return InputKind::Nv21;
  }
  if (y4m) return InputKind::Y4m;
  if (png || jpeg) return InputKind::Image;
  if (head.empty()) throw ToolError(input.name(), "is empty");
  if (formatFromPath(inputPath) == Format::Nv21) {
    throw ToolError(input.name(), "raw NV21 input needs its frame size: add --size WxH");
  }
  if (isVideoFile(input)) return InputKind::Video;
  throw ToolError(input.name(), std::string("unknown format: lumivex reads PNG and JPEG photos, "
                                            "YUV4MPEG2 streams, ") +
                                    (videoSupportBuilt()
                                         ? "video files (mp4, mov, mkv, webm, ...) "
                                         : "") +
                                    "and raw NV21 frames with --size WxH");
}

// One input to one output, every check first.
int enhanceOneUnchecked(const EnhanceOptions& options, const std::string& inputPath,
                        const std::string& outputPath, bool showProgress) {
  const Format format = outputFormat(options, outputPath);
  if (outputPath == "-" && isatty(1) == 1) {
    throw ToolError("standard output", "is a terminal; redirect it to a file or a pipe");
  }
  InputStream input(inputPath);
  const InputKind kind = detectInput(input, options, inputPath);
  if (kind == InputKind::Image) {
    return enhancePhoto(input, options, format, outputPath, showProgress);
  }
  return enhanceSequence(input, kind, options, format, outputPath, showProgress);
}

// The ToolError for the exception being handled, named after `subject` when it is not one
// already: an allocation that failed (std::bad_alloc, or OpenCV's out-of-memory error) or any
// other exception from OpenCV or the standard library.
ToolError currentFailure(const std::string& subject) {
  try {
    throw;
  } catch (const ToolError& error) {
    return error;
  } catch (const std::bad_alloc&) {
    return ToolError(subject, "out of memory");
  } catch (const cv::Exception& error) {
    if (error.code == cv::Error::StsNoMem) {
      return ToolError(subject, "out of memory (OpenCV: " + error.err + ")");
    }
    return ToolError(subject,
                     "cannot enhance it: OpenCV error in " + error.func + ": " + error.err);
  } catch (const std::exception& error) {
    return ToolError(subject, std::string("cannot enhance it: ") + error.what());
  } catch (...) {
    return ToolError(subject, "cannot enhance it: unknown failure");
  }
}

// One input to one output, every check first. Every failure comes out as a ToolError.
int enhanceOne(const EnhanceOptions& options, const std::string& inputPath,
               const std::string& outputPath, bool showProgress) {
  try {
    return enhanceOneUnchecked(options, inputPath, outputPath, showProgress);
  } catch (...) {
    throw currentFailure(displayName(inputPath, false));
  }
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The files of a batch, enhanced by any number of threads, and what each said, handed out in
// the order of the files whatever order they finish in.
class BatchResults {
 public:
  struct File {
    std::string messages;  // its lines, as they go to standard error
    int status = kExitSuccess;
  };
  explicit BatchResults(size_t count) : files(count), done(count, false) {}

  // Takes files until none is left.
  void work(const EnhanceOptions& options,
            const std::vector<std::pair<std::string, std::string>>& targets) {
    for (size_t i = next++; i < files.size(); i = next++) {
      File file;
      fileMessages = &file.messages;
      try {
        file.status = enhanceOne(options, options.inputs[i], targets[i].first, false);
      } catch (const ToolError& error) {
        file.messages += "lumivex: " + error.subject + ": " + error.what() + "\n";
        file.status = kExitError;
      } catch (const std::exception& error) {
        file.messages += "lumivex: " + options.inputs[i] + ": " + error.what() + "\n";
        file.status = kExitError;
      }
      fileMessages = nullptr;
      std::lock_guard<std::mutex> lock(mutex);
      files[i] = std::move(file);
      done[i] = true;
      finished.notify_all();
    }
  }

  // File i's result, once it is done.
  File take(size_t i) {
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [&] { return done[i]; });
    return std::move(files[i]);
  }

 private:
  std::vector<File> files;
  std::vector<bool> done;
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
};

// Each input into --out-dir under its own name, --jobs files at a time, one progress bar over
// the files. A failed file is reported under its name and the rest go on; the messages come in
// the order of the files, and a summary line ends the batch.
int enhanceIntoFolder(const EnhanceOptions& options) {
  struct stat info {};
  const bool folderExists = stat(options.outDir.c_str(), &info) == 0;
  if (folderExists && !S_ISDIR(info.st_mode)) {
    throw ToolError("--out-dir", options.outDir + " is not a folder");
  }
  std::vector<std::pair<std::string, std::string>> targets;
  for (const std::string& input : options.inputs) {
    targets.push_back({options.outDir + "/" + baseName(input), "output of " + input});
  }
  refuseOverwritingInputs(options.inputs, targets);
  // Made only for a batch that passed its checks.
  if (!folderExists && mkdir(options.outDir.c_str(), 0777) != 0) {
    throw ToolError(options.outDir, std::string("cannot make the folder: ") + std::strerror(errno));
  }

  ProgressBar progress(
      !options.quiet && options.inputs.size() > 1 && ProgressBar::stderrIsTerminal(),
      options.inputs.size(), "file");
  const auto started = std::chrono::steady_clock::now();
  BatchResults results(options.inputs.size());
  const size_t workers = std::min<size_t>(std::max(options.jobs, 1u), options.inputs.size());
  // Several files at once keep the CPUs busy by themselves: each file then runs on its own
  // thread alone, and neither the library's pool nor OpenCV's waits (spinning) for work that
  // another file's thread could have done.
  EnhanceOptions jobOptions = options;
  if (workers > 1) {
    if (!options.threadsGiven) jobOptions.threads = 1;
    cv::setNumThreads(1);
  }
  std::vector<std::thread> threads;
  for (size_t w = 0; w < workers; ++w) {
    threads.push_back(startWorker([&] { results.work(jobOptions, targets); }));
  }
  int status = kExitSuccess;
  size_t failed = 0;
  for (size_t i = 0; i < options.inputs.size(); ++i) {
    const BatchResults::File file = results.take(i);
    if (!file.messages.empty()) {
      ProgressBar::clearForMessage();
      std::fputs(file.messages.c_str(), stderr);
    }
    failed += file.status == kExitError ? 1 : 0;
    if (file.status == kExitError || status == kExitSuccess) status = file.status;
    progress.update(i + 1);
  }
  for (std::thread& thread : threads) thread.join();
  progress.finish();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char summary[160];
  std::snprintf(summary, sizeof summary, "%zu file%s: %zu enhanced, %zu failed, %.1f s",
                options.inputs.size(), options.inputs.size() == 1 ? "" : "s",
                options.inputs.size() - failed, failed, seconds);
  notify(options, summary);
  return status;
}

}  // namespace

bool isImage(Format format) { return format == Format::Png || format == Format::Jpeg; }

bool isVideo(Format format) {
  return format == Format::Mp4 || format == Format::Mkv || format == Format::Mov ||
         format == Format::Webm;
}

void report(const std::string& text) {
  const std::string line = "lumivex: " + text + "\n";
  if (fileMessages != nullptr) {
    *fileMessages += line;
    return;
  }
  ProgressBar::clearForMessage();
  std::fputs(line.c_str(), stderr);
}

void notify(const EnhanceOptions& options, const std::string& text) {
  if (options.quiet || text.empty()) return;
  report(text);
}

std::string writeImage(OutputFile& output, const cv::Mat& pixels, Format format, int quality,
                       const PhotoMetadata& metadata) {
  std::vector<uint8_t> encoded;
  std::string notice;
  if (format == Format::Jpeg) {
    cv::Mat rgb = pixels;
    if (pixels.channels() == 4) cv::cvtColor(pixels, rgb, cv::COLOR_RGBA2RGB);
    if (pixels.channels() == 2) cv::extractChannel(pixels, rgb, 0);  // grey, alpha dropped
    encoded = encodeJpeg(rgb, quality, metadata, output.name());
  } else {
    encoded = encodePng(pixels, metadata, output.name(), &notice);
  }
  output.write(encoded.data(), encoded.size());
  return notice.empty() ? notice : output.name() + ": " + notice;
}

cv::Mat sideBySide(const cv::Mat& before, const cv::Mat& after) {
  // Two pixels, and one more per 500 columns of a large picture, so it shows when scaled down.
  const int dividerWidth = 2 + before.cols / 500;
  const cv::Mat divider(before.rows, dividerWidth, before.type(), cv::Scalar::all(255));
  cv::Mat joined;
  cv::hconcat(std::vector<cv::Mat>{before, divider, after}, joined);
  return joined;
}

Format formatFromName(const std::string& name) {
  if (name == "png") return Format::Png;
  if (name == "jpg" || name == "jpeg") return Format::Jpeg;
  if (name == "y4m") return Format::Y4m;
  if (name == "nv21" || name == "yuv") return Format::Nv21;
  if (name == "mp4" || name == "m4v") return Format::Mp4;
  if (name == "mkv") return Format::Mkv;
  if (name == "mov") return Format::Mov;
  if (name == "webm") return Format::Webm;
  return Format::None;
}

Format formatFromPath(const std::string& path) { return formatFromName(lowerExtension(path)); }

int runEnhance(const EnhanceOptions& options) {
  if (!options.compare.empty() && !isImage(formatFromPath(options.compare))) {
    throw ToolError(options.compare, "a --compare image is named .png or .jpg");
  }
  if (!options.outDir.empty()) return enhanceIntoFolder(options);
  std::vector<std::pair<std::string, std::string>> outputs = {{options.output, "output"}};
  if (!options.compare.empty()) outputs.push_back({options.compare, "--compare image"});
  refuseOverwritingInputs({options.input}, outputs);
  if (options.compare == options.output) {
    throw ToolError(options.compare, "is both the output and the --compare image");
  }
  return enhanceOne(options, options.input, options.output, true);
}

}  // namespace lumivex_tool
