/*
 * Shows and edits four multi-segment envelopes (one per page) and a fifth page with four ADSR
 * panels, reading and writing the part parameters through Value and Write and keeping no envelope
 * data of its own beyond a clipboard. A press goes from MouseDown through HandleMouse to the
 * page's edit function, which sets at most one drag flag; later drags enter the same function
 * without the press and carry on with that flag. Page, selection, view, snap step and clipboard
 * are shared by the editor instances in gEnvelopeEditorState. A MEG that follows MEG 1 uses MEG
 * 1's timing ids with its own levels and slopes, so ids have to be fetched again after its switch
 * changes. Draw stores a hash of what it shows, and Idle draws again when the hash differs.
 */
#include "gui/widgets/uim_envelope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/unified_dc.h"
#include "gui/gui_head.h"
#include "params/part_parameters.h"
#include "platform/dlg_file.h"
#include "platform/numeric.h"
#include "platform/window_defs.h"

// One state for all editor instances: a tab pressed in one turns the page of the others too, which
// notice it through ShownState in their Idle.
EnvelopeEditorState gEnvelopeEditorState;

namespace {

// Part parameter ids of the four multi-segment envelopes.
namespace P = PartParam;
// This table and the next five are indexed by TimingMeg(), not by the page. A MEG that follows MEG
// 1 therefore reads and writes entry 0: mode, count, sync, loop points and times are then MEG 1's.
constexpr int32_t kModeIds[4] = {P::kMegEditMode, P::MegOwn(1, P::kMegOwnEditMode), P::MegOwn(2, P::kMegOwnEditMode),
                                 P::MegOwn(3, P::kMegOwnEditMode)};
constexpr int32_t kCountIds[4] = {P::kMegCount, P::MegOwn(1, P::kMegOwnCount), P::MegOwn(2, P::kMegOwnCount),
                                  P::MegOwn(3, P::kMegOwnCount)};
constexpr int32_t kSyncIds[4] = {P::kMegSync, P::MegOwn(1, P::kMegOwnSync), P::MegOwn(2, P::kMegOwnSync),
                                 P::MegOwn(3, P::kMegOwnSync)};
constexpr int32_t kLoopStartIds[4] = {P::kMegLoopStart, P::MegOwn(1, P::kMegOwnLoopStart),
                                      P::MegOwn(2, P::kMegOwnLoopStart), P::MegOwn(3, P::kMegOwnLoopStart)};
constexpr int32_t kLoopEndIds[4] = {P::kMegLoopEnd, P::MegOwn(1, P::kMegOwnLoopEnd), P::MegOwn(2, P::kMegOwnLoopEnd),
                                    P::MegOwn(3, P::kMegOwnLoopEnd)};
constexpr int32_t kTimeBases[4] = {P::MegTimes(0), P::MegTimes(1), P::MegTimes(2), P::MegTimes(3)};
// MEG 1 always runs on the common timing: no switch (0).
constexpr int32_t kOwnTimingIds[4] = {0, P::MegOwn(1, P::kMegOwnSwitch), P::MegOwn(2, P::kMegOwnSwitch),
                                      P::MegOwn(3, P::kMegOwnSwitch)};
// Indexed by the page, as are the levels and slopes below: these stay the MEG's own even while it
// follows MEG 1's timing.
constexpr int32_t kLoopSlopeIds[4] = {P::kMegLoopSlope, P::kMegLoopSlope + 1, P::kMegLoopSlope + 2,
                                      P::kMegLoopSlope + 3};
constexpr int32_t kLevelBases[4] = {P::MegLevels(0), P::MegLevels(1), P::MegLevels(2), P::MegLevels(3)};
// The slope at index i bends the segment that arrives at point i, so the slope of point 0 bends
// nothing.
constexpr int32_t kSlopeBases[4] = {P::MegSlopes(0), P::MegSlopes(1), P::MegSlopes(2), P::MegSlopes(3)};

// The ADSR envelopes EG 1-4: attack ids, then delay = a - 1, decay a + 1,
// sustain a + 2, release a + 3, trigger a + 5; punch kEgPunchFirst + k.
constexpr int32_t kEgAttackIds[4] = {P::Eg(0, P::kEgAttack), P::Eg(1, P::kEgAttack), P::Eg(2, P::kEgAttack),
                                     P::Eg(3, P::kEgAttack)};
constexpr int32_t kEgTriggerOffset = 5;
constexpr int32_t kEgPunchBase = P::kEgPunchFirst;
// Trigger menu commands 0 to 6 are accepted; MenuCommand stores them as command / 128, so command
// 3 becomes 0.0234375.
constexpr int32_t kEgTriggerCommands = 7;

// Colours, 0x00BBGGRR.
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kLoopMarker = 0x969696;
constexpr int32_t kSelectedSegment = 0xFFC383;
constexpr int32_t kLoopSegment = 0xFFFFFF;
constexpr int32_t kSegment = 0xC89696;
constexpr int32_t kSelectedHandle = 0x0000FF;
constexpr int32_t kHandle = 0x50FFFF;
constexpr int32_t kLoopReturn = 0xB4B4B4;
constexpr int32_t kGrid = 0x787878;
constexpr int32_t kInfoText = 0xFFF4DA;
constexpr int32_t kInfoTextIdle = 0x969696;
constexpr int32_t kEgCurve = 0xFFF4DA;
constexpr int32_t kEgHandle = 0xFFFFFF;

// Start value of the nearest-point search, a squared distance: 714 * 714, the plot width that
// follows from Reset's Width of 722. A point farther away than this is not found at all.
constexpr float kNoPointDistance = 509796.0f;
constexpr float kPickDistance = 64.0f;  // squared: closer than 8 pixels
// The tab's index is the page number. Of each stride of 34 pixels 32 belong to the tab; a press in
// the 2 pixels between is no hit.
constexpr int32_t kTabWidth = 32, kTabStride = 34, kTabs = 5;
constexpr const char* kTabLabels[kTabs] = {"MEG 1", "MEG 2", "MEG 3", "MEG 4", "EG1-4"};
constexpr int32_t kFont = 2;

// Gives -1 for an id that is no attack id. The trigger id that GetClickMenu leaves in
// EgParameterId is such a one, so a drag after it edits no panel.
int32_t EgPanelIndex(int32_t attackId) {
  for (int32_t k = 0; k < 4; ++k)
    if (kEgAttackIds[k] == attackId) return k;
  return -1;
}

bool IsMegPage(int32_t page) { return page >= 0 && page < 4; }

// Has to run before a limit, not after it: std::clamp hands NaN back unchanged, because
// comparisons with NaN are false, and converting NaN to an integer is undefined.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// How far outside the window a drawn position may lie: a level or time read
// from a file may be huge, and the pixel arithmetic of lines, dots and
// handles must stay far from overflowing. Every time the editor holds (up to
// 2500 s, at its closest zoom) lies nearer than this, so its picture is
// never changed by the limit.
constexpr float kFarPixels = 1e8f;
// 1e8 fits an int32_t with ample room, so the few pixels DrawHandle adds to a converted position
// cannot overflow it.
float DrawPosition(float v) { return std::clamp(v, -kFarPixels, kFarPixels); }
// A slope beyond -1..1 bends its segment's knee past the segment's ends, as
// the editor always drew it; one beyond this band is drawn as its end, so
// that the knee's position stays finite.
constexpr float kFarSlope = 1e6f;

}  // namespace

// ---- Lifecycle ----

void CUIMEnvelope::Reset() {
  GUIObject::Reset();
  // A drag that arrives after a reset must not go on with the edit begun before it.
  PointFlag = KneeFlag = RulerFlag = DeltaFlag = ValueFlag = SlopeFlag = 0;
  KneeSegment = -1;
  // Every envelope editor's Reset (each layout load, in any instance) returns
  // the shared state to its start and drops the shared clipboard: the
  // clipboard lives with the editor state, not with an instance.
  EnvelopeEditorState& s = gEnvelopeEditorState;
  s.ClipboardValid = false;
  s.Page = 0;
  s.ViewStart = 0.0f;
  s.BeatStep = 0.125f;
  // Only a start value: DrawBeatRuler replaces it with the distance of the grid lines it draws, so
  // snapping follows the visible grid.
  s.SnapStep = 0.125f;
  s.ViewScale = kEnvelopeDefaultScale;
  s.SelectedPoint = -1;
  // With this size UpdatePlotRect gives a plot 714 pixels wide and 73 high.
  Width = 722;
  Height = 119;
}

