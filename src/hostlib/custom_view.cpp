/*
 * Paints a view tree depth first, parents before children.
 */
#include "hostlib/custom_view.h"

void CCustomView::DrawTree() {
  // A hidden view skips its descendants too.
  if (!Visible) return;
  DrawRect(Rect);
  for (const auto& child : Children) child->DrawTree();
}
