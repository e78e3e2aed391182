// A clipboard that every editor in the process shares: what is copied in one
// instance's editor pastes in another's. Editors of several instances may run
// on several threads, so every access takes the clipboard's lock (the audio
// side never touches a clipboard).
#pragma once

#include <mutex>

template <class T>
class CSharedClipboard {
 public:
  void Put(const T& value) {
    std::lock_guard<std::mutex> hold(Lock);
    Value = value;
    Valid = true;
  }
  // The value, or false (out untouched) while nothing was copied.
  bool Get(T* out) const {
    std::lock_guard<std::mutex> hold(Lock);
    if (!Valid) return false;
    *out = Value;
    return true;
  }
  bool IsValid() const {
    std::lock_guard<std::mutex> hold(Lock);
    return Valid;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(Lock);
    Valid = false;
  }

 private:
  mutable std::mutex Lock;
  T Value{};
  bool Valid = false;
};