// ---- Ids ----

int32_t CUIMEnvelope::OwnTimingId() const {
  // 0 stands for "no switch" and is returned for MEG 1 and for the EG page; callers test for it
  // before they read or write the id.
  const int32_t page = gEnvelopeEditorState.Page;
  return page >= 1 && page <= 3 ? kOwnTimingIds[page] : 0;
}

// The MEG whose timing the shown page uses. Page 2 with its switch at 1 gives 2; with the switch
// at 0 it gives 0, MEG 1's timing. MEG 1's own page and the EG page also give 0.
int32_t CUIMEnvelope::TimingMeg() {
  const int32_t own = OwnTimingId();
  return own != 0 && Value(own) >= 1.0f ? gEnvelopeEditorState.Page : 0;
}

// These six look the switch up at each call. Writing the own-timing switch changes what they
// return, so an id fetched before such a write may belong to another MEG.
int32_t CUIMEnvelope::GetModeId() { return kModeIds[TimingMeg()]; }
int32_t CUIMEnvelope::GetCountId() { return kCountIds[TimingMeg()]; }
int32_t CUIMEnvelope::GetSyncId() { return kSyncIds[TimingMeg()]; }
int32_t CUIMEnvelope::GetLoopStartId() { return kLoopStartIds[TimingMeg()]; }
int32_t CUIMEnvelope::GetLoopEndId() { return kLoopEndIds[TimingMeg()]; }
int32_t CUIMEnvelope::GetTimeBase() { return kTimeBases[TimingMeg()]; }

// Follows the page, not TimingMeg(). The EG page has no levels and gets 0, which is not a usable
// base; the editing functions check IsMegPage first.
int32_t CUIMEnvelope::GetLevelBase() const {
  const int32_t page = gEnvelopeEditorState.Page;
  return IsMegPage(page) ? kLevelBases[page] : 0;
}

int32_t CUIMEnvelope::GetSlopeBase() const {
  const int32_t page = gEnvelopeEditorState.Page;
  return IsMegPage(page) ? kSlopeBases[page] : 0;
}

int32_t CUIMEnvelope::GetLoopSlopeId() const {
  const int32_t page = gEnvelopeEditorState.Page;
  return IsMegPage(page) ? kLoopSlopeIds[page] : 0;
}

// Stored counts and loop points are not trusted: they index the 64-id
// blocks, so they are clamped wherever they are read.
int32_t CUIMEnvelope::GetCount() {
  // A fraction is cut off, and a stored value that is not finite counts as 0 and so ends as the
  // minimum.
  return Clamp(TruncToInt(Finite(Value(GetCountId()))), kEnvelopeMinPoints, kEnvelopePoints);
}

// Takes one consistent reading for an edit or a drawing. The count comes first because it limits
// the loop points: with 4 points a stored loop end of 9 becomes 3. The two loop points are limited
// separately, so the end may still lie before the start.
CUIMEnvelope::MegState CUIMEnvelope::ReadMeg() {
  MegState m;
  m.Count = GetCount();
  m.LoopStart = Clamp(TruncToInt(Finite(Value(GetLoopStartId()))), 0, m.Count - 1);
  m.LoopEnd = Clamp(TruncToInt(Finite(Value(GetLoopEndId()))), 0, m.Count - 1);
  m.Fix = Value(GetModeId()) > 0.0f;
  m.Sync = Value(GetSyncId()) > 0.0f;
  return m;
}

// The selection outlives page and part switches; it is clamped to the
// points of the envelope shown.
int32_t CUIMEnvelope::GetSelectedPoint() {
  // The stored selection is not changed: 7 shown on an envelope of 5 points acts as 4, and is 7
  // again on a longer one.
  const int32_t g = gEnvelopeEditorState.SelectedPoint;
  if (g < 0) return -1;
  return std::min(g, GetCount() - 1);
}

// ---- Geometry ----

void CUIMEnvelope::UpdatePlotRect() {
  // Has to run before PointX, PointY, PressTime or PressLevel is used, since those work from these
  // edges. The press handlers and Draw call it first, so a moved widget is measured at its present
  // place.
  PlotLeft = X + 4;
  PlotTop = Y + 24;
  PlotRight = X + Width - 4;
  PlotBottom = Y + Height - 22;
}

// ViewScale is time per pixel and must stay above 0. With a scale of 0.01 and a view starting at
// 1.0, time 2.5 lies 150 pixels right of PlotLeft.
float CUIMEnvelope::PointX(float time) const {
  const EnvelopeEditorState& s = gEnvelopeEditorState;
  return static_cast<float>(PlotLeft) + (time - s.ViewStart) / s.ViewScale;
}

float CUIMEnvelope::PointY(float level) const {
  return static_cast<float>(PlotTop) + static_cast<float>(PlotBottom - PlotTop) * (1.0f - level);
}

float CUIMEnvelope::PressTime(int32_t x, bool snap) {
  const EnvelopeEditorState& s = gEnvelopeEditorState;
  float t = static_cast<float>(x - PlotLeft) * s.ViewScale + s.ViewStart;
  if (snap && s.SnapStep > 0.0f) t = std::trunc(t / s.SnapStep + 0.5f) * s.SnapStep;
  return t;
}

// Not limited to 0..1: a pointer above or below the plot gives values beyond them, and the callers
// clamp what they store.
float CUIMEnvelope::PressLevel(int32_t y) const {
  return 1.0f - static_cast<float>(y - PlotTop) / static_cast<float>(PlotBottom - PlotTop);
}

// Covers the curve only, not the text rows beneath it. Panels are 170 pixels wide and start 180
// apart, so the third begins at X + 361. An id that is no attack id gets an empty rectangle.
Rect CUIMEnvelope::GetEgPanelRect(int32_t attackId) const {
  const int32_t k = EgPanelIndex(attackId);
  if (k < 0) return {0, 0, 0, 0};
  const int32_t left = X + 1 + 180 * k;
  return {left, Y + 24, left + 170, Y + 84};
}

// ---- Mouse ----

void CUIMEnvelope::MouseDown(uint32_t flags, int32_t x, int32_t y) {
  HandleMouse(flags, x, y);
  Redraw();
}

// The EG page goes on with the panel stored at the press, not the one under the pointer, so a drag
// may leave its panel and still edit it.
void CUIMEnvelope::MouseDrag(uint32_t flags, int32_t x, int32_t y) {
  if (gEnvelopeEditorState.Page == kEnvelopeEgPage)
    EditEgPage(false, x, y, flags, EgParameterId);
  else
    EditMegPage(false, flags, x, y);
  Redraw();
}

void CUIMEnvelope::HandleMouse(uint32_t flags, int32_t x, int32_t y) {
  // Cleared before anything is hit: a press on a tab or an empty place then leaves the following
  // drags without effect.
  PointFlag = KneeFlag = RulerFlag = DeltaFlag = ValueFlag = SlopeFlag = 0;
  UpdatePlotRect();
  for (int32_t k = 0; k < kTabs; ++k) {
    const int32_t left = X + 2 + kTabStride * k;
    if (x >= left && x < left + kTabWidth && y >= Y + 2 && y < Y + 14) {
      gEnvelopeEditorState.Page = k;
      return;
    }
  }
  if (gEnvelopeEditorState.Page == kEnvelopeEgPage) {
    for (int32_t a : kEgAttackIds) {
      const Rect r = GetEgPanelRect(a);
      // The height runs to the widget's bottom, past the panel's rectangle, so that presses on the
      // text rows reach EditEgPage too.
      if (x >= r.left && x < r.right && y >= Y + 24 && y < Y + Height) {
        EgParameterId = a;
        EditEgPage(true, x, y, flags, a);
        return;
      }
    }
    return;
  }
  EditMegPage(true, flags, x, y);
}

