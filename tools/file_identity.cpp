#include "file_identity.h"

#include <sys/stat.h>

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
  if (stat(folder.c_str(), &info) != 0) return false;
  identity = {info.st_dev, info.st_ino, slash == std::string::npos ? path : path.substr(slash + 1)};
  return true;
}

void refuseOverwritingInputs(const std::vector<std::string>& inputs,
                             const std::vector<std::pair<std::string, std::string>>& outputs) {
  std::vector<std::pair<FileIdentity, std::string>> taken;
  for (const std::string& input : inputs) {
    FileIdentity identity;
    if (identify(input, identity)) taken.push_back({identity, "an input"});
  }
  for (const auto& [path, role] : outputs) {
    FileIdentity identity;
    if (!identify(path, identity)) continue;
    for (const auto& [other, otherRole] : taken) {
      if (identity == other) {
        throw ToolError(path,
                        "the " + role + " would overwrite " + otherRole + ": choose another name");
      }
    }
    taken.push_back({identity, "the " + role});
  }
}

}  // namespace lumivex_tool
