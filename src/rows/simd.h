// Which vector bodies this build has. CMake decides and defines ORVAN_HAVE_NEON or
// ORVAN_HAVE_SSE2 (plus ORVAN_HAVE_SSSE3 / ORVAN_HAVE_AVX2 / ORVAN_HAVE_AVX512 for the x86
// bodies chosen at run time); this header only checks that the compiler agrees. It is the one place that tests
// compiler macros.
#pragma once

#ifndef ORVAN_HAVE_NEON
#define ORVAN_HAVE_NEON 0
#endif
#ifndef ORVAN_HAVE_SSE2
#define ORVAN_HAVE_SSE2 0
#endif
#ifndef ORVAN_HAVE_SSSE3
#define ORVAN_HAVE_SSSE3 0
#endif
#ifndef ORVAN_HAVE_AVX2
#define ORVAN_HAVE_AVX2 0
#endif
#ifndef ORVAN_HAVE_AVX512
#define ORVAN_HAVE_AVX512 0
#endif

#if ORVAN_HAVE_NEON && !defined(__ARM_NEON)
#error "ORVAN_HAVE_NEON is set but the compiler does not target NEON"
#endif
#if ORVAN_HAVE_SSE2 && !defined(__SSE2__)
#error "ORVAN_HAVE_SSE2 is set but the compiler does not target SSE2"
#endif

// The target architecture, for the few places that depend on it rather than on a vector set.
#if defined(__aarch64__)
#define ORVAN_AARCH64 1
#else
#define ORVAN_AARCH64 0
#endif
#if defined(__arm__)
#define ORVAN_ARM32 1
#else
#define ORVAN_ARM32 0
#endif
#if defined(__x86_64__) || defined(__i386__)
#define ORVAN_X86 1
#else
#define ORVAN_X86 0
#endif