// Collects the level and slope blocks that run on the times being edited, since a point added or
// removed there shifts in each of them. Both arrays need room for 4 entries. With only MEG 3 on
// its own timing, an edit on MEG 1 gives the bases of MEG 1, 2 and 4 and returns 3.
int32_t CUIMEnvelope::TimingGroupLevelBases(int32_t* levelBases, int32_t* slopeBases) {
  const int32_t page = gEnvelopeEditorState.Page;
  int32_t n = 0;
  if (TimingMeg() != 0) {
    levelBases[n] = kLevelBases[page];
    slopeBases[n++] = kSlopeBases[page];
    return n;
  }
  // MEG 1's timing: MEG 1 and every MEG that follows it.
  for (int32_t m = 0; m < 4; ++m) {
    if (m > 0 && Value(kOwnTimingIds[m]) >= 1.0f) continue;
    levelBases[n] = kLevelBases[m];
    slopeBases[n++] = kSlopeBases[m];
  }
  return n;
}

// Shifts a tail of points together, so the distances among them stay: times 0, 1, 2, 3 moved from
// point 1 by 0.5 become 0, 1.5, 2.5, 3.5. This is how the Slide mode moves a point.
void CUIMEnvelope::MoveTimes(int32_t from, int32_t count, float delta) {
  const int32_t times = GetTimeBase();
  for (int32_t i = from; i < count; ++i) Write(times + i, Value(times + i) + delta);
}

void CUIMEnvelope::Toggle(int32_t id) { Write(id, Value(id) > 0.0f ? 0.0f : 1.0f); }

// A press first decides what is held and sets its flag; then, as for a drag, DragMegStep applies
// the flag. The page check comes first because the level and slope bases are 0 on the EG page.
void CUIMEnvelope::EditMegPage(bool press, uint32_t flags, int32_t x, int32_t y) {
  if (!IsMegPage(gEnvelopeEditorState.Page)) return;
  UpdatePlotRect();
  if (press) {
    EnvelopeEditorState& s = gEnvelopeEditorState;
    const MegState m = ReadMeg();
    const int32_t times = GetTimeBase(), levels = GetLevelBase(), slopes = GetSlopeBase();
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // Squared pixels, without a root: the limits it is compared with are squares too.
    auto distance = [&](float px, float py) { return (px - fx) * (px - fx) + (py - fy) * (py - fy); };
    auto pointX = [&](int32_t i) { return PointX(Value(times + i)); };
    auto pointY = [&](int32_t i) { return PointY(Value(levels + i)); };
    // The band reaches nearly 4 pixels beyond the plot on both sides, so points at level 0 or 1,
    // which lie right on the edge, are easier to catch.
    if (y > PlotTop - 4 && y < PlotBottom + 4) {
      s.SelectedPoint = -1;
      float best = kNoPointDistance;
      int32_t nearest = -1, after = -1;
      bool found = false;
      // MEG 1's point 0 is left out of the search, so it can be neither selected nor dragged; on
      // the other MEGs it can, for its level.
      for (int32_t i = s.Page == 0 ? 1 : 0; i < m.Count; ++i) {
        const float px = pointX(i);
        const float d = distance(px, pointY(i));
        if (d < best) {
          best = d;
          nearest = i;
        }
        // The first point right of the press ends the segment under it, so a new point belongs
        // after the one before. `after` stays -1 when the press lies right of the last point, or
        // left of point 0 on MEG 2-4.
        if (!found && px > fx) {
          after = i - 1;
          found = true;
        }
      }
      if (best < kPickDistance) s.SelectedPoint = nearest;
      // Shift deletes the point under the press or, where there is none, inserts one. It returns
      // before a flag is set, so dragging on with Shift held does not move the new point.
      if (flags & kMouseShift) {
        const float time = PressTime(x, m.Sync);
        const float level = Clamp(PressLevel(y), 0.0f, 1.0f);
        const int32_t g = GetSelectedPoint();
        if (g >= 0) {
          // The first and last points cannot be deleted, and an envelope of three points keeps
          // them.
          if (g > 0 && g < m.Count - 1 && m.Count > 3) DeletePoint(g);
        } else if (s.Page == 0 && distance(pointX(0), pointY(0)) < kPickDistance) {
          // Point 0 of MEG 1 cannot be picked; a press on it inserts nothing.
        } else if (after >= 0 && time >= 0.0f && time < Value(times + m.Count - 1)) {
          // A press left of point 0 (a negative time, no point before it)
          // inserts nothing. A time snapped to the beat grid stays between
          // its neighbours, so the points keep their order.
          InsertPoint(Clamp(time, Value(times + after), Value(times + after + 1)), level, after);
        }
        return;
      }
      KneeSegment = -1;
      LoopKnee = 0;
      // The search continues with the `best` of the points, so a knee wins only if it is nearer
      // than the nearest point. There is no 8 pixel limit for knees: a press in an open area takes
      // the nearest knee if no point is closer.
      for (int32_t i = 1; i < m.Count; ++i) {
        const float si = Value(slopes + i);
        const float x0 = pointX(i - 1), x1 = pointX(i), y0 = pointY(i - 1), y1 = pointY(i);
        // The knee of a segment: slope 0 puts it in the middle, a straight line. Slope 0.5 puts it
        // at 75 % of the time but 25 % of the level change; 1 holds the old level until the end,
        // -1 jumps to the new one at once.
        const float kx = ((1.0f - si) * x0 + (1.0f + si) * x1) * 0.5f;
        const float ky = ((1.0f + si) * y0 + (1.0f - si) * y1) * 0.5f;
        float d = distance(kx, ky);
        if (d < best) {
          best = d;
          KneeSegment = i;
          s.SelectedPoint = i;
          LoopKnee = 0;
        }
        // The segment after the loop start has a second form, the way back from the loop end: it
        // begins at the loop end's level and bends by the loop slope. LoopKnee records which of
        // the two knees was taken, as both share one KneeSegment.
        if (i == m.LoopStart + 1) {
          const float sl = Value(GetLoopSlopeId());
          const float yb = PointY(Value(levels + m.LoopEnd));
          const float lx = ((1.0f - sl) * x0 + (1.0f + sl) * x1) * 0.5f;
          const float ly = ((1.0f + sl) * yb + (1.0f - sl) * y1) * 0.5f;
          d = distance(lx, ly);
          if (d < best) {
            best = d;
            KneeSegment = i;
            s.SelectedPoint = i;
            LoopKnee = 1;
          }
        }
      }
      // If the nearest thing was a point beyond the 8 pixels, PointFlag is set with nothing
      // selected, and DragMegStep then does nothing.
      if (KneeSegment >= 0)
        KneeFlag = 1;
      else
        PointFlag = 1;
    } else if (y >= PlotBottom + 4) {
      RulerFlag = 1;
      // RulerPressX stays for the whole drag as the centre of the zoom, while LastX and LastY
      // advance with each step.
      RulerPressX = LastX = x;
      LastY = y;
    } else {
      // The header: edit mode, sync, own timing; delta, level and slope drags.
      const int32_t g = GetSelectedPoint();
      // The three switches act at once and set no flag, so dragging on from them changes nothing
      // more. The drags to their right need a selected point.
      if (x > X + 170 && x < X + 250) {
        Toggle(GetModeId());
      } else if (x >= X + 250 && x < X + 300) {
        Toggle(GetSyncId());
      } else if (x >= X + 300 && x < X + 400) {
        if (OwnTimingId() != 0) Toggle(OwnTimingId());
      } else if (x > X + 550 && x < X + 590) {
        // Point 0 has no point before it and so no delta to drag.
        if (g > 0) {
          DeltaFlag = 1;
          DragStartValue = Value(times + g) - Value(times + g - 1);
          // Sets the drag's speed: the distance between the two neighbours, so that closely set
          // points move finely. The last point has no right neighbour and uses 20.
          DeltaSpan = g < m.Count - 1 ? Value(times + g + 1) - Value(times + g - 1) : 20.0f;
          DragStartY = y;
        }
      } else if (x > X + 610 && x < X + 650) {
        if (g >= 0) {
          ValueFlag = 1;
          DragStartValue = Value(levels + g);
          DragStartY = y;
        }
      } else if (x > X + 670 && x < X + 710) {
        if (g >= 0) {
          SlopeFlag = 1;
          DragStartValue = Value(slopes + g);
          DragStartY = y;
        }
      }
    }
  }
  // Runs on the press as well: a point jumps to the pointer at once, while a ruler press moves
  // nothing because LastX and LastY equal the press.
  DragMegStep(flags, x, y);
}

