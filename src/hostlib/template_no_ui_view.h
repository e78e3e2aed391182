// The host view that stands for the editor's area: the editor draws itself
// in the host's window, so this view only passes redraw requests on.
#pragma once

#include "hostlib/custom_view.h"

class ITemplateCustomUI;

class CTemplateNoUIView : public CCustomView {
 public:
  void SetCustomUI(ITemplateCustomUI* customUI) { CustomUI = customUI; }
  // The custom UI redraws the rectangle at the editor's next idle.
  void DrawRect(const ViewRect& rect) override;

 private:
  ITemplateCustomUI* CustomUI = nullptr;
};

// The creator registered for the view type "NoUIView".
CCustomView* CreateNoUIView();
