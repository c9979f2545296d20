// Files and standard streams: reading with a look at the first bytes, and writing outputs that
// appear under their names only when complete.
#pragma once

#include <sys/stat.h>
#include <sys/uio.h>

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

// An output, made so that nothing with its name exists until it is complete.
//   - A new or replaced regular file is written to an unnamed file in the target's folder
//     (O_TMPFILE), or where the filesystem cannot make one, to a hidden name beside it
//     (".NAME.lumivex-XXXXXX") that every ending signal removes. commit() links the finished
//     file under a hidden name and renames it over the target, so a reader sees the old file
//     or the whole new one. A replaced file keeps its mode, and its owner and group where the
//     process may set them. A symbolic link stays: the file it names is replaced.
//   - Standard output ("-", /dev/stdout) and an existing target that is not a regular file (a
//     character device such as /dev/null, a FIFO, a socket, a terminal) are written in place
//     and never replaced.
//   - A folder is refused when the output is opened, before any work is written.
// Destruction without commit() leaves the target as it was (an in-place output keeps what was
// written). Failures throw ToolError naming the output.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& name() const { return shownName; }
  void write(const void* data, size_t n);
  // The parts one after another, with one system call where the system takes them all.
  void write(const struct iovec* parts, int count);
  // Moves to byte `offset` of what was written, for formats that fill in an index at the end;
  // false where the output cannot seek (a pipe), and seekable() tells that in advance.
  bool seek(int64_t offset);
  bool seekable() const;
  // Writes everything out and gives a new file its hidden name beside the target: every
  // failure but the last rename happens here. Once staged, commit() only renames.
  void stage();
  void commit();

 private:
  enum class Kind { InPlace, Unnamed, Named };
  void openInPlace(const std::string& path, bool standardOutput);
  void openReplacement(const std::string& folder, const std::string& leaf, bool exists,
                       const struct stat& existing);
  void keepOwnerAndMode(int descriptor, const struct stat& existing);
  void discard();
  Kind kind = Kind::InPlace;
  std::string target;  // the regular file to create or replace
  std::string shownName;
  std::string temporary;  // the hidden name, while one exists
  std::FILE* file = nullptr;
  bool ownsFile = false;
  bool staged = false;
  int slot = -1;  // entry in the signal clean-up table while `temporary` exists
};

// Stages every output, then commits them: an output that cannot be written fails before any
// target is touched, so either all are replaced or none is.
void commitAll(const std::vector<OutputFile*>& outputs);

// Removes the hidden temporary files on every signal that ends the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGABRT, SIGUSR1, SIGALRM, SIGXFSZ, ...), then ends it by that
// signal. A signal ignored when the process starts (nohup, trap '' PIPE) stays ignored, and
// one with a handler already installed (a sanitizer's) keeps it.
void installCleanupOnSignals();

// A test seam: with LUMIVEX_TOOL_NAMED_TEMPORARIES=1 in the environment, outputs use the
// hidden-name scheme even where the filesystem makes unnamed files, so tests can reach it.
bool namedTemporariesForced();

}  // namespace lumivex_tool
