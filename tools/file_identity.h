// Which file a path names, told by device and inode rather than by spelling, so that
// "photo.jpg", "./photo.jpg", a hard link and a symbolic link to it are all the same file.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace lumivex_tool {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string leaf;  // for a file yet to be made: its name in the folder (device, inode)
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && leaf == other.leaf;
  }
};

// The identity of an existing file, or of the folder and name a new one would get; in a folder
// that does not exist, the path as written. "-" has none here.
bool identify(const std::string& path, FileIdentity& identity);

// Throws ToolError (before any work) when an output would replace an input or another output.
// "-" among the inputs or outputs stands for the file behind standard input or output.
// `outputs` pairs each output path with the role shown in the message ("--compare image").
void refuseOverwritingInputs(const std::vector<std::string>& inputs,
                             const std::vector<std::pair<std::string, std::string>>& outputs);

}  // namespace lumivex_tool
