#include "file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include "tool_error.h"

namespace lumivex_tool {

bool identify(const std::string& path, FileIdentity& identity) {
  if (path == "-" || path.empty()) return false;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    identity = {info.st_dev, info.st_ino, ""};
    return true;
  }
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (stat(folder.c_str(), &info) != 0) {
    // A folder yet to be made (--out-dir) holds no input; its files differ by name alone.
    identity = {0, 0, path};
    return true;
  }
  identity = {info.st_dev, info.st_ino, slash == std::string::npos ? path : path.substr(slash + 1)};
  return true;
}

namespace {

// A path's identity; "-" is the file behind standard input or output when that is a regular
// file (`lumivex enhance - - < photo.png >> photo.png`, or `>> input.nv21`).
bool identifyStream(const std::string& path, int descriptor, FileIdentity& identity) {
  if (path != "-") return identify(path, identity);
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity = {info.st_dev, info.st_ino, ""};
  return true;
}

}  // namespace

void refuseOverwritingInputs(const std::vector<std::string>& inputs,
                             const std::vector<std::pair<std::string, std::string>>& outputs) {
  std::vector<std::pair<FileIdentity, std::string>> taken;
  for (const std::string& input : inputs) {
    FileIdentity identity;
    if (identifyStream(input, STDIN_FILENO, identity)) taken.push_back({identity, "an input"});
  }
  for (const auto& [path, role] : outputs) {
    FileIdentity identity;
    if (!identifyStream(path, STDOUT_FILENO, identity)) continue;
    for (const auto& [other, otherRole] : taken) {
      if (identity == other) {
        throw ToolError(displayName(path, true),
                        "the " + role + " would overwrite " + otherRole + ": choose another name");
      }
    }
    taken.push_back({identity, "the " + role});
  }
}

}  // namespace lumivex_tool