void CUIMEnvelope::DragMegStep(uint32_t flags, int32_t x, int32_t y) {
  EnvelopeEditorState& s = gEnvelopeEditorState;
  // Read again for each step, because the count or the loop points may have changed since the
  // press; the checks on g and KneeSegment below rely on it.
  const MegState m = ReadMeg();
  const int32_t times = GetTimeBase(), levels = GetLevelBase(), slopes = GetSlopeBase();
  const bool shift = (flags & kMouseShift) != 0;
  const int32_t g = GetSelectedPoint();
  if (PointFlag) {
    if (g < 0) return;
    NewTime = PressTime(x, m.Sync);
    NewLevel = PressLevel(y);
    // In Fix mode a point stops at its right neighbour. Slide needs no such limit, as the later
    // points move along.
    if (g > 0 && g < m.Count - 1 && m.Fix) NewTime = std::min(NewTime, Value(times + g + 1));
    // MEG 1 starts and ends at level 0, so its end points can be moved in time only.
    if ((g == 0 || g == m.Count - 1) && s.Page == 0) NewLevel = 0.0f;
    // The lower limit comes after the upper one and so wins if the neighbours' times are out of
    // order.
    if (g > 0) NewTime = std::max(NewTime, Value(times + g - 1));
    if (g == 0) NewTime = 0.0f;
    NewTime = std::max(NewTime, 0.0f);
    NewLevel = Clamp(NewLevel, 0.0f, 1.0f);
    // With Control held the time stays and only the level follows the pointer.
    if (!(flags & kMouseControl)) {
      // For Slide the distance is worked out before MoveTimes writes, so the change of the point
      // itself does not alter the shift of those behind it.
      if (m.Fix)
        Write(times + g, NewTime);
      else
        MoveTimes(g, m.Count, NewTime - Value(times + g));
    }
    Write(levels + g, NewLevel);
  } else if (KneeFlag) {
    const int32_t i = KneeSegment;
    if (i < 1 || i >= m.Count) return;
    const float v = PressLevel(y);
    const float r = LoopKnee ? Value(levels + m.LoopEnd) : Value(levels + i - 1);
    const float level = Value(levels + i);
    // Between equal levels the knee's height says nothing about the slope, and the division below
    // would be by zero.
    if (level == r) return;
    // Solves the knee formula for the slope. Going from level 0 to 1 with the pointer at 0.25
    // gives 1 - 2 * 0.25 = 0.5. A pointer outside the two levels ends at -1 or 1.
    const float slope = Clamp(1.0f - 2.0f * (v - r) / (level - r), -1.0f, 1.0f);
    Write(LoopKnee ? GetLoopSlopeId() : slopes + i, slope);
  } else if (RulerFlag) {
    // While the pointer stays in the ruler strip the drag only scrolls; vertical movement zooms
    // once it has left the strip. 10 pixels down make the scale about 1.105 times larger, and 10
    // up take that back, short of the limits.
    if (y < PlotBottom - 4 || y >= Y + Height) {
      // Zoom about the time under the press.
      const float offset = static_cast<float>(RulerPressX - PlotLeft);
      const float pressed = offset * s.ViewScale + s.ViewStart;
      s.ViewScale = Clamp(s.ViewScale * std::exp(0.01f * static_cast<float>(y - LastY)), kEnvelopeMinScale,
                          kEnvelopeMaxScale);
      // Chooses the view start so that the pressed time stays at the pixel where it was pressed,
      // unless that would start the view before 0.
      s.ViewStart = std::max(pressed - offset * s.ViewScale, 0.0f);
    }
    s.ViewStart += static_cast<float>(LastX - x) * s.ViewScale;
    // The limit at the end goes first: if the view is wider than the whole range it gives a
    // negative start, which the next line raises to 0.
    s.ViewStart = std::min(s.ViewStart, kEnvelopeViewEnd - kEnvelopePlotWidth * s.ViewScale);
    s.ViewStart = std::max(s.ViewStart, 0.0f);
    LastX = x;
    LastY = y;
  } else if (DeltaFlag) {
    if (g <= 0) return;
    // Reckoned from the press, not from the last step. A delta of 0.5 with a span of 2 becomes 0.8
    // after 50 pixels up, or 0.55 with Shift.
    const float delta =
        DragStartValue + static_cast<float>(DragStartY - y) * DeltaSpan * (shift ? 0.0005f : 0.003f);
    const float previous = Value(times + g - 1);
    float time = previous + delta;
    if (g < m.Count - 1 && m.Fix) time = std::min(time, Value(times + g + 1));
    // The point cannot go before its predecessor, so the delta stays at 0 or above.
    time = std::max(std::max(time, previous), 0.0f);
    if (m.Fix)
      Write(times + g, time);
    else
      MoveTimes(g, m.Count, time - Value(times + g));
  } else if (ValueFlag) {
    if (g < 0) return;
    // 100 pixels cover the whole range, with Shift 1000. The slope below uses the same step over a
    // range twice as large.
    Write(levels + g,
          Clamp(DragStartValue + static_cast<float>(DragStartY - y) * (shift ? 0.001f : 0.01f), 0.0f, 1.0f));
  } else if (SlopeFlag) {
    if (g < 0) return;
    Write(slopes + g,
          Clamp(DragStartValue + static_cast<float>(DragStartY - y) * (shift ? 0.001f : 0.01f), -1.0f, 1.0f));
  }
}

// Inserting shifts the levels and slopes of the MEGs that share the edited
// MEG's timing only: the others keep their own points.
void CUIMEnvelope::InsertPoint(float time, float level, int32_t after) {
  const MegState m = ReadMeg();
  if (m.Count >= kEnvelopePoints || after < 0 || after >= m.Count) return;
  const int32_t times = GetTimeBase();
  int32_t levelBases[4], slopeBases[4];
  const int32_t members = TimingGroupLevelBases(levelBases, slopeBases);
  // Runs from the end downwards so that each value is copied before its place is overwritten. With
  // 4 points and `after` 1, point 3 goes to 4 and point 2 to 3, which leaves place 2 for the new
  // one.
  for (int32_t i = m.Count - 1; i > after; --i) {
    Write(times + i + 1, Value(times + i));
    for (int32_t k = 0; k < members; ++k) {
      Write(levelBases[k] + i + 1, Value(levelBases[k] + i));
      Write(slopeBases[k] + i + 1, Value(slopeBases[k] + i));
    }
  }
  Write(times + after + 1, time);
  // Only the shown MEG gets the pressed level. The others in the group keep at this index the
  // value they had there, now equal to the next point's, so the new point begins a level stretch
  // in them.
  Write(GetLevelBase() + after + 1, level);
  Write(GetSlopeBase() + after + 1, 0.0f);
  gEnvelopeEditorState.SelectedPoint = after + 1;
  // Keeps the loop on the same points. For a loop from 1 to 3, inserting after 0 gives 2 to 4,
  // after 1 gives 1 to 4, and after 3 changes nothing.
  int32_t a = m.LoopStart, b = m.LoopEnd;
  if (after < a) {
    ++a;
    ++b;
  } else if (after < b) {
    ++b;
  }
  // The fourth point gives the envelope two inner points, and the loop is set to them.
  if (m.Count == 3) {
    a = 1;
    b = 2;
  }
  const int32_t loopStart = GetLoopStartId(), loopEnd = GetLoopEndId(), count = GetCountId();
  Write(loopStart, static_cast<float>(a));
  Write(loopEnd, static_cast<float>(b));
  // Written last: the longer count takes effect only when the point it adds at the end has its
  // values.
  Write(count, static_cast<float>(m.Count + 1));
}

