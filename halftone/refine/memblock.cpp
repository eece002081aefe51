// MemBlock operations over handle memory.
#include "halftone/refine/memblock.h"

#include <cstring>

#include "platform/platform.h"

// Manages a table of handle-memory buffers in which a non-null pointer marks a block as locked and
// a null handle marks an entry that the table passes skip. Allocation leaves a block locked; the
// unlock and lock passes then clear and rewrite pointer while handle stays, so an address must be
// read from the table again after each relock.
int32_t memblock_alloc(MemBlock* block, uint32_t size) {
  void* handle = handle_alloc(size);
  if (handle == nullptr) return kMemAllocFailed;
  void* pointer = handle_lock(handle);
  if (pointer == nullptr) {
    handle_free(handle);
    block->handle = nullptr;
    return kMemLockFailed;
  }
  block->handle = handle;
  block->pointer = pointer;
  block->size = size;
  return 0;
}

// A null handle keeps the table passes away from the block; a non-null one is unlocked and freed
// with the others.
int32_t memblock_sub(MemBlock* block, void* pointer, void* handle, uint32_t size) {
  block->pointer = pointer;
  block->handle = handle;
  block->size = size;
  return 0;
}

int32_t memblock_unlock_all(MemBlock* table, int count) {
  for (int i = 0; i < count; ++i) {
    MemBlock& b = table[i];
    if (b.handle == nullptr || b.pointer == nullptr) continue;
    // Blocks already done have a null pointer, so a repeated call resumes at the one that failed.
    if (handle_unlock(b.handle) != 0) return kMemUnlockFailed;
    b.pointer = nullptr;
  }
  return 0;
}

int32_t memblock_lock_all(MemBlock* table, int count) {
  for (int i = 0; i < count; ++i) {
    MemBlock& b = table[i];
    if (b.handle == nullptr || b.pointer != nullptr) continue;
    b.pointer = handle_lock(b.handle);
    if (b.pointer == nullptr) return kMemLockFailed;
  }
  return 0;
}

int32_t memblock_free_all(MemBlock* table, int count) {
  if (memblock_unlock_all(table, count) != 0) return kMemUnlockFailed;
  bool failed = false;
  for (int i = 0; i < count; ++i) {
    MemBlock& b = table[i];
    if (b.handle == nullptr) continue;
    if (handle_free(b.handle) != 0) failed = true;
    // Cleared even when the free failed, so that a second call cannot free the handle twice.
    b.handle = nullptr;
  }
  return failed ? kMemFreeFailed : 0;
}

uint32_t memblock_total_size(const MemBlock* table, int count) {
  uint32_t total = 0;
  for (int i = 0; i < count; ++i) {
    // Freeing leaves size as it was; the handle test is what drops freed blocks from the sum.
    if (table[i].handle != nullptr) total += table[i].size;
  }
  return total;
}

KV_EXPORT int32_t init_workstruct(MemBlock* table) {
  if (table != nullptr) std::memset(table, 0, sizeof(MemBlock) * kRefineBlockCount);
  return 0;
}
