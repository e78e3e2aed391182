/*
 * Moves a ball in one quarter of a diamond, where its place stands for two engine axes. The
 * descriptor's subindex chooses the quarter. Pointer positions are rotated by 45 degrees into
 * diamond coordinates, turned into two values from 0 to 1 and sent to the engine. The ball is then
 * placed from what the engine reports, so changes made elsewhere move it as well. Draw keeps the
 * pixels under the ball and puts them back before drawing it at a new place.
 */
#include "gui/widgets/ui_8d.h"

#include <algorithm>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/gui_head.h"
#include "gui/vst_editor_kivo.h"

namespace {

constexpr double kHalfRoot2 = 0.707106781;
constexpr double kDiamondScale = 2.82856;
// Reciprocal of kDiamondScale, so that UpdatePosition undoes Diamond; the two must change
// together.
constexpr double kBallScale = 0.35353678196679583;
constexpr double kDeadBand = 0.12;
// Span and dead band add up to 1, the distance from the centre lines to the diamond's edge.
constexpr double kSpan = 0.88;
constexpr double kLimit = 0.9;

}  // namespace

void CUI8D::Reset() {
  GUIObject::Reset();
  FirstDraw = 1;
  Dragging = 0;
  ShiftDrag = 0;
  Resetting = 0;
  LearnIndex = 0;
  CGLBitmapCache cache;
  const CGLBitmap* ball = cache.GetBallImage(0, 0);
  BallWidth = ball != nullptr && ball->GetPixels() != nullptr ? ball->GetWidth() : 0;
  BallHeight = ball != nullptr && ball->GetPixels() != nullptr ? ball->GetHeight() : 0;
  Under.ReleaseBuffers();
  // Under holds exactly one ball image. Without an image the size stays 0 and Draw paints nothing.
  if (BallWidth > 0 && BallHeight > 0) Under.CreateSurface(BallWidth, BallHeight, 24);
  UpdatePosition(0.5f, 0.5f);
  DrawnX = BallX;
  DrawnY = BallY;
}

int32_t CUI8D::GetQuadrant() const {
  const int32_t q = Descriptor.Subindex;
  // Other subindices give 0, which makes the pad inert: it contains no point and ignores presses.
  return q >= 1 && q <= 4 ? q : 0;
}

// Gives the signed distances from the two diagonals through the centre, with y turned upward. The
// right tip comes out near p = 1, q = 1 and the top tip near p = -1, q = 1. The lower bound of 1
// on the size avoids a division by zero.
void CUI8D::Diamond(int32_t x, int32_t y, double* p, double* q) const {
  const int32_t cx = X + Width / 2, cy = Y + Height / 2;
  const double u = kHalfRoot2 * ((x - cx) * kDiamondScale / std::max(Width, 1));
  const double v = kHalfRoot2 * ((y - cy) * -kDiamondScale / std::max(Height, 1));
  *p = u - v;
  *q = u + v;
}

// Quadrant 1 is the top, 2 the right, 3 the bottom and 4 the left. Points on a diagonal go to one
// side only, and the exact centre goes to 4.
int32_t CUI8D::QuadrantOf(double p, double q) {
  if (q > 0) return p <= 0 ? 1 : 2;
  return p > 0 ? 3 : 4;
}

bool CUI8D::ContainsPoint(int32_t x, int32_t y) {
  double p, q;
  Diamond(x, y, &p, &q);
  return GetQuadrant() != 0 && QuadrantOf(p, q) == GetQuadrant();
}

void CUI8D::UpdatePosition(float a, float b) {
  // The values 0 to 1 map to distances 0.12 to 0.912, so the ball keeps off the diagonals and the
  // outer edge; 0.5 gives 0.516.
  const double a1 = a * kLimit * kSpan + kDeadBand, b1 = b * kLimit * kSpan + kDeadBand;
  double p = 0, q = 0;
  switch (GetQuadrant()) {
    case 1: p = -a1; q = b1; break;
    case 2: p = a1; q = b1; break;
    case 3: p = a1; q = -b1; break;
    case 4: p = -a1; q = -b1; break;
    default: break;
  }
  // Ball positions are kept in quarter pixels, hence the factor 4; BallRect turns them back into
  // whole pixels.
  BallX = static_cast<int32_t>(4.0 * ((p + q) * kHalfRoot2 * Width * kBallScale + Width / 2 + X));
  BallY = static_cast<int32_t>(4.0 * ((q - p) * kHalfRoot2 * Height * -kBallScale + Height / 2 + Y));
}

