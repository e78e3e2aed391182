/*
 * Hands out runs of consecutive slots in one global array and takes them back. Registration
 * searches the Used flags for a free run, marks it and publishes its pointers; release clears
 * both, also under the lock. Each store uses release order to pair with the acquire load in
 * Decode, so a reader that sees a pointer also sees the table data written before it.
 */
#include "engine/table_registry.h"

CTableRegistry gTableRegistry;

CTableRegistry::CTableRegistry() : SearchStart(kFirstHandle) {
  for (uint32_t h = 0; h < kCapacity; ++h) {
    Slots[h].store(nullptr, std::memory_order_relaxed);
    Used[h] = false;
  }
}

uint32_t CTableRegistry::RegisterSet(const void* const* tables, uint32_t count) {
  if (count == 0 || count > kCapacity - kFirstHandle) return 0;
  std::lock_guard<std::mutex> hold(Lock);
  // First fit, starting after the last run handed out so that a released run
  // is not reused at once while a render may still hold its decoded pointers.
  for (int pass = 0; pass < 2; ++pass) {
    // After a run that ended at kCapacity, the first pass finds nothing and the second restarts at
    // 256.
    uint32_t start = pass == 0 ? SearchStart : kFirstHandle;
    uint32_t run = 0;
    for (uint32_t h = start; h < kCapacity; ++h) {
      run = Used[h] ? 0 : run + 1;
      if (run == count) {
        // A run of 3 completed at h = 260 starts at 258.
        uint32_t first = h + 1 - count;
        for (uint32_t k = 0; k < count; ++k) {
          Used[first + k] = true;
          Slots[first + k].store(tables ? tables[k] : nullptr, std::memory_order_release);
        }
        SearchStart = first + count;
        return first;
      }
    }
  }
  return 0;
}

void CTableRegistry::ReleaseSet(uint32_t first, uint32_t count) {
  if (first < kFirstHandle || first >= kCapacity) return;
  std::lock_guard<std::mutex> hold(Lock);
  for (uint32_t k = 0; k < count && first + k < kCapacity; ++k) {
    Slots[first + k].store(nullptr, std::memory_order_release);
    Used[first + k] = false;
  }
}

void CTableRegistry::Update(uint32_t handle, const void* table) {
  if (handle < kFirstHandle || handle >= kCapacity || !Used[handle]) return;
  Slots[handle].store(table, std::memory_order_release);
}