void CUIMEnvelope::DeletePoint(int32_t point) {
  const MegState m = ReadMeg();
  // Fewer than three points is no envelope.
  if (m.Count <= kEnvelopeMinPoints || point < 0 || point >= m.Count) return;
  const int32_t times = GetTimeBase();
  int32_t levelBases[4], slopeBases[4];
  const int32_t members = TimingGroupLevelBases(levelBases, slopeBases);
  // Runs upwards, the reverse of inserting, so that each value is read before it is overwritten.
  // The entries at the old last index stay but lie beyond the new count.
  for (int32_t i = point + 1; i < m.Count; ++i) {
    Write(times + i - 1, Value(times + i));
    for (int32_t k = 0; k < members; ++k) {
      Write(levelBases[k] + i - 1, Value(levelBases[k] + i));
      Write(slopeBases[k] + i - 1, Value(slopeBases[k] + i));
    }
  }
  // For a loop from 1 to 3, deleting point 0 gives 0 to 2 and deleting point 2 gives 1 to 2.
  // Deleting the start itself also gives 1 to 2: the start is then the point that followed.
  int32_t a = m.LoopStart, b = m.LoopEnd;
  if (point < a) {
    --a;
    --b;
  } else if (point <= b) {
    --b;
  }
  const int32_t n = m.Count - 1;
  const int32_t loopStart = GetLoopStartId(), loopEnd = GetLoopEndId(), count = GetCountId();
  Write(loopStart, static_cast<float>(Clamp(a, 0, n - 1)));
  Write(loopEnd, static_cast<float>(Clamp(b, 0, n - 1)));
  Write(count, static_cast<float>(n));
  // Otherwise the same number would now select the point that moved up into this place.
  gEnvelopeEditorState.SelectedPoint = -1;
}

// ---- EG page ----

void CUIMEnvelope::EditEgPage(bool press, int32_t x, int32_t y, uint32_t flags, int32_t a) {
  // Only the four attack ids address a panel (any other would give an empty
  // rectangle and a division by its zero width).
  const int32_t k = EgPanelIndex(a);
  if (k < 0) return;
  const Rect r = GetEgPanelRect(a);
  // The panel's width stands for 3.1 units, the same measure DrawEgPanel draws with: attack from
  // 0, decay from the attack's end, release from 2.1. `rr` runs from 0 at the top to 1 at the
  // bottom.
  const float t = static_cast<float>(x - r.left) * 3.1f / static_cast<float>(r.right - r.left);
  const float rr = static_cast<float>(y - r.top) / static_cast<float>(r.bottom - r.top);
  const int32_t mx = x - r.left;
  // Rounded just as DrawEgPanel does, so the borders below match the drawn handles: a stored 0.5
  // is 64 / 127, about 0.504.
  const float attack = static_cast<float>(Clamp(TruncToInt(Finite(Value(a)) * 128.0f), 0, 128)) / 127.0f;
  if (press) {
    if (y < r.bottom + 4) {
      PointFlag = 1;
      // Only the horizontal position chooses the stage. With an attack of 0.504, t = 0.5 takes the
      // attack, 1.2 the decay, 1.8 the sustain and 2.5 the release.
      if (t < 0.0f || t > 4.0f)
        PointFlag = 0;
      else if (t > 2.1f)
        EgStage = 3;
      else if (t > 1.0f + attack)
        EgStage = 2;
      else if (t > attack + 0.05f)
        EgStage = 1;
      else
        EgStage = 0;
    } else if (y > Y + 106) {
      ValueFlag = 1;
      // The columns are A, D, S and R in the order of their ids, so a + EgColumn is the id to
      // write: 100 pixels into the panel gives 2, the sustain.
      EgColumn = mx > 128 ? 3 : mx > 90 ? 2 : mx > 45 ? 1 : 0;
      DragStartValue = Value(a + EgColumn);
      DragStartY = y;
    } else if (mx > 128) {
      Toggle(kEgPunchBase + k);
    } else if (mx <= 68) {
      ValueFlag = 1;
      // -1 makes a + EgColumn the delay's id. The stretch between delay and punch sets no flag
      // here; the trigger menu of GetClickMenu opens there.
      EgColumn = -1;
      DragStartValue = Value(a - 1);
      DragStartY = y;
    }
  }
  if (PointFlag) {
    float n = 0.0f;
    switch (EgStage) {
      case 0: n = t * 127.0f; break;
      case 1: n = (t - attack) * 127.0f; break;
      case 2: n = (1.0f - rr) * 127.0f; break;
      default: n = (t - 2.1f) * 127.0f; break;
    }
    const int32_t v = Clamp(TruncToInt(n), 0, 127);
    // Stored in steps of 1/128, which reading turns back with * 128. For the decay, t = 1.2 with a
    // stored attack of 0.5 gives 88.4, cut to 88 and stored as 0.6875. The largest value a curve
    // drag can store is 127 / 128.
    Write(a + EgStage, static_cast<float>(v) / 128.0f);
  } else if (ValueFlag) {
    const float step = (flags & kMouseShift) ? 0.001f : 0.01f;
    Write(a + EgColumn, Clamp(DragStartValue + static_cast<float>(DragStartY - y) * step, 0.0f, 1.0f));
  }
}

// ---- Menus ----

int32_t CUIMEnvelope::GetContextMenu(int32_t x, int32_t y) {
  MenuX = x;
  MenuY = y;
  return gEnvelopeEditorState.Page == kEnvelopeEgPage ? 0 : kEnvelopeMenu;
}

// Leaves the trigger id in EgParameterId, by which MenuCommand later knows what to write, and
// places the menu under the text.
int32_t CUIMEnvelope::GetClickMenu(int32_t x, int32_t y) {
  if (gEnvelopeEditorState.Page != kEnvelopeEgPage) return 0;
  UpdatePlotRect();
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t left = PlotLeft + 70 + 180 * k;
    if (x >= left && x < PlotLeft + 130 + 180 * k && y >= Y + 90 && y < Y + 106) {
      EgParameterId = kEgAttackIds[k] + kEgTriggerOffset;
      MenuX = left;
      MenuY = Y + 106;
      return kEnvelopeTriggerMenu;
    }
  }
  return 0;
}

bool CUIMEnvelope::MenuCommand(int32_t, int32_t command) {
  if (gEnvelopeEditorState.Page == kEnvelopeEgPage) {
    bool trigger = false;
    for (int32_t a : kEgAttackIds) trigger = trigger || EgParameterId == a + kEgTriggerOffset;
    // After a press on a panel EgParameterId holds an attack id, and a menu command must not be
    // written there.
    if (trigger && command >= 0 && command < kEgTriggerCommands)
      Write(EgParameterId, static_cast<float>(command) / 128.0f);
    Redraw();
    return true;
  }
  switch (command) {
    case kEnvelopeCopy:
      CopyShape();
      break;
    case kEnvelopeLoad:
      LoadShapeFile();
      break;
    case kEnvelopePaste:
      PasteShape();
      break;
    case kEnvelopeSave:
      SaveShapeFile();
      break;
    default:
      // Other commands are taken as preset numbers; one that GetEnvelopePreset refuses changes
      // nothing.
      LoadPresetShape(command);
      break;
  }
  return true;
}

// ---- Clipboard, factory shapes and files ----

void CUIMEnvelope::CopyShape() {
  if (!IsMegPage(gEnvelopeEditorState.Page)) return;
  EnvelopeShape& c = gEnvelopeEditorState.Clipboard;
  const MegState m = ReadMeg();
  // What is copied is what the editor shows, in range, so that a saved copy
  // always reads back.
  c.Mode = m.Fix ? 1 : 0;
  c.Count = m.Count;
  c.Sync = m.Sync ? 1 : 0;
  c.LoopStart = m.LoopStart;
  c.LoopEnd = m.LoopEnd;
  c.LoopSlope = Clamp(Finite(Value(GetLoopSlopeId())), -1.0f, 1.0f);
  const int32_t times = GetTimeBase(), levels = GetLevelBase(), slopes = GetSlopeBase();
  // Copies the full blocks, not just the points in use. For a MEG that follows MEG 1 the times are
  // MEG 1's and the levels and slopes its own.
  for (int32_t i = 0; i < kEnvelopePoints; ++i) {
    c.Times[i] = Clamp(Finite(Value(times + i)), 0.0f, kEnvelopeMaxTime);
    c.Levels[i] = Clamp(Finite(Value(levels + i)), 0.0f, 1.0f);
    c.Slopes[i] = Clamp(Finite(Value(slopes + i)), -1.0f, 1.0f);
  }
  gEnvelopeEditorState.ClipboardValid = true;
}