void CUI8D::FollowEngine() {
  float a = 0.5f, b = 0.5f;
  if (Head != nullptr) Head->Get8DAxes(GetQuadrant(), &a, &b);
  UpdatePosition(a, b);
}

// Axis ids lie in pairs, one pair per quadrant, so quadrant 3 uses k8DFirstAxis + 4 and + 5. A
// reset centres all eight and ignores the arguments; a shift drag writes the same pair to all four
// quadrants.
void CUI8D::SetAxes(float a, float b, int32_t quadrant) {
  if (Resetting) {
    for (int32_t id = k8DFirstAxis; id < k8DFirstAxis + 8; ++id) SetEngineValue(kEditorValuePart, id, 0.5f);
  } else if (ShiftDrag) {
    for (int32_t k = 0; k < 4; ++k) {
      SetEngineValue(kEditorValuePart, k8DFirstAxis + 2 * k, a);
      SetEngineValue(kEditorValuePart, k8DFirstAxis + 2 * k + 1, b);
    }
  } else {
    SetEngineValue(kEditorValuePart, k8DFirstAxis + 2 * (quadrant - 1), a);
    SetEngineValue(kEditorValuePart, k8DFirstAxis + 2 * (quadrant - 1) + 1, b);
  }
}

int32_t CUI8D::TrackPointer(int32_t x, int32_t y) {
  double p, q;
  Diamond(x, y, &p, &q);
  // During a drag the quadrant of the press stays in force, so crossing a diagonal pins the value
  // at 0 instead of jumping to another quadrant.
  const int32_t quadrant = Dragging ? PressQuadrant : QuadrantOf(p, q);
  double ra = p, rb = q;
  switch (quadrant) {
    case 1: ra = -p - kDeadBand; rb = q - kDeadBand; break;
    case 2: ra = p - kDeadBand; rb = q - kDeadBand; break;
    case 3: ra = p - kDeadBand; rb = -q - kDeadBand; break;
    case 4: ra = -p - kDeadBand; rb = -q - kDeadBand; break;
    default: break;
  }
  const double ua = ra * (1.0 / kSpan), ub = rb * (1.0 / kSpan);
  // A press beyond the scaled triangle (toward the tips) is refused.
  if (!Dragging && (ua > 1.0 || ub > 1.0)) return -1;
  // Inverse of UpdatePosition, with the last tenth of the way held at 1. A distance of 0.56 gives
  // 0.44 / 0.88 = 0.5, then 0.5 / 0.9, about 0.556.
  const float a = static_cast<float>(std::clamp(ua, 0.0, kLimit) * (1.0 / kLimit));
  const float b = static_cast<float>(std::clamp(ub, 0.0, kLimit) * (1.0 / kLimit));
  if (quadrant == GetQuadrant()) {
    SetAxes(a, b, quadrant);
    FollowEngine();
  }
  return quadrant;
}

void CUI8D::MouseDown(uint32_t flags, int32_t x, int32_t y) {
  if (GetQuadrant() == 0) return;
  if (flags & kMouseControl) {
    Resetting = 1;
    SetAxes(0.5f, 0.5f, GetQuadrant());
    Resetting = 0;
    Redraw();
    return;
  }
  // Cleared first so that TrackPointer takes the quadrant from the point and can refuse it.
  Dragging = 0;
  ShiftDrag = (flags & kMouseShift) ? 1 : 0;
  PressQuadrant = TrackPointer(x, y);
  // A refused press starts no drag and no gesture: the whole drag does
  // nothing, and no gesture is ever begun or ended for quadrant -1.
  if (PressQuadrant < 1) return;
  Dragging = 1;
  const int32_t first = k8DFirstAxis + 2 * (PressQuadrant - 1);
  if (Head != nullptr) {
    Head->BeginEditById(first);
    Head->BeginEditById(first + 1);
  }
  Redraw();
}

