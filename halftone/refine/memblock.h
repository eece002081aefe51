// MemBlock: one buffer of handle memory, and the operations that allocate,
// lock, unlock and free a halftone engine's table of them together.
#pragma once

#include <cstdint>

#include "platform/ilp32.h"

struct MemBlock {
  uint32_t size;  // bytes allocated
  void* pointer;  // the locked address; NULL while the block is unlocked
  void* handle;   // the memory handle; 0 when the block owns no handle
};
KV_ILP32_SIZE(MemBlock, 12);

// Blocks in the Refine engine's work record.
constexpr int kRefineBlockCount = 33;

// Engine result codes of the memory operations.
constexpr int32_t kMemAllocFailed = 257;
constexpr int32_t kMemLockFailed = 258;
constexpr int32_t kMemUnlockFailed = 259;
constexpr int32_t kMemFreeFailed = 260;

// Allocates size zeroed bytes of handle memory and locks them: 0, 257 or 258.
int32_t memblock_alloc(MemBlock* block, uint32_t size);
// Describes memory that the block does not own; allocates nothing.
int32_t memblock_sub(MemBlock* block, void* pointer, void* handle, uint32_t size);
// Unlocks every locked block in table order; 259 at the first failure.
int32_t memblock_unlock_all(MemBlock* table, int count);
// Locks every unlocked block that owns a handle; 258 at the first failure.
int32_t memblock_lock_all(MemBlock* table, int count);
// Unlocks all (259, nothing freed), then frees every owned block; 260 if any
// free failed (the others are still freed).
int32_t memblock_free_all(MemBlock* table, int count);
// Sum of size over the blocks that own a handle.
uint32_t memblock_total_size(const MemBlock* table, int count);

// Zeroes a table of 33 blocks; returns 0.
KV_EXPORT int32_t init_workstruct(MemBlock* table);
