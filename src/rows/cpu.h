// Optional x86 instruction sets, checked once per process. On other targets every query
// answers false.
#pragma once

namespace orvan {

bool cpuHasSsse3();
bool cpuHasAvx2();

}  // namespace orvan
