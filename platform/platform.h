// Platform layer: memory, handle memory, band-engine hooks, resource access
// and diagnostics. Every other module reaches the system through here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ilp32.h"

// Entry points of the loaded resource library.
using GetRscFn = const void* (*)(int id, int type);
using GetRsc2Fn = const void* (*)(int id, void* context);
using GetLutFn = const void* (*)(int id);

// The process-wide record of the loaded resource library.
struct ResourceLibrary {
  void* handle;       // from dlopen
  GetRscFn get_rsc;   // GetRsc
  GetRsc2Fn get_rsc2; // GetRsc2
  GetLutFn get_lut;   // GetLut
};
KV_ILP32_SIZE(ResourceLibrary, 16);

extern ResourceLibrary global_dl_rscload;

// Memory.
void* mem_alloc(size_t size);
int mem_free(void* block);
void* mem_copy(void* dst, const void* src, size_t n);
void* mem_copy2(void* dst, const void* src, long n);
void mem_zero(void* block, size_t n);

// Handle memory: a handle is the address of a zeroed block.
void* handle_alloc(size_t size);
void* handle_lock(void* handle);
int handle_unlock(void* handle);
int handle_free(void* handle);

// Band-engine memory and swap hooks. Their fixed results tell the weave engine
// that there is one pool of unlimited size and no swap file.
void* band_mem_alloc(long size);
void* band_mem_alloc2(long size);
int band_mem_free(void* block);
uint32_t band_mem_avail();
uint32_t band_mem_avail2();
void* swap_open();
int swap_close(void* file);
int swap_write(void* file, void* data, long offset, long length, int flag);
int swap_read(void* file, void* data, long offset, long length, int flag);
int band_hook_unused();

// Resource access through global_dl_rscload. With no library loaded every
// getter answers NULL (absent) instead of calling through an empty entry.
const void* rsc_get(int id, int type);
const void* rsc_get2(int id, void* context);
void rsc_release2(const void* data, void* context);
void* rsc_context_open(void* sink);
void rsc_context_close(void* context);
const void* rsc_get_lut(int id);

// Diagnostic message on the standard error stream.
void _MessageBox(const char* title, const char* text);

// Test seam: the n-th allocation from now (1 = the next one) fails; 0 turns
// the seam off. Separate counters for mem_alloc and handle_alloc.
void platform_fail_mem_alloc_at(int n);
void platform_fail_handle_alloc_at(int n);
// The same for the n-th handle_lock (which then gives NULL), handle_unlock
// and handle_free (which then report failure). A failing free still releases
// its block, so a test of the failure leaks nothing.
void platform_fail_handle_lock_at(int n);
void platform_fail_handle_unlock_at(int n);
void platform_fail_handle_free_at(int n);
