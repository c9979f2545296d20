# Which vector bodies a target gets, from its processor or, on Android, its ABI. Pure: it runs
# no compiler, so a script can call it with any ABI (tests/cmake/target_arch_test.cmake).
#
#   lumivex_choose_simd(<arch-var> <flags-var>
#                       PROCESSOR <CMAKE_SYSTEM_PROCESSOR> [ANDROID_ABI <abi>]
#                       [ARM_NEON <ANDROID_ARM_NEON>] [ENABLED <ORVAN_SIMD>])
#
# <arch-var> becomes neon, x86 or none; <flags-var> the compile flags every file of the
# library needs for that choice (empty when the toolchain's defaults already give it).
#   armeabi-v7a   neon, -mfpu=neon: NEON is the ABI's baseline for this library. An explicit
#                 ANDROID_ARM_NEON=OFF (a toolchain for cores without NEON) gives none.
#   arm64-v8a     neon, no flags: Advanced SIMD is part of AArch64.
#   x86_64        x86: SSE2 is the baseline; the SSSE3/AVX2 files carry their own flags.
#   x86, others   none: there are no 32-bit x86 bodies.
# Without an ABI the processor decides: x86-64 gives x86, any ARM gives neon (the caller still
# proves that arm_neon.h builds with the toolchain's flags).
function(lumivex_choose_simd arch_var flags_var)
  cmake_parse_arguments(arg "" "PROCESSOR;ANDROID_ABI;ARM_NEON;ENABLED" "" ${ARGN})
  set(arch none)
  set(flags "")
  if(NOT DEFINED arg_ENABLED OR arg_ENABLED)
    if(arg_ANDROID_ABI)
      if(arg_ANDROID_ABI STREQUAL "armeabi-v7a")
        if("${arg_ARM_NEON}" STREQUAL "" OR arg_ARM_NEON)
          set(arch neon)
          set(flags -mfpu=neon)
        endif()
      elseif(arg_ANDROID_ABI STREQUAL "arm64-v8a")
        set(arch neon)
      elseif(arg_ANDROID_ABI STREQUAL "x86_64")
        set(arch x86)
      endif()
    elseif(arg_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
      set(arch x86)
    elseif(arg_PROCESSOR MATCHES "^(arm|aarch64|ARM64|armv7)")
      set(arch neon)
    endif()
  endif()
  set(${arch_var} ${arch} PARENT_SCOPE)
  set(${flags_var} "${flags}" PARENT_SCOPE)
endfunction()
