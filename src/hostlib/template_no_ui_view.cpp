/*
 * Forwards the host's redraw requests to the linked custom UI, ignoring them while none is linked.
 */
#include "hostlib/template_no_ui_view.h"

#include "hostlib/template_custom_ui.h"

void CTemplateNoUIView::DrawRect(const ViewRect& rect) {
  if (CustomUI) CustomUI->UpdateEditor(rect.Left, rect.Top, rect.Right, rect.Bottom);
}

CCustomView* CreateNoUIView() { return new CTemplateNoUIView; }
