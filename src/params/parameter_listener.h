// The calls the parameter interface makes into the editor's view controller.
// The view controller implements this interface; the parameter interface holds
// it as a plain link (null while no editor is open) and tests every call for
// null, so the parameters work, and test, without any editor.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

class IParameterListener {
 public:
  virtual ~IParameterListener() = default;

  // A value changed elsewhere (MIDI, program load, a dependent parameter):
  // mark the controls bound to (class, index) for redraw. Part -1 means every
  // part. Also called from the audio side: it may only set flags.
  virtual void OnParameterChanged(int32_t part, int32_t parameterClass, int32_t index) = 0;
  // The shown page, and switching it (which repaints everything).
  virtual int32_t GetPage() const = 0;
  virtual void SetPage(int32_t page) = 0;
  virtual void PaintAll() = 0;
  // Opens a dialog panel at (x, y) with one of its image variants.
  virtual void OpenDialog(int32_t x, int32_t y, int32_t dialog, int32_t variant) = 0;
};

// The link from the parameter interface (and the instrument) to the editor's
// view controller. Calls may come from the audio side while the editor
// closes on the user-interface side, so the link is an atomic pointer with a
// count of calls in progress: a caller holds a CUse for the length of its call,
// and Set(nullptr) waits until no call runs before the caller deletes the
// listener.
class CListenerLink {
 public:
  class CUse {
   public:
    explicit CUse(const CListenerLink& link) : Link(link) {
      Link.InFlight.fetch_add(1, std::memory_order_seq_cst);
      Target = Link.Target.load(std::memory_order_seq_cst);
    }
    ~CUse() { Link.InFlight.fetch_sub(1, std::memory_order_release); }
    CUse(const CUse&) = delete;
    CUse& operator=(const CUse&) = delete;
    explicit operator bool() const { return Target != nullptr; }
    IParameterListener* operator->() const { return Target; }

   private:
    const CListenerLink& Link;
    IParameterListener* Target = nullptr;
  };

  // A new listener, or null to unlink: then returns only when no call
  // through the old listener is in progress any more.
  void Set(IParameterListener* listener) {
    Target.store(listener, std::memory_order_seq_cst);
    if (listener == nullptr)
      while (InFlight.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  }
  IParameterListener* Get() const { return Target.load(std::memory_order_acquire); }
  CUse Acquire() const { return CUse(*this); }

 private:
  std::atomic<IParameterListener*> Target{nullptr};
  mutable std::atomic<int32_t> InFlight{0};
};
