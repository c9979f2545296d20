// Room for a front end's memory, checked by the JNI layer before the library allocates it. The
// library ends the process when an allocation fails inside init or a frame, so before an engine
// is built (and before an RGBA front end's first frame makes its two NV21 planes) one block of
// at least what that step allocates is allocated and freed again, untouched; if the allocator
// cannot give it, the Java side gets OutOfMemoryError instead and the library is not called.
// The byte counts are upper bounds of the library's own allocations, with room to spare: a C++
// test builds each front end with no more address space than they name.
#pragma once

#include <cstdint>

namespace lumivex_jni {

// Bytes LumivexWrapper::init allocates at most for a frame of width x height.
uint64_t nv21EngineBytes(uint32_t width, uint32_t height);
// Bytes LumivexAppApi::init allocates at most for a frame of width x height.
uint64_t rgbaEngineBytes(uint32_t width, uint32_t height);
// Bytes the first LumivexAppApi::process allocates at most: the NV21 planes of the region.
uint64_t rgbaFramePlaneBytes(uint32_t width, uint32_t height);

// Whether a block of bytes can be allocated now: it is allocated and freed, never touched.
bool roomFor(uint64_t bytes);

}  // namespace lumivex_jni