void CUIMEnvelope::PasteShape() {
  const EnvelopeEditorState& s = gEnvelopeEditorState;
  if (s.ClipboardValid && IsMegPage(s.Page)) {
    // On MEG 2-4 the MEG takes its own timing first, so that the timing
    // below lands in its own ids.
    if (OwnTimingId() != 0) Write(OwnTimingId(), 1.0f);
    const EnvelopeShape& c = s.Clipboard;
    // The id functions are called here, after the switch is written, and so give the MEG's own
    // timing. Pasting on MEG 2-4 leaves MEG 1 and its followers as they were; pasting on MEG 1
    // changes its followers' timing as well.
    Write(GetModeId(), static_cast<float>(c.Mode));
    Write(GetCountId(), static_cast<float>(c.Count));
    Write(GetSyncId(), static_cast<float>(c.Sync));
    Write(GetLoopStartId(), static_cast<float>(c.LoopStart));
    Write(GetLoopEndId(), static_cast<float>(c.LoopEnd));
    Write(GetLoopSlopeId(), c.LoopSlope);
    const int32_t times = GetTimeBase(), levels = GetLevelBase(), slopes = GetSlopeBase();
    for (int32_t i = 0; i < kEnvelopePoints; ++i) {
      Write(times + i, c.Times[i]);
      Write(levels + i, c.Levels[i]);
      Write(slopes + i, c.Slopes[i]);
    }
  }
  Redraw();
}

// Goes through the clipboard and replaces its contents, so a later Paste on another page repeats
// the preset.
void CUIMEnvelope::LoadPresetShape(int32_t command) {
  EnvelopeShape shape;
  if (!GetEnvelopePreset(command, &shape)) return;
  gEnvelopeEditorState.Clipboard = shape;
  gEnvelopeEditorState.ClipboardValid = true;
  PasteShape();
}

bool CUIMEnvelope::ApplyShapeFileBody(const uint8_t body[kEnvelopeFileBodySize]) {
  // Read into a local shape first: a body that cannot be read leaves the clipboard as it was.
  // Unlike LoadShapeFile this does not paste.
  EnvelopeShape shape;
  if (!ReadEnvelopeFileBody(body, &shape)) return false;
  gEnvelopeEditorState.Clipboard = shape;
  gEnvelopeEditorState.ClipboardValid = true;
  return true;
}

bool CUIMEnvelope::LoadShapeFile() {
  // The dialog may answer after this widget went (design mode deletes
  // widgets): the shape is pasted only into a widget the view still holds.
  GUIHead* head = Head;
  CDialogOwnerScope owner(head != nullptr ? head->GetEditor() : nullptr);
  return gFileDialog.ChooseEnvelopePresetFile(false, [head, self = this](const char* path) {
    EnvelopeShape shape;
    if (!LoadEnvelopeFile(path, &shape)) return false;
    gEnvelopeEditorState.Clipboard = shape;
    gEnvelopeEditorState.ClipboardValid = true;
    if (head != nullptr) {
      // `self` is only compared as an address until it has been found in the list. The paste goes
      // to the page shown when the dialog answers; on the EG page the shape only reaches the
      // clipboard.
      const std::vector<GUIObject*>& objects = head->GetObjects();
      if (std::find(objects.begin(), objects.end(), self) != objects.end()) self->PasteShape();
    }
    return true;
  });
}

bool CUIMEnvelope::SaveShapeFile() {
  // On the EG page CopyShape would do nothing, and an older clipboard would be saved in place of
  // an envelope.
  if (!IsMegPage(gEnvelopeEditorState.Page)) return false;
  CopyShape();
  // The shape as it was when the save was asked for.
  const EnvelopeShape shape = gEnvelopeEditorState.Clipboard;
  CDialogOwnerScope owner(Head != nullptr ? Head->GetEditor() : nullptr);
  return gFileDialog.ChooseEnvelopePresetFile(true,
                                              [shape](const char* path) { return SaveEnvelopeFile(path, shape); });
}

// ---- Drawing ----

uint64_t CUIMEnvelope::ShownState() {
  // A hash in the FNV-1a manner, but mixing 32 bits at a time. The order of the values counts, so
  // two points that trade places give another result.
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](float v) {
    uint32_t bits;
    // Takes the bits rather than the number: an unchanged NaN then hashes the same each time and
    // does not cause endless redraws.
    std::memcpy(&bits, &v, 4);
    h = (h ^ bits) * 1099511628211ull;
  };
  const EnvelopeEditorState& s = gEnvelopeEditorState;
  mix(static_cast<float>(s.Page));
  mix(static_cast<float>(s.SelectedPoint));
  mix(s.ViewStart);
  mix(s.ViewScale);
  if (s.Page == kEnvelopeEgPage) {
    for (int32_t k = 0; k < 4; ++k) {
      for (int32_t id = kEgAttackIds[k] - 1; id <= kEgAttackIds[k] + kEgTriggerOffset; ++id) mix(Value(id));
      mix(Value(kEgPunchBase + k));
    }
    return h;
  }
  // The switch is mixed in itself, since changing it can alter the info line even where both
  // timings hold the same values.
  if (OwnTimingId() != 0) mix(Value(OwnTimingId()));
  for (int32_t id : {GetModeId(), GetCountId(), GetSyncId(), GetLoopStartId(), GetLoopEndId(), GetLoopSlopeId()})
    mix(Value(id));
  const int32_t count = GetCount(), times = GetTimeBase(), levels = GetLevelBase(), slopes = GetSlopeBase();
  // Only points in use count; a change beyond them is not visible and causes no redraw.
  for (int32_t i = 0; i < count; ++i) {
    mix(Value(times + i));
    mix(Value(levels + i));
    mix(Value(slopes + i));
  }
  return h;
}

void CUIMEnvelope::Idle() {
  if (Surface != nullptr && IsVisible() && ShownState() != Shown) Redraw();
}

void CUIMEnvelope::Text(int32_t x, int32_t y, const char* text, int32_t color, int32_t flags, int32_t maximumWidth) {
  Surface->GetFont().SelectFont(kFont);
  Surface->SetColor(color);
  Surface->DrawString(x, y, text, flags | kTextTransparent, 2, maximumWidth);
}

Rect CUIMEnvelope::Draw() {
  // Cleared even if nothing can be drawn, so a hidden widget does not stay marked.
  ClearDirty();
  if (Surface == nullptr || !IsVisible()) return {0, 0, 0, 0};
  UpdatePlotRect();
  Shown = ShownState();
  const Rect r = GetRect();
  const bool eg = gEnvelopeEditorState.Page == kEnvelopeEgPage;
  CGLBitmapCache cache;
  CGLBitmap* background = cache.GetUserImage(Images[eg ? 1 : 0]);
  // Without a usable image the page's background is restored, which also wipes the curve drawn
  // before.
  if (background != nullptr && background->GetWidth() > 0)
    Surface->Blit(kBlitCopy, r, background, 0, 0, 1.0f);
  else
    Surface->RestoreBackground(r.left, r.top, r.right, r.bottom, static_cast<uint32_t>(PageMask), nullptr, false);
  DrawTabs();
  if (eg) {
    for (int32_t a : kEgAttackIds) DrawEgPanel(a);
    DrawEgTexts();
  } else {
    // The ruler goes before the curve because the beat ruler's grid lines cross the plot and must
    // lie under it. The beat ruler also sets the snap step for the next press.
    if (Value(GetSyncId()) > 0.0f)
      DrawBeatRuler();
    else
      DrawTimeRuler();
    DrawCurve();
    DrawInfoLine();
  }
  return r;
}

void CUIMEnvelope::DrawTabs() {
  CGLBitmapCache cache;
  CGLBitmap* off = cache.GetUserImage(Images[2]);
  CGLBitmap* on = cache.GetUserImage(Images[3]);
  if (off == nullptr || on == nullptr || off->GetWidth() == 0 || on->GetWidth() == 0) return;
  for (int32_t k = 0; k < kTabs; ++k) {
    const int32_t left = X + 2 + kTabStride * k;
    Surface->Blit(kBlitCopy, {left, Y + 2, left + kTabWidth, Y + 14}, k == gEnvelopeEditorState.Page ? on : off, 0,
                  0, 1.0f);
    Text(left + 16, Y + 4, kTabLabels[k], kBlack, kTextCenter);
  }
}

