// The lumivex command: enhance photos, YUV4MPEG2 streams and raw NV21 frames from the shell.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <algorithm>
#include <thread>
#include <string>
#include <vector>

#include "cpu_info.h"
#include "enhance.h"
#include "frame.h"
#include "io.h"
#include "lumivex.h"
#include "tool_error.h"

namespace lumivex_tool {
namespace {

// run() prints this text to standard output for --help and to standard error when no command is
// given. The limits it quotes, such as 16384 a side or JPEG quality 1-100, are enforced separately
// by the parsing code below, so a change to one of them has to be made in both places.
const char kHelp[] =
    R"(usage: lumivex enhance IN OUT [options]          remove haze, restore local contrast
       lumivex enhance IN... --out-dir DIR [options]  many files, each into DIR
       lumivex info                               library version and the kernels it uses
       lumivex --help | --version

IN and OUT are files, or - for standard input and output:
  .png .jpg      a photo, enhanced through the RGBA front end; a PNG's transparency is kept,
                 16-bit PNG samples are written as 8-bit (said once), a JPEG keeps its EXIF
                 data and both keep their ICC colour profile
  .y4m           a YUV4MPEG2 stream with 4:2:0 chroma, enhanced frame by frame
  .nv21 .yuv     raw NV21 frames back to back (needs --size)
  .mp4 .mkv .mov .webm
                 a video file (where the tool was built with FFmpeg's libraries): any
                 container and codec they decode is read; the output keeps the input's
                 codec when it is H.264, HEVC, VP9, VP8, AV1 or FFV1, this build has its
                 encoder and the container holds it, else H.264 (VP9 in webm), or --codec.
                 Audio, subtitle and data streams are copied unchanged; frame times
                 (variable rates too), rotation, colour tags and metadata are kept. 10-bit
                 video becomes 8-bit.
The input's format is read from its first bytes; the output's from its name or --format.
Colour range: limited-range video (luma 16-235, chroma 16-240: most H.264 and HEVC, and
YUV4MPEG2 tagged XCOLORRANGE=LIMITED) is expanded to full range for the library and the result
compressed back, so the output stays within the limited levels and keeps its tag; full-range
input (photos, raw NV21, untagged YUV4MPEG2) goes through as it is.
The whole picture is enhanced: the tool extends each frame to the next multiple of 8 by
repeating its edge pixels, enhances it and crops it back. Photos below 72 pixels on a side pass
through unchanged, with a notice; sequences need at least 72x72.
No output (OUT, --compare, a file in --out-dir) may be one of the inputs, whatever its name;
standard output counts too. Outputs appear under their names only when complete, together;
a replaced file keeps its mode. Standard output, /dev/null, FIFOs and other files that are
not regular files are written in place.

options:
  --size WxH           frame size of raw NV21 input (e.g. --size 1280x720), at most
                       16384 a side
  --format FMT         output format: png, jpg, y4m, nv21, mp4, mkv, mov or webm (needed for
                       OUT = -; mp4 and mov to a pipe are written fragmented)
  --out-dir DIR        write each IN into DIR under its own name, in the format its name
                       gives; DIR is made if missing. One progress bar over all files; a file
                       that fails is named and the others go on; a summary line ends it.
  --threads N          the most threads the library gives one frame or photo (default:
                       the library's choice, the caller and its worker pool; 1 for each file
                       of a batch enhancing several at once)
  -j, --jobs N         --out-dir: enhance N files at once (default: the CPUs); the messages
                       still come in the order of the files
  --strength S         0 to 1 (default 1): how far the output goes from the input (0) toward
                       the enhanced picture (1), the library's own strength
  --rotate DEG         turn the output clockwise by 0, 90, 180 or 270 degrees (photos, clips
                       and raw NV21). A JPEG's EXIF orientation, or a video's rotation
                       (display matrix), is applied first and the output written upright,
                       without one; --rotate 0 just sets it upright. Without --rotate and
                       --mirror a video keeps its rotation as it is
  --mirror             flip the output left to right, after --rotate
  --library-region     enhance only what the library itself enhances, the top-left region
                       whose sides are multiples of 8, and pass the border through unchanged
                       (what a camera app gets)
  --nv21               photos: convert to NV21 and enhance through the NV21 front end,
                       as a camera app does
  --compare FILE       also write a before|after image (.png or .jpg) side by side, with a
                       thin white divider between them
  --compare-frame N    the frame for --compare (default: the first processed)
  --start N            skip the first N frames of a sequence (frames count from 0)
  --frames N           enhance at most N frames
  --quality Q          JPEG quality 1-100 (default 95)
  --codec C            video output: h264 (libx264), hevc (libx265), vp9 (libvpx-vp9), vp8
                       (libvpx), av1 (libsvtav1, else libaom-av1) or ffv1 (lossless); default
                       the input's codec where it is one of these
  --crf N              video quality, lower is better: h264 and hevc 0 (lossless) to 51, vp9
                       0 (lossless) to 63, av1 0 to 63, vp8 4 to 63. Default: near the
                       input's quality, from its bits per pixel per frame B (its video bit
                       rate, or the file's size over its duration, over the pixels a second):
                       crf = A - 6 log2(B / 0.1), A 21 for h264, 20 hevc, 21 vp9, 15 av1,
                       within 16-32 (h264, hevc), 15-45 (vp9), 12-45 (av1); the lowest for
                       uncompressed input or an unknown rate. vp8 gets the input's bit rate
                       instead. A notice says what was chosen
  --preset P           h264 and hevc speed: ultrafast ... medium (default) ... veryslow
  -q, --quiet          no progress bar and no notices
  --stats              sequences: end with the time per frame, all steps together and the
                       library's own part of it (what the enhancement costs on this machine)
  -h, --help           this text
  --version            tool and library versions

examples:
  lumivex enhance hazy.jpg clear.jpg --compare before_after.jpg
  lumivex enhance hazy.jpg gentle.jpg --strength 0.6
  lumivex enhance selfie.y4m upright.y4m --rotate 270 --mirror
  lumivex enhance holiday/*.jpg --out-dir enhanced
  lumivex enhance clip.nv21 out.nv21 --size 1920x1080 --start 30 --frames 60
  lumivex enhance clip.y4m frame.png --start 120 --frames 1
  lumivex enhance clip.mp4 out.mp4                     # sound and timing kept
  lumivex enhance clip.mov out.mkv --codec ffv1         # lossless
  lumivex enhance phone.mp4 upright.mp4 --rotate 0      # its rotation applied, written upright
  lumivex enhance clip.mp4 out.mp4 --crf 22 --preset slow --start 250 --frames 500
  ffmpeg -i clip.mp4 -pix_fmt yuv420p -f yuv4mpegpipe - | lumivex enhance - out.y4m
  lumivex enhance in.y4m - --format y4m | ffmpeg -i - -c:v libx264 out.mp4

Exit status:
  0  every input was enhanced
  2  a usage error, or an input that could not be read or enhanced (damaged or truncated
     photos included): one line names the file, and no output file is left for it
  3  a sequence or video was cut short or damaged: its complete frames were written, and a
     line says how many
)";

// strtod() alone would also take signs, leading spaces, exponents, hexadecimal, "inf" and "nan";
// the character list shuts those out. What passes the list can still be malformed: for "0.5.1"
// strtod() stops at the second point, and for "." it converts nothing, so in both cases *end is
// not the terminator and the text is refused.
double parseStrength(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  const bool plain = !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
  // `plain` is tested first, so an empty text is refused whatever strtod() made of it. The range
  // is written as a negated test because a NaN, which fails both comparisons, would then be
  // refused as well.
  if (!plain || *end != '\0' || !(value >= 0.0 && value <= 1.0)) {
    throw ToolError("--strength", "expected a number from 0 to 1, got '" + text + "'");
  }
  return value;
}

// Parses a decimal number and checks it against `least` and `most`, both inclusive. `option`
// becomes the subject of the ToolError, so callers pass the option as the user should see it
// named.
uint64_t parseCount(const std::string& option, const std::string& text, uint64_t least,
                    uint64_t most) {
  const std::string problem =
      "expected a whole number from " + std::to_string(least) +
      (most == std::numeric_limits<uint64_t>::max() ? " up" : " to " + std::to_string(most)) +
      ", got '" + text + "'";
  // With at most 18 digits the value stays below 10^18, well inside uint64_t, so std::stoull()
  // cannot throw its own out-of-range error. Leading zeros count toward the 18. Allowing digits
  // alone also matters because stoull() would accept "-1" and wrap it to a huge number.
  if (text.empty() || text.size() > 18 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    throw ToolError(option, problem);
  }
  const uint64_t value = std::stoull(text);
  if (value < least || value > most) throw ToolError(option, problem);
  return value;
}

// Splits at the first x or X, so "1280x720" gives 1280 and 720. The remainder goes to parseCount()
// whole: "1280x720x3" fails on "720x3", and "x720" fails on its empty width. Sides from 1 up are
// accepted here; the minimum of kMinEnhanceSize is not checked at this point.
void parseSize(const std::string& text, EnhanceOptions& options) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) {
    throw ToolError("--size", "expected WIDTHxHEIGHT such as 1280x720, got '" + text + "'");
  }
  options.width = static_cast<uint32_t>(parseCount("--size", text.substr(0, x), 1, kMaxFrameSide));
  options.height =
      static_cast<uint32_t>(parseCount("--size", text.substr(x + 1), 1, kMaxFrameSide));
}

// IN and OUT, or with --out-dir every input, and the options that depend on which it is.
void assignFiles(const std::vector<std::string>& files, EnhanceOptions& options) {
  // This waits until all options are read, so --compare-frame may stand before --compare on the
  // command line.
  if (options.compareFrameGiven && options.compare.empty()) {
    throw ToolError("--compare-frame", "needs --compare FILE");
  }
  // The parser refuses an empty folder name, so an empty outDir means that --out-dir was not
  // given. The two modes fill different fields: a batch sets `inputs`, a single run sets `input`
  // and `output`.
  if (!options.outDir.empty()) {
    if (files.empty()) throw ToolError("--out-dir", "needs at least one input file");
    for (const std::string& file : files) {
      // A file whose name really is "-" can still be given as "./-".
      if (file == "-") throw ToolError("--out-dir", "takes files, not standard input");
    }
    if (!options.compare.empty()) throw ToolError("--compare", "takes one input, not --out-dir");
    if (options.format != Format::None) {
      throw ToolError("--format", "with --out-dir each output keeps its input's name and format");
    }
    options.inputs = files;
    return;
  }
  if (files.size() != 2) {
    throw ToolError("enhance", "expected an input and an output file, got " +
                                   std::to_string(files.size()) +
                                   " (for many files use --out-dir; see lumivex --help)");
  }
  options.input = files[0];
  options.output = files[1];
}

// Options may come before, between or after IN and OUT; "--name=value" works too.
EnhanceOptions parseEnhance(const std::vector<std::string>& arguments) {
  EnhanceOptions options;
  // hardware_concurrency() may return 0 when the count is unknown, and max() turns that into one
  // job. A later --jobs replaces this default.
  options.jobs = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    // A lone "-" stands for a standard stream and therefore counts as a file. An empty argument
    // lands here too, since its argument[0] reads as the terminating NUL and not as a dash.
    if (optionsEnded || argument == "-" || argument[0] != '-') {
      files.push_back(argument);
      continue;
    }
    // The marker itself is dropped, and everything after it is a file: "-- -odd.jpg" names the
    // file "-odd.jpg". A second "--" would be taken as a file name.
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    const size_t equals = argument.find('=');
    // The cut is at the first equals sign, so "--compare=a=b.png" gives the value "a=b.png". Only
    // arguments with two dashes are split; "-j=4" stays whole and ends up as an unknown option.
    // `hasValue` is kept apart from `value` so that "--compare=" counts as an empty value and does
    // not swallow the next argument.
    if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      value = argument.substr(equals + 1);
      argument.resize(equals);
      hasValue = true;
    }
    // Returns the text after the equals sign, or else consumes the next argument by advancing the
    // loop's own `i`, so that the loop does not read it again as a file or option. Call it once
    // per option, because a second call would take a further argument. The next argument is taken
    // even if it begins with a dash: "--strength -1" reaches parseStrength(), which refuses it.
    const auto takeValue = [&](const char* what) {
      if (hasValue) return value;
      if (i + 1 >= arguments.size()) throw ToolError(argument, std::string("needs ") + what);
      return arguments[++i];
    };
    if (argument == "-q" || argument == "--quiet") {
      options.quiet = true;
    } else if (argument == "--stats") {
      options.stats = true;
    } else if (argument == "--nv21") {
      options.nv21 = true;
    } else if (argument == "--size") {
      parseSize(takeValue("a frame size WxH"), options);
    } else if (argument == "--format") {
      const std::string name = takeValue("a format");
      options.format = formatFromName(name);
      // Format::None also stands for "no --format given" in assignFiles(), so an unrecognized name
      // has to stop here or it would pass as an absent option.
      if (options.format == Format::None) {
        throw ToolError("--format", "expected png, jpg, y4m, nv21, mp4, mkv, mov or webm, got '" +
                                        name + "'");
      }
    } else if (argument == "--frames") {
      // Capping both --frames and --start at half the uint64_t range means that two parsed values
      // can be added without overflow. The lower bounds differ because a count starts at 1, while
      // frame numbers start at 0.
      options.frames = parseCount("--frames", takeValue("a frame count"), 1,
                                  std::numeric_limits<uint64_t>::max() / 2);
      options.framesGiven = true;
    } else if (argument == "--start") {
      options.start = parseCount("--start", takeValue("a frame number"), 0,
                                 std::numeric_limits<uint64_t>::max() / 2);
    } else if (argument == "--compare") {
      options.compare = takeValue("a file name");
      // A "--compare=" with nothing after it would otherwise look the same as no comparison at
      // all, since an empty string is how assignFiles() recognizes that.
      if (options.compare.empty() || options.compare == "-") {
        throw ToolError("--compare", "needs a file name (.png or .jpg)");
      }
    } else if (argument == "--compare-frame") {
      options.compareFrame = parseCount("--compare-frame", takeValue("a frame number"), 0,
                                        std::numeric_limits<uint64_t>::max() / 2);
      // Frame 0 is a valid choice, so the number alone cannot show whether the option was given;
      // this flag does.
      options.compareFrameGiven = true;
    } else if (argument == "--strength") {
      options.strength = parseStrength(takeValue("a number from 0 to 1"));
    } else if (argument == "--rotate") {
      const uint64_t degrees = parseCount("--rotate", takeValue("0, 90, 180 or 270"), 0, 270);
      // parseCount() has already limited the value to 0-270, which leaves 0, 90, 180 and 270 as
      // the only multiples of 90. A value such as 45 passes the range and is refused here.
      if (degrees % 90 != 0) {
        throw ToolError("--rotate", "expected 0, 90, 180 or 270, got " + std::to_string(degrees));
      }
      options.rotation = static_cast<uint32_t>(degrees);
      // "--rotate 0" is a request of its own: it sets a picture upright, while leaving the option
      // out lets a video keep its rotation. The angle is 0 in that request, so the flag has to
      // carry the difference.
      options.rotationGiven = true;
    } else if (argument == "--mirror") {
      options.mirror = true;
    } else if (argument == "--library-region") {
      options.libraryRegion = true;
    } else if (argument == "--out-dir") {
      options.outDir = takeValue("a folder");
      if (options.outDir.empty() || options.outDir == "-") {
        throw ToolError("--out-dir", "needs a folder name");
      }
    } else if (argument == "--threads") {
      options.threads =
          static_cast<uint32_t>(parseCount(argument, takeValue("a number of threads"), 1, 256));
      options.threadsGiven = true;
    } else if (argument == "--jobs" || argument == "-j") {
      // Passing `argument` makes an error name the spelling that was typed, -j or --jobs.
      options.jobs = static_cast<unsigned>(parseCount(argument, takeValue("a number of files"), 1, 256));
    } else if (argument == "--codec") {
      options.codec = takeValue("a codec (h264, hevc, vp9, vp8, av1 or ffv1)");
    } else if (argument == "--crf") {
      // 63 is the widest limit among the codecs in the help text. The codec may follow later on
      // the command line or come from the input, so a narrower limit cannot be applied yet: "--crf
      // 60" parses here even beside "--codec h264", whose range ends at 51.
      options.crf = static_cast<int>(parseCount("--crf", takeValue("a quality"), 0, 63));
    } else if (argument == "--preset") {
      options.preset = takeValue("an encoder preset");
      // This checks the form of the name, lowercase letters only, and not whether an encoder has
      // such a preset.
      if (options.preset.empty() ||
          options.preset.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
        throw ToolError("--preset", "expected a preset name such as medium or slow, got '" +
                                        options.preset + "'");
      }
    } else if (argument == "--quality") {
      options.quality = static_cast<int>(parseCount("--quality", takeValue("a quality"), 1, 100));
    } else {
      // Short options cannot be joined to a value or to each other, so "-j4" arrives here as well.
      throw ToolError(argument, "unknown option (see lumivex --help)");
    }
  }
  // Called last because the meaning of the files, and the conflicts with --compare and --format,
  // depend on options that may follow them.
  assignFiles(files, options);
  return options;
}

// Picks the command and returns the exit status of the process. Usage errors are thrown as
// ToolError and left to main() to print.
int run(const std::vector<std::string>& arguments) {
  const std::string command = arguments.empty() ? "" : arguments[0];
  // The search covers all arguments before anything is parsed, so "lumivex enhance --help" shows
  // the help instead of complaining about missing files.
  for (const std::string& argument : arguments) {
    if (argument == "-h" || argument == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
  }
  // Recognized in first place only; after "enhance" the same word goes to parseEnhance(), which
  // does not know it.
  if (command == "--version") {
    std::printf("lumivex %s (liblumivex %s)\n", LUMIVEX_TOOL_VERSION, tovacommon_getVersion());
    return 0;
  }
  // With further arguments this test fails and "info" falls through to the final throw, which has
  // a message for that case.
  if (command == "info" && arguments.size() == 1) {
    std::fputs(describeLibraryAndCpu().c_str(), stdout);
    return 0;
  }
  if (command == "enhance") {
    // The command name is cut off, so parseEnhance() sees only options and files.
    return runEnhance(parseEnhance({arguments.begin() + 1, arguments.end()}));
  }
  if (command.empty()) {
    // Without a command the text goes to standard error with a failing status, so a pipeline
    // reading standard output does not receive it as data.
    std::fputs(kHelp, stderr);
    return kExitError;
  }
  throw ToolError(command, command == "info" ? "takes no arguments"
                                             : "unknown command (use enhance or info; see "
                                               "lumivex --help)");
}

}  // namespace
}  // namespace lumivex_tool

// Sets up the allocator and signal handling, then runs the command inside a catch-all, so that a
// failure ends in one "lumivex:" line on standard error and a defined exit status.
int main(int argc, char** argv) {
  using lumivex_tool::kExitError;
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
  // A photo or frame goes through buffers of several megabytes each. By default the C library
  // maps each one afresh and unmaps it when freed, so every photo of a batch paid for its
  // pages again (faults, zeroing, and TLB flushes across the batch's threads took more time
  // than the enhancement). Kept on the heap and not handed back, they are reused instead.
  // 32 MB is the most the C library takes; larger buffers are still mapped.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // Free memory at the top of the heap goes back to the system only once it exceeds 256 MB.
  // Setting either threshold also turns off glibc's own adjustment of the mapping threshold, so
  // the values stay as given here.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  // This must come before run(), which may create outputs under hidden temporary names; a signal
  // arriving earlier than the handlers would leave such a file behind.
  lumivex_tool::installCleanupOnSignals();
  try {
    return lumivex_tool::run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const lumivex_tool::ToolError& error) {
    // Standard output is flushed first so that text still in its buffer comes out ahead of the
    // error line when both go to the same terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "lumivex: %s: %s\n", error.subject.c_str(), error.what());
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler has to stand before the general
    // one to be chosen. The message is a fixed string and needs no further std::string to be
    // built.
    std::fprintf(stderr, "lumivex: out of memory\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lumivex: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "lumivex: unknown failure\n");
  }
  // Reached only after one of the handlers, since the try block itself returns the status from
  // run().
  return kExitError;
}
