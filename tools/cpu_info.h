// `lumivex info`: the library's version and the vector instruction sets of this CPU.
#pragma once

#include <string>

namespace lumivex_tool {

// The lines `lumivex info` prints.
std::string describeLibraryAndCpu();

}  // namespace lumivex_tool
