// Size checks of records whose layout is fixed on the 32-bit product build.
#pragma once

#include <cstddef>

#if defined(__i386__)
#define KV_ILP32_SIZE(type, bytes) \
  static_assert(sizeof(type) == (bytes), #type " must be " #bytes " bytes on i386")
#define KV_ILP32_OFFSET(type, field, off) \
  static_assert(offsetof(type, field) == (off), #type "::" #field " must be at offset " #off)
#else
#define KV_ILP32_SIZE(type, bytes) static_assert(true, "")
#define KV_ILP32_OFFSET(type, field, off) static_assert(true, "")
#endif

// Marks a function exported from the shared library.
#define KV_EXPORT extern "C" __attribute__((visibility("default")))
