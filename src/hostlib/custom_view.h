// The plug-in library's views: a view is a rectangle in its parent that the
// library asks to draw; a container view without resources holds the child
// views a plug-in makes; a view port is the host window that a view tree is
// shown in.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hostlib/plugin_abi.h"

struct ViewRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class CCustomView {
 public:
  CCustomView() = default;
  virtual ~CCustomView() = default;
  CCustomView(const CCustomView&) = delete;
  CCustomView& operator=(const CCustomView&) = delete;

  // Asks the view to draw `rect` (view coordinates).
  virtual void DrawRect(const ViewRect& rect) { (void)rect; }

  void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { Rect = {left, top, right, bottom}; }
  const ViewRect& GetRect() const { return Rect; }
  void SetVisible(bool visible) { Visible = visible; }
  bool IsVisible() const { return Visible; }

  // Takes the child over; it is deleted with this view.
  void AddChild(CCustomView* child) { Children.emplace_back(child); }
  int ChildCount() const { return static_cast<int>(Children.size()); }
  CCustomView* GetChild(int index) const {
    return index >= 0 && index < ChildCount() ? Children[static_cast<size_t>(index)].get() : nullptr;
  }

  // Draws this view and its visible children, each over its whole rectangle.
  void DrawTree();

 private:
  ViewRect Rect;
  bool Visible = true;
  std::vector<std::unique_ptr<CCustomView>> Children;
};

// A container view sized by its creator, without resources of its own.
class CNoResourceView : public CCustomView {
 public:
  CNoResourceView(int32_t width, int32_t height) { SetRect(0, 0, width, height); }
};

// The host window that a plug-in's view is shown in.
class ViewPort {
 public:
  explicit ViewPort(const HostWindow& window) : Window(window) {}
  // The native window of the port, with its client area.
  const HostWindow* GetNativeWindow() const { return &Window; }

 private:
  HostWindow Window;
};