void CUI8D::MouseDrag(uint32_t, int32_t x, int32_t y) {
  if (!Dragging) return;
  TrackPointer(x, y);
  Redraw();
}

void CUI8D::MouseUp(uint32_t, int32_t x, int32_t y) {
  if (!Dragging) return;
  // Must run while Dragging is still set, or the release point could pick another quadrant or be
  // refused.
  TrackPointer(x, y);
  Dragging = 0;
  const int32_t first = k8DFirstAxis + 2 * (PressQuadrant - 1);
  if (Head != nullptr) {
    Head->EndEditById(first);
    Head->EndEditById(first + 1);
  }
}

void CUI8D::Idle() {
  FollowEngine();
  if (BallX != DrawnX || BallY != DrawnY) Redraw();
}

int32_t CUI8D::GetParameterMenu(CPIBase*, int32_t x, int32_t y) {
  const int32_t cx = X + Width / 2, cy = Y + Height / 2;
  const int32_t right = X + Width, bottom = Y + Height;
  switch (GetQuadrant()) {
    case 1:
      // The menu opens only in the outer quarter of the widget on the pad's own side, and the half
      // of that strip picks which axis goes into LearnIndex. With a width of 200, quadrant 2
      // answers beyond x 150. A result of 0 leaves LearnIndex as it was.
      if (y >= Y + Height / 4) return 0;
      LearnIndex = x > cx ? k8DFirstAxis : k8DFirstAxis + 1;
      break;
    case 2:
      if (x <= right - Width / 4) return 0;
      LearnIndex = y > cy ? k8DFirstAxis + 3 : k8DFirstAxis + 2;
      break;
    case 3:
      if (y <= bottom - Height / 4) return 0;
      LearnIndex = x > cx ? k8DFirstAxis + 5 : k8DFirstAxis + 4;
      break;
    case 4:
      if (x >= X + Width / 4) return 0;
      LearnIndex = y > cy ? k8DFirstAxis + 6 : k8DFirstAxis + 7;
      break;
    default:
      return 0;
  }
  return k8DLearnMenu;
}

Rect CUI8D::BallRect(int32_t bx, int32_t by) const {
  const int32_t left = (bx >> 2) - 6, top = (by >> 2) - 6;
  return {left, top, left + BallWidth, top + BallHeight};
}

Rect CUI8D::Draw() {
  ClearDirty();
  if (!IsVisible() || Surface == nullptr) return {0, 0, 0, 0};
  Surface->ClipLeft = 0;
  Surface->ClipTop = 0;
  Surface->ClipRight = 10000;
  Surface->ClipBottom = 10000;
  FollowEngine();
  const Rect now = BallRect(BallX, BallY);
  // A pad not placed yet (at the window's left edge) only remembers where
  // its ball is.
  if (now.left < 50) {
    DrawnX = BallX;
    DrawnY = BallY;
    return {0, 0, 0, 0};
  }
  const Rect old = BallRect(DrawnX, DrawnY);
  if (BallWidth == 0 || BallHeight == 0) {
    DrawnX = BallX;
    DrawnY = BallY;
    FirstDraw = 0;
    return {0, 0, 0, 0};
  }
  // The order matters: the old pixels go back before the new place is saved, otherwise overlapping
  // positions would save part of the old ball. On the first draw Under holds nothing worth
  // restoring.
  if (!FirstDraw) Surface->Blit(kBlitCopy, old, &Under.GetBackBuffer(), 0, 0, 0.0f);
  Under.Blit(kBlitCopy, {0, 0, BallWidth, BallHeight}, &Surface->GetBackBuffer(), now.left, now.top, 0.0f);
  CGLBitmapCache cache;
  Surface->BlitAlpha(now, cache.GetBallImage(BallX, BallY), 0, 0, 0.0f);
  // The result spans the old and the new place, so the erased ball is covered too.
  const Rect drawn = FirstDraw ? now
                               : Rect{std::min(old.left, now.left), std::min(old.top, now.top),
                                      std::max(old.right, now.right), std::max(old.bottom, now.bottom)};
  DrawnX = BallX;
  DrawnY = BallY;
  FirstDraw = 0;
  return drawn;
}
