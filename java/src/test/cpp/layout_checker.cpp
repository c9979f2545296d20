// The native side's verdict on NV21 calls, for the Java layout tests: each line of standard
// input describes one LumivexWrapper::process call over two blocks of memory, the arena A
// (the Java test's buffer) and the held pairs H, and gets one line back, "accept" or
// "refuse <the fatal line>". Each call runs in a child process of its own, so a refusal ends
// only the child. Lines read
//   width height arenaBytes heldBytes inLuma inLumaStride inChroma inChromaStride
//   outLuma outLumaStride outChroma outChromaStride
// with every plane as A<offset> or H<offset>.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "lumivex.h"

namespace {

struct PlaneRef {
  bool held = false;
  size_t offset = 0;
};

bool parsePlane(const std::string& text, PlaneRef& plane) {
  if (text.size() < 2 || (text[0] != 'A' && text[0] != 'H')) return false;
  plane.held = text[0] == 'H';
  plane.offset = std::stoull(text.substr(1));
  return true;
}

struct Case {
  uint32_t width = 0, height = 0;
  size_t arenaBytes = 0, heldBytes = 0;
  PlaneRef planes[4];  // inLuma, inChroma, outLuma, outChroma
  uint32_t strides[4] = {};
};

bool parseCase(const std::string& line, Case& c) {
  std::istringstream in(line);
  std::string planes[4];
  in >> c.width >> c.height >> c.arenaBytes >> c.heldBytes;
  for (int i = 0; i < 4; ++i) in >> planes[i] >> c.strides[i];
  if (!in) return false;
  for (int i = 0; i < 4; ++i) {
    if (!parsePlane(planes[i], c.planes[i])) return false;
  }
  return true;
}

// In the child: the call, over freshly allocated blocks; returns only if it was accepted.
void runCall(const Case& c) {
  std::vector<uint8_t> arena(c.arenaBytes + 1), held(c.heldBytes + 1);
  uint8_t* at[4];
  for (int i = 0; i < 4; ++i) {
    at[i] = (c.planes[i].held ? held.data() : arena.data()) + c.planes[i].offset;
  }
  orvan::LumivexWrapper wrapper(c.width, c.height);
  wrapper.init();
  uint32_t x, y, w, h;
  wrapper.process(at[0], at[1], c.strides[0], c.strides[1], at[2], at[3], c.strides[2],
                  c.strides[3], x, y, w, h);
}

// "accept", or "refuse " and the last line the child wrote to standard error.
std::string verdict(const Case& c) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "error: pipe";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "error: fork";
  if (child == 0) {
    close(pipeFds[0]);
    dup2(pipeFds[1], STDERR_FILENO);
    runCall(c);
    _exit(0);
  }
  close(pipeFds[1]);
  std::string said;
  char chunk[512];
  for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;) said.append(chunk, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "accept";
  while (!said.empty() && said.back() == '\n') said.pop_back();
  const size_t lastLine = said.rfind('\n');
  if (lastLine != std::string::npos) said = said.substr(lastLine + 1);
  return "refuse " + said;
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    Case c;
    std::cout << (parseCase(line, c) ? verdict(c) : "error: cannot read \"" + line + "\"") << '\n';
  }
  return 0;
}
