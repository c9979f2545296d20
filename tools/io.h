// Files and standard streams: reading with a look at the first bytes, and writing through a
// temporary file beside the target that is renamed into place only when all went well.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace lumivex_tool {

// A file or standard input ("-"), read front to back. Failures throw ToolError naming it.
class InputStream {
 public:
  explicit InputStream(const std::string& path);
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  const std::string& name() const { return shownName; }
  // Bytes of a regular file, or -1 for a pipe or terminal.
  int64_t fileSize() const { return size; }
  // Up to n of the next bytes, left in the stream.
  std::string peek(size_t n);
  // Reads up to n bytes; fewer only at the end of the stream.
  size_t read(uint8_t* destination, size_t n);
  // Everything that is left.
  std::vector<uint8_t> readAll();
  // Moves to byte `offset` of a regular file (bytes peeked are dropped); false for a stream.
  bool seek(int64_t offset);

 private:
  std::string shownName;
  std::FILE* file = nullptr;
  bool owned = false;
  int64_t size = -1;
  std::string pending;  // bytes peeked and not yet read
};

// A file written under a temporary name beside the target, or standard output ("-").
// commit() renames it into place; destruction without commit() removes it, and so does an
// interrupt signal while it is open.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& name() const { return shownName; }
  void write(const void* data, size_t n);
  // Moves to byte `offset` of what was written, for formats that fill in an index at the end;
  // false where the output cannot seek (a pipe), and seekable() tells that in advance.
  bool seek(int64_t offset);
  bool seekable() const;
  void commit();

 private:
  void discard();
  std::string target;
  std::string shownName;
  std::string temporary;  // "" for standard output
  std::FILE* file = nullptr;
  int slot = -1;  // entry in the interrupt clean-up table
};

// Removes the open temporary files and ends the process on SIGINT, SIGTERM and SIGHUP.
void installCleanupOnSignals();

}  // namespace lumivex_tool
