// Zeroed memory, handle memory and the band engine's memory and swap hooks.
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

int g_mem_fail_countdown = 0;
int g_handle_fail_countdown = 0;
int g_lock_fail_countdown = 0;
int g_unlock_fail_countdown = 0;
int g_free_fail_countdown = 0;

// Counts one allocation down; true when this is the one the seam fails.
bool seam_fails(int& countdown) {
  // A countdown of 3 lets two calls pass and fails the third; it then rests at 0, which is off.
  if (countdown <= 0) return false;
  return --countdown == 0;
}

// A handle is the block's own address, so locks are not counted and a locked pointer stays valid
// until handle_free.
void* handle_deref(void* handle) { return handle; }
int handle_release(void*) { return 0; }

}  // namespace

void platform_fail_mem_alloc_at(int n) { g_mem_fail_countdown = n > 0 ? n : 0; }
void platform_fail_handle_alloc_at(int n) { g_handle_fail_countdown = n > 0 ? n : 0; }
void platform_fail_handle_lock_at(int n) { g_lock_fail_countdown = n > 0 ? n : 0; }
void platform_fail_handle_unlock_at(int n) { g_unlock_fail_countdown = n > 0 ? n : 0; }
void platform_fail_handle_free_at(int n) { g_free_fail_countdown = n > 0 ? n : 0; }

void* mem_alloc(size_t size) {
  // calloc(0) may return a pointer; callers rely on NULL for size 0.
  if (size == 0) return nullptr;
  // Requests for size 0 have already returned, so they do not use up the countdown.
  if (seam_fails(g_mem_fail_countdown)) return nullptr;
  return std::calloc(1, size);
}

int mem_free(void* block) {
  std::free(block);
  return 0;
}

void* mem_copy(void* dst, const void* src, size_t n) {
  // memcpy must not be given null pointers even for zero bytes, so an empty copy skips the call.
  if (n != 0) std::memcpy(dst, src, n);
  return dst;
}

void* mem_copy2(void* dst, const void* src, long n) {
  // A negative count would become a huge size_t in the cast, so it copies nothing.
  return n > 0 ? mem_copy(dst, src, static_cast<size_t>(n)) : dst;
}

void mem_zero(void* block, size_t n) {
  if (n != 0) std::memset(block, 0, n);
}

void* handle_alloc(size_t size) {
  // An allocation that passes this seam still counts in mem_alloc's, so either countdown can make
  // it fail.
  if (seam_fails(g_handle_fail_countdown)) return nullptr;
  return mem_alloc(size);
}

void* handle_lock(void* handle) {
  if (seam_fails(g_lock_fail_countdown)) return nullptr;
  return handle_deref(handle);
}

int handle_unlock(void* handle) {
  // Here and in handle_free, 1 means failure and 0 success.
  if (seam_fails(g_unlock_fail_countdown)) return 1;
  return handle_release(handle);
}

int handle_free(void* handle) {
  const int result = mem_free(handle);
  return seam_fails(g_free_fail_countdown) ? 1 : result;
}

void* band_mem_alloc(long size) { return size > 0 ? mem_alloc(static_cast<size_t>(size)) : nullptr; }

void* band_mem_alloc2(long) { return nullptr; }

int band_mem_free(void* block) {
  mem_free(block);
  return 1;
}

// The first pool reports the largest 32-bit size; band_mem_avail2 reports 0, in keeping with
// band_mem_alloc2, which always gives null.
uint32_t band_mem_avail() { return 0xFFFFFFFFu; }

uint32_t band_mem_avail2() { return 0; }

void* swap_open() { return nullptr; }

int swap_close(void*) { return 0; }

int swap_write(void*, void*, long, long, int) { return 0; }

int swap_read(void*, void*, long, long, int) { return 0; }

int band_hook_unused() { return 0; }
