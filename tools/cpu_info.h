// `lumivex info`: the library's version, this CPU's vector sets and the kernels in use.
#pragma once

#include <string>

namespace lumivex_tool {

// The lines `lumivex info` prints.
std::string describeLibraryAndCpu();

}  // namespace lumivex_tool
