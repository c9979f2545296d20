// The one kind of failure the tool reports: a file (or option) and what is wrong with it.
#pragma once

#include <stdexcept>
#include <string>

namespace lumivex_tool {

// Printed as "lumivex: SUBJECT: MESSAGE"; the tool then exits with status 2.
class ToolError : public std::runtime_error {
 public:
  ToolError(std::string subject, const std::string& message)
      : std::runtime_error(message), subject(std::move(subject)) {}
  std::string subject;  // a file name, "standard input", or an option such as "--size"
};

// The name shown for a path in messages: "-" is a stream.
inline std::string displayName(const std::string& path, bool forOutput) {
  if (path != "-") return path;
  return forOutput ? "standard output" : "standard input";
}

}  // namespace lumivex_tool
