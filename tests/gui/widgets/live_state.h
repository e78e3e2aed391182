#pragma once

#include "gui/gui_head.h"
#include "gui/gui_object.h"

// True where (x, y) lies on a visible widget that shows the playing state
// (the transport's position readout, level meters, the part buttons' activity):
// those change while the sequencer runs, whatever page is shown.
inline bool OnLiveStateWidget(GUIHead* head, int x, int y) {
  for (GUIObject* o : head->GetObjects()) {
    if (!o->IsVisible()) continue;
    if (!o->IsChunk("INFO") && !o->IsChunk("LMTR") && !o->IsChunk("PBTN")) continue;
    const Rect r = o->GetRect();
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  }
  return false;
}
