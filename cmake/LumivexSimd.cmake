# Decides which vector bodies this build has and how their files are compiled.
#   LUMIVEX_SIMD_DEFINITIONS  compile definitions for every kernel file (ORVAN_HAVE_*)
#   LUMIVEX_SIMD_FLAGS        the target's baseline flags (armeabi-v7a: -mfpu=neon), on every file
#   lumivex_kernel_sources(<out-var> <files...>)  keeps the files this target builds and puts
#   their instruction-set flags on them.
include(CheckCXXSourceCompiles)
include(${CMAKE_CURRENT_LIST_DIR}/LumivexTargetArch.cmake)

set(LUMIVEX_SIMD_DEFINITIONS "")
lumivex_choose_simd(LUMIVEX_SIMD_ARCH LUMIVEX_SIMD_FLAGS PROCESSOR "${CMAKE_SYSTEM_PROCESSOR}"
                    ANDROID_ABI "${ANDROID_ABI}" ARM_NEON "${ANDROID_ARM_NEON}"
                    ENABLED ${ORVAN_SIMD})
if(LUMIVEX_SIMD_ARCH STREQUAL "neon")
  set(CMAKE_REQUIRED_FLAGS "${LUMIVEX_SIMD_FLAGS}")
  check_cxx_source_compiles("
    #include <arm_neon.h>
    int main() { uint8x16_t a = vdupq_n_u8(1); return vgetq_lane_u8(vhaddq_u8(a, a), 0) - 1; }"
    LUMIVEX_NEON_COMPILES)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT LUMIVEX_NEON_COMPILES)
    message(WARNING "arm_neon.h does not build for this target: only the scalar kernels")
    set(LUMIVEX_SIMD_ARCH none)
    set(LUMIVEX_SIMD_FLAGS "")
  endif()
endif()
add_compile_options(${LUMIVEX_SIMD_FLAGS})

if(LUMIVEX_SIMD_ARCH STREQUAL "x86")
  list(APPEND LUMIVEX_SIMD_DEFINITIONS ORVAN_HAVE_SSE2=1 ORVAN_HAVE_SSSE3=1 ORVAN_HAVE_AVX2=1
       ORVAN_HAVE_AVX512=1)
elseif(LUMIVEX_SIMD_ARCH STREQUAL "neon")
  list(APPEND LUMIVEX_SIMD_DEFINITIONS ORVAN_HAVE_NEON=1)
endif()
message(STATUS "lumivex vector bodies: ${LUMIVEX_SIMD_ARCH} ${LUMIVEX_SIMD_FLAGS}")

# Files are named after the instruction set they need: *_neon.cpp, *_sse2.cpp, *_ssse3.cpp,
# *_avx2.cpp; any other file is portable.
function(lumivex_kernel_sources out)
  set(kept "")
  foreach(file IN LISTS ARGN)
    if(file MATCHES "_neon\\.cpp$")
      if(LUMIVEX_SIMD_ARCH STREQUAL "neon")
        list(APPEND kept ${file})
      endif()
    elseif(file MATCHES "_(sse2|ssse3|avx2|avx512)\\.cpp$")
      if(LUMIVEX_SIMD_ARCH STREQUAL "x86")
        list(APPEND kept ${file})
        if(file MATCHES "_ssse3\\.cpp$")
          set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS "-mssse3")
        elseif(file MATCHES "_avx2\\.cpp$")
          set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS "-mavx2")
        elseif(file MATCHES "_avx512\\.cpp$")
          # AVX-512 with its byte instructions; AVX2 for the shared 256-bit helpers.
          set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS
                                      "-mavx2;-mavx512bw;-mavx512vbmi")
        endif()
      endif()
    else()
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()
