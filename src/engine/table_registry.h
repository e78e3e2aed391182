// Process-wide registry that turns 32-bit table handles into table pointers.
//
// Engine records hold 32-bit words, so a word that names a table (an oscillator
// level set, a shaper curve, a spectrum band set) holds a handle rather than a
// pointer. The handles of one set are consecutive, so "set + level" and
// "set + band" arithmetic on the word still names the right table. Handles below
// kFirstHandle are reserved: 0 means "no table" and 65 is the sample-mode marker.
//
// Registration and release run on the user-interface side when an instance's
// table sets are made or dropped; hosts may make instances on several threads
// at once, so they take the registry's lock. Decode runs on the audio side and
// only reads atomics, so it never locks or allocates.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class CTableRegistry {
 public:
  static constexpr uint32_t kFirstHandle = 256;
  static constexpr uint32_t kCapacity = 1u << 18;

  CTableRegistry();

  // Gives `count` consecutive handles for `tables` and returns the first, or 0
  // when no run of that length is free.
  uint32_t RegisterSet(const void* const* tables, uint32_t count);
  // Frees the run; a later Decode of these handles returns null.
  void ReleaseSet(uint32_t first, uint32_t count);
  // Points an already registered handle at another table.
  void Update(uint32_t handle, const void* table);

  const void* Decode(uint32_t handle) const {
    if (handle < kFirstHandle || handle >= kCapacity) return nullptr;
    return Slots[handle].load(std::memory_order_acquire);
  }
  template <class T>
  const T* Get(uint32_t handle) const {
    return static_cast<const T*>(Decode(handle));
  }

 private:
  std::atomic<const void*> Slots[kCapacity];
  // Guards Used and SearchStart (registration and release).
  std::mutex Lock;
  bool Used[kCapacity];
  uint32_t SearchStart;
};

extern CTableRegistry gTableRegistry;