void CUIMEnvelope::DrawRulerLabel(int32_t x, const char* text) {
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  // `x` counts from the plot's left edge. A label near that edge is drawn from its tick
  // rightwards, and one near the right edge is left out: with a plot 714 wide, 4 characters are
  // centred from 8 up to 705.
  if (x < 2 * length)
    Text(PlotLeft + x, Y + 108, text, kBlack, 0);
  else if (x < 2 * (kEnvelopePlotWidth / 2 - length))
    Text(PlotLeft + x, Y + 108, text, kBlack, kTextCenter);
}

void CUIMEnvelope::DrawTimeRuler() {
  const EnvelopeEditorState& s = gEnvelopeEditorState;
  // A tenth of the visible time is brought into 1..10 with f as its power of ten, and the tick
  // step becomes 1, 2 or 5 times f. A view of 7.14 gives 0.714, so e = 7.14, f = 0.1 and a step of
  // 0.5.
  double e = static_cast<double>(s.ViewScale) * kEnvelopePlotWidth * 0.1;
  double f = 1.0;
  while (e > 10.0) {
    e /= 10.0;
    f *= 10.0;
  }
  while (e < 1.0) {
    e *= 10.0;
    f /= 10.0;
  }
  const double step = e < 1.5 ? f : e < 4.0 ? 2.0 * f : 5.0 * f;
  const char* format = step < 0.1 ? "%1.3f" : step < 1.0 ? "%1.1f" : "%1.0f";
  char label[32];
  // Starts at the multiple of the step at or before the view's start, so that ticks stay on round
  // times while scrolling; one left of the plot is skipped.
  for (double t = std::trunc(s.ViewStart / step) * step;; t += step) {
    const int32_t x = TruncToInt((t - s.ViewStart) / s.ViewScale);
    if (x >= kEnvelopePlotWidth) break;
    if (x < 0) continue;
    Surface->SetColor(kBlack);
    Surface->MoveTo(static_cast<float>(PlotLeft + x), static_cast<float>(Y + 101));
    Surface->LineTo(static_cast<float>(PlotLeft + x), static_cast<float>(Y + 107));
    std::snprintf(label, sizeof(label), format, t);
    DrawRulerLabel(x, label);
  }
}

void CUIMEnvelope::DrawBeatRuler() {
  EnvelopeEditorState& s = gEnvelopeEditorState;
  const double q = s.BeatStep > 0.0f ? s.BeatStep : 0.125;
  // The visible time in eighths of the beat step, which chooses the row. A view of 7.14 with a
  // step of 0.125 gives about 457, hence the row above 256: a line every 0.125 and a label in
  // quarters on each fourth line.
  const double n = static_cast<double>(s.ViewScale) * kEnvelopePlotWidth / (q / 8.0);
  struct Row {
    double Above, Tick;
    int32_t Stride, Group, Denominator;
  };
  static constexpr Row kRows[] = {
      {262144, 1024, 256, 4, 1}, {131072, 512, 128, 4, 1}, {65536, 256, 64, 4, 1}, {32768, 128, 32, 4, 1},
      {16384, 64, 16, 4, 1},     {8192, 32, 8, 4, 1},      {4096, 16, 4, 4, 1},    {2048, 8, 2, 4, 1},
      {1024, 4, 1, 4, 1},        {512, 2, 1, 4, 2},        {256, 1, 1, 4, 4},      {64, 0.5, 1, 4, 8},
      {32, 0.25, 1, 4, 16},      {16, 0.125, 1, 4, 32},    {8, 0.125, 1, 2, 64},   {-1, 0.125, 1, 1, 128},
  };
  // The first row whose limit is exceeded is taken, so the table has to stay in falling order.
  const Row* row = &kRows[15];
  for (const Row& candidate : kRows)
    if (n > candidate.Above) {
      row = &candidate;
      break;
    }
  const double tick = row->Tick * q;
  const int32_t l = row->Stride, g = row->Group, h = row->Denominator;
  // Drawing sets the snap step, so an edit on a synced envelope lands on the lines visible at that
  // zoom.
  s.SnapStep = static_cast<float>(tick);
  const int64_t m = static_cast<int64_t>(std::trunc(s.ViewStart / (l * g * tick)));
  // k grows by l for each line, so k / g is the label's number whatever the row: in the row with
  // stride 8 the first label after 0 stands at k = 32 and reads 8.
  int64_t k = m * l * g;
  char label[32];
  for (double t = static_cast<double>(m) * g * tick;; t += tick, k += l) {
    const int32_t x = TruncToInt((t - s.ViewStart) / s.ViewScale);
    if (x >= kEnvelopePlotWidth) break;
    if (x < 0) continue;
    Surface->SetColor(kGrid);
    Surface->MoveTo(static_cast<float>(PlotLeft + x), static_cast<float>(PlotTop));
    Surface->LineTo(static_cast<float>(PlotLeft + x), static_cast<float>(PlotBottom));
    Surface->SetColor(kBlack);
    Surface->MoveTo(static_cast<float>(PlotLeft + x), static_cast<float>(Y + 101));
    Surface->LineTo(static_cast<float>(PlotLeft + x), static_cast<float>(Y + 107));
    if (k % (l * g) == 0) {
      if (h == 1)
        std::snprintf(label, sizeof(label), "%lld", static_cast<long long>(k / g));
      else
        std::snprintf(label, sizeof(label), "%lld/%d", static_cast<long long>(k / g), h);
      DrawRulerLabel(x, label);
    }
  }
}

void CUIMEnvelope::DrawHandle(float px, float py, int32_t color) {
  CGLBitmapCache cache;
  // Finite comes before DrawPosition, which would pass NaN on to the conversion.
  const int32_t x = TruncToInt(DrawPosition(Finite(px))), y = TruncToInt(DrawPosition(Finite(py)));
  Surface->SetColor(color);
  Surface->BlitTinted({x - 2, y - 2, x + 4, y + 4}, cache.GetPointShade(true), cache.GetPointMask(true), 0, 0);
}

