// The main of the test executables that can run with every entry held to one path:
//   kernel_tests --row_path=Sse2 [gtest flags]
// makes each entry choose as if this CPU ran nothing wider than SSE2, so one machine runs the
// whole suite once per path it has. A path this CPU cannot run exits with kSkipped, which
// CTest reports as skipped, not passed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "rows/row_paths.h"

namespace {

constexpr int kSkipped = 77;
constexpr const char kFlag[] = "--row_path=";

constexpr orvan::RowPath kPaths[] = {orvan::RowPath::Scalar, orvan::RowPath::Sse2,
                                     orvan::RowPath::Ssse3,  orvan::RowPath::Avx2,
                                     orvan::RowPath::Avx512, orvan::RowPath::Neon};

}  // namespace

int main(int argc, char** argv) {
  // The flag is taken out before GoogleTest reads the rest.
  const char* wanted = nullptr;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kFlag, sizeof(kFlag) - 1) == 0) {
      wanted = argv[i] + sizeof(kFlag) - 1;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (wanted != nullptr) {
    const orvan::RowPath* found = nullptr;
    for (const orvan::RowPath& path : kPaths) {
      if (std::string(orvan::rowPathName(path)) == wanted) found = &path;
    }
    if (found == nullptr) {
      std::fprintf(stderr, "unknown row path '%s'\n", wanted);
      return 2;
    }
    if (!orvan::rowPathRunsHere(*found)) {
      std::printf("this CPU has no %s path: skipped\n", wanted);
      return kSkipped;
    }
    if (!orvan::limitRowPathsForTesting(*found) || orvan::rowPathCeiling() != *found) {
      std::fprintf(stderr, "could not hold the entries to %s\n", wanted);
      return 2;
    }
    std::printf("every entry held to the %s path\n", wanted);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
