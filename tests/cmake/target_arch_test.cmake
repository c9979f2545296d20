# The vector bodies and baseline flags each target gets; run with cmake -P. The Android rows
# stand in for the NDK, which the CI machine does not have.
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/LumivexTargetArch.cmake)

# name | PROCESSOR | ANDROID_ABI | ARM_NEON | ENABLED | expected arch | expected flags
set(cases
    "ndk armeabi-v7a|armv7-a|armeabi-v7a||ON|neon|-mfpu=neon"
    "ndk armeabi-v7a, ANDROID_ARM_NEON=ON|armv7-a|armeabi-v7a|ON|ON|neon|-mfpu=neon"
    "ndk armeabi-v7a, ANDROID_ARM_NEON=OFF|armv7-a|armeabi-v7a|OFF|ON|none|"
    "ndk armeabi-v7a, ORVAN_SIMD=OFF|armv7-a|armeabi-v7a||OFF|none|"
    "ndk arm64-v8a|aarch64|arm64-v8a||ON|neon|"
    "ndk arm64-v8a, ORVAN_SIMD=OFF|aarch64|arm64-v8a||OFF|none|"
    "ndk x86_64|x86_64|x86_64||ON|x86|"
    "ndk x86|i686|x86||ON|none|"
    "ndk unknown abi|mips|mips||ON|none|"
    "linux x86-64|x86_64|||ON|x86|"
    "linux x86-64, ORVAN_SIMD=OFF|x86_64|||OFF|none|"
    "linux armv7 (flags from the toolchain)|armv7l|||ON|neon|"
    "linux aarch64|aarch64|||ON|neon|"
    "linux riscv64|riscv64|||ON|none|")

set(failures "")
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 processor)
  list(GET fields 2 abi)
  list(GET fields 3 neon)
  list(GET fields 4 enabled)
  list(GET fields 5 want_arch)
  list(GET fields 6 want_flags)
  lumivex_choose_simd(arch flags PROCESSOR "${processor}" ANDROID_ABI "${abi}" ARM_NEON "${neon}"
                      ENABLED ${enabled})
  if(NOT arch STREQUAL want_arch OR NOT "${flags}" STREQUAL "${want_flags}")
    list(APPEND failures "${name}: got '${arch}' '${flags}', want '${want_arch}' '${want_flags}'")
  endif()
endforeach()

if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "wrong vector-body choice:\n  ${text}")
endif()
list(LENGTH cases count)
message(STATUS "all ${count} targets choose as expected")