void CUIMEnvelope::DrawCurve() {
  const MegState m = ReadMeg();
  const int32_t times = GetTimeBase(), levels = GetLevelBase(), slopes = GetSlopeBase();
  const int32_t selected = GetSelectedPoint();
  // Lines may run far outside the widget and are cut here. The wide limits at the end must be set
  // again on leaving, or later drawing on this surface would be cut to this widget.
  Surface->ClipLeft = X + 1;
  Surface->ClipTop = Y + 1;
  Surface->ClipRight = X + Width - 1;
  Surface->ClipBottom = Y + Height - 1;
  // Drawing truncates to whole pixels. A value that is not a number plays as
  // 0 (so the engine takes it) and is drawn so; a huge one is drawn far off.
  auto px = [&](int32_t i) { return std::trunc(DrawPosition(PointX(Finite(Value(times + i))))); };
  auto py = [&](int32_t i) { return std::trunc(DrawPosition(PointY(Finite(Value(levels + i))))); };
  auto slope = [&](int32_t id) { return std::clamp(Finite(Value(id)), -kFarSlope, kFarSlope); };
  const float left = static_cast<float>(PlotLeft), right = static_cast<float>(PlotRight);
  // With three points there is just one inner point, and no loop is shown.
  if (m.Count > 3) {
    Surface->SetColor(kLoopMarker);
    const float xa = px(m.LoopStart), xb = px(m.LoopEnd);
    for (float lx : {xa, xb})
      if (lx >= left && lx <= right) {
        Surface->MoveTo(lx, static_cast<float>(PlotBottom));
        Surface->LineTo(lx, static_cast<float>(PlotTop));
      }
    const float from = std::max(xa, left), to = std::min(xb, right);
    // Also false when the loop lies outside the view or its end does not come after its start.
    if (from < to) {
      const float ly = py(m.LoopEnd);
      Surface->MoveTo(from, ly);
      Surface->LineTo(to, ly);
    }
  }
  // The same formula as in EditMegPage, so that a knee is picked where it is drawn.
  auto knee = [](float slope, float x0, float y0, float x1, float y1, float* kx, float* ky) {
    *kx = DrawPosition(std::trunc(((1.0f - slope) * x0 + (1.0f + slope) * x1) * 0.5f));
    *ky = DrawPosition(std::trunc(((1.0f + slope) * y0 + (1.0f - slope) * y1) * 0.5f));
  };
  int32_t last = 0;
  for (int32_t i = 0; i < m.Count; ++i) {
    last = i;
    // Point 0 has no segment: it is drawn from itself to itself, which still sets its handle.
    const int32_t p = std::max(i - 1, 0);
    // The selection's colour goes before the loop's. The first and last segments do not take the
    // loop colour: with 6 points and a loop from 1 to 3, segments 2 and 3 do.
    const int32_t color = i == selected ? kSelectedSegment
                          : (m.LoopStart < i && i <= m.LoopEnd && 1 < i && i < m.Count - 1) ? kLoopSegment
                                                                                              : kSegment;
    const float x0 = px(p), y0 = py(p), x1 = px(i), y1 = py(i);
    float kx, ky;
    knee(slope(slopes + i), x0, y0, x1, y1, &kx, &ky);
    Surface->SetColor(color);
    Surface->MoveTo(x0, y0);
    // A piece that ends left of the plot is only moved over, not drawn, so the next one starts
    // from the right place.
    if (kx < left)
      Surface->MoveTo(kx, ky);
    else
      Surface->LineTo(kx, ky);
    if (x1 < left) {
      Surface->MoveTo(x1, y1);
    } else {
      Surface->LineTo(x1, y1);
      // Sets the handle of the segment's start after its line, so that it lies on top; the handle
      // of the last point reached follows after the loop.
      DrawHandle(x0, y0, p == selected ? kSelectedHandle : kHandle);
    }
    if (kx >= left) {
      Surface->SetColor(kBlack);
      Surface->PlotDot(kx, ky);
    }
    // The way back: at the loop start's time, but from the loop end's level, to the next point. A
    // loop of a single segment does not show it.
    if (m.LoopEnd - m.LoopStart > 1 && i == m.LoopStart + 1) {
      const float xa = px(m.LoopStart), yb = py(m.LoopEnd);
      float lx, ly;
      knee(slope(GetLoopSlopeId()), xa, yb, x1, y1, &lx, &ly);
      Surface->SetColor(kLoopReturn);
      Surface->MoveTo(xa, yb);
      if (lx < left)
        Surface->MoveTo(lx, ly);
      else
        Surface->LineTo(lx, ly);
      if (x1 < left)
        Surface->MoveTo(x1, y1);
      else
        Surface->LineTo(x1, y1);
      Surface->SetColor(kBlack);
      Surface->PlotDot(lx, ly);
    }
    // The later points lie farther right still. `last` then names a point beyond the plot, and the
    // check below leaves its handle out.
    if (x1 > right) break;
  }
  const float lx = px(last);
  if (lx >= left && lx <= right) DrawHandle(lx, py(last), last == selected ? kSelectedHandle : kHandle);
  Surface->ClipLeft = 0;
  Surface->ClipTop = 0;
  Surface->ClipRight = 10000;
  Surface->ClipBottom = 10000;
}

void CUIMEnvelope::DrawInfoLine() {
  const MegState m = ReadMeg();
  const int32_t y = Y + 5;
  char text[48];
  Text(PlotLeft + 180, y, m.Fix ? "Mode: Fix" : "Mode: Slide", kInfoText, 0);
  Text(PlotLeft + 250, y, m.Sync ? "Sync: On" : "Sync: Off", kInfoText, 0);
  // The text is the reverse of the switch: own timing on means that the MEG does not follow MEG 1.
  if (OwnTimingId() != 0)
    Text(PlotLeft + 300, y, Value(OwnTimingId()) > 0.0f ? "Sync to MEG1: Off" : "Sync to MEG1: On", kInfoText, 0);
  const int32_t g = GetSelectedPoint();
  if (g >= 0) {
    const int32_t times = GetTimeBase();
    const float t = Value(times + g);
    // Segments are counted by the point they end at, so there is one fewer than points: the last
    // of 6 reads 5/5.
    std::snprintf(text, sizeof(text), "Segment: %d/%d", g, m.Count - 1);
    Text(PlotLeft + 400, y, text, kInfoText, 0);
    std::snprintf(text, sizeof(text), "Time: %5.3f", static_cast<double>(t));
    Text(PlotLeft + 470, y, text, kInfoText, 0);
    if (g > 0)
      std::snprintf(text, sizeof(text), "Delta: %5.3f", static_cast<double>(t - Value(times + g - 1)));
    else
      std::snprintf(text, sizeof(text), "Delta:");
    Text(PlotLeft + 530, y, text, kInfoText, 0);
    std::snprintf(text, sizeof(text), "Level: %5.3f", static_cast<double>(Value(GetLevelBase() + g)));
    Text(PlotLeft + 590, y, text, kInfoText, 0);
    std::snprintf(text, sizeof(text), "Slope: %5.3f", static_cast<double>(Value(GetSlopeBase() + g)));
    Text(PlotLeft + 650, y, text, kInfoText, 0);
  } else {
    std::snprintf(text, sizeof(text), "Segment:   / %d", m.Count);
    Text(PlotLeft + 400, y, text, kInfoTextIdle, 0);
    Text(PlotLeft + 470, y, "Time:", kInfoTextIdle, 0);
    Text(PlotLeft + 530, y, "Delta:", kInfoTextIdle, 0);
    Text(PlotLeft + 590, y, "Level:", kInfoTextIdle, 0);
    Text(PlotLeft + 650, y, "Slope:", kInfoTextIdle, 0);
  }
}

void CUIMEnvelope::DrawEgPanel(int32_t a) {
  const Rect r = GetEgPanelRect(a);
  if (r.right <= r.left) return;
  const float left = static_cast<float>(r.left), right = static_cast<float>(r.right);
  const float top = static_cast<float>(r.top), bottom = static_cast<float>(r.bottom);
  // Pixels per unit, the width divided by 3.1: about 54.8 for a panel of 170, matching the
  // reckoning in EditEgPage.
  const float u = (right - left) * 0.32258067f;
  auto stage = [&](int32_t id) {
    return static_cast<float>(Clamp(TruncToInt(Finite(Value(id)) * 128.0f), 0, 128)) / 127.0f;
  };
  const float A = stage(a), D = stage(a + 1), S = stage(a + 2), R = stage(a + 3);
  const float xa = std::trunc(left + A * u);
  const float xd = std::trunc(xa + D * u);
  const float ys = std::trunc(top + (1.0f - S) * (bottom - top));
  // The sustain ends at a fixed place. Attack and decay together reach at most 256 / 127, about
  // 2.016 units, so the decay's handle cannot pass it.
  const float xs = std::trunc(left + 2.05f * u);
  const float xr = std::trunc(left + (R + 2.1f) * u);
  Surface->SetColor(kEgCurve);
  Surface->MoveTo(left, bottom);
  Surface->LineTo(xa, top);
  Surface->LineTo(xd, ys);
  Surface->LineTo(xs, ys);
  Surface->LineTo(xr, bottom);
  Surface->LineTo(right, bottom);
  DrawHandle(xa, top, kEgHandle);
  DrawHandle(xd, ys, kEgHandle);
  DrawHandle(xs, ys, kEgHandle);
  DrawHandle(xr, bottom, kEgHandle);
}

void CUIMEnvelope::DrawEgTexts() {
  char text[96];
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t a = kEgAttackIds[k];
    const int32_t o = PlotLeft + 180 * k;
    std::snprintf(text, sizeof(text), "Delay %s", GetEngineText(0, a - 1));
    Text(o + 2, Y + 90, text, kBlack, 0, 66);
    std::snprintf(text, sizeof(text), "%s", GetEngineText(0, a + kEgTriggerOffset));
    Text(o + 70, Y + 90, text, kBlack, 0, 58);
    Text(o + 130, Y + 90, Value(kEgPunchBase + k) > 0.0f ? "Punch On" : "Punch Off", kBlack, 0, 48);
    static constexpr const char* kNames[4] = {"A", "D", "S", "R"};
    // Each text starts just right of a border that EditEgPage tests (45, 90 and 128 from the
    // panel's left), and its width keeps it clear of the next; a change here needs the same change
    // there.
    static constexpr int32_t kColumns[4] = {2, 47, 92, 130};
    static constexpr int32_t kWidths[4] = {43, 43, 36, 48};
    for (int32_t c = 0; c < 4; ++c) {
      std::snprintf(text, sizeof(text), "%s %s", kNames[c], GetEngineText(0, a + c));
      Text(o + kColumns[c], Y + 106, text, kBlack, 0, kWidths[c]);
    }
  }
}
