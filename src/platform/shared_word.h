// Words that one thread writes while another reads them: the audio thread
// writes a program's values, a part's program number or a meter as MIDI and
// the render move them, and the user-interface thread (a host's parameter and
// chunk calls, the editor's idle work) reads them meanwhile. Each such word is
// stored and loaded whole as a relaxed atomic (on x86 and ARM64 the same
// plain move as before): the reader sees the old or the new value, never a
// mix, and the two threads do not race. Consistency across several words is
// the business of the caller (see CVSTSynthKIVO's published part state).
#pragma once

#include <atomic>
#include <type_traits>

template <class T>
inline T LoadShared(const T& word) {
  static_assert(std::is_trivially_copyable_v<T> && std::atomic_ref<T>::is_always_lock_free);
  return std::atomic_ref<T>(const_cast<T&>(word)).load(std::memory_order_relaxed);
}

template <class T>
inline void StoreShared(T& word, std::type_identity_t<T> value) {
  static_assert(std::is_trivially_copyable_v<T> && std::atomic_ref<T>::is_always_lock_free);
  std::atomic_ref<T>(word).store(value, std::memory_order_relaxed);
}

// Copies `count` words one by one with LoadShared.
template <class T>
inline void CopyShared(T* to, const T* from, int count) {
  for (int i = 0; i < count; ++i) to[i] = LoadShared(from[i]);
}

// The latest of a value that one thread (the audio thread) publishes again
// and again and one other thread reads, without either waiting: three
// copies, one written, one read, one handed over. The reader gets the most
// recent copy published, whole; nothing before the first Publish.
template <class T>
class CLatestCopy {
 public:
  // ---- Writer ----
  T& Next() { return Slots[Back]; }
  void Publish() { Back = static_cast<uint8_t>(Middle.exchange(static_cast<uint8_t>(Back | kFresh), std::memory_order_acq_rel) & kIndex); }

  // ---- Reader ----
  // The latest copy published; null when none was.
  const T* Latest() {
    if (Middle.load(std::memory_order_relaxed) & kFresh) {
      Front = static_cast<uint8_t>(Middle.exchange(Front, std::memory_order_acq_rel) & kIndex);
      HaveFront = true;
    }
    return HaveFront ? &Slots[Front] : nullptr;
  }

 private:
  static constexpr uint8_t kIndex = 3;
  static constexpr uint8_t kFresh = 4;
  T Slots[3] = {};
  std::atomic<uint8_t> Middle{1};
  uint8_t Back = 0;   // writer only
  uint8_t Front = 2;  // reader only
  bool HaveFront = false;
};
