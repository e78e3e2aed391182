// CUI8D ("UI8D"): one quadrant of the 8D pad. Four pad widgets share one
// rectangle over a diamond drawn into the page background; the widget's
// quadrant is the subindex of its descriptor (1 top, 2 right, 3 bottom,
// 4 left) and each takes the points of its own triangle. A press and drag
// set the quadrant's two axes (part parameters 299-306: quadrant q writes
// 297 + 2q and 298 + 2q); the ball shows the engine's smoothed axes
// (307-314) and follows them at every idle tick. Shift writes the pair to
// all four pads, Ctrl centres all eight axes.
#pragma once

#include <cstdint>

#include "gui/draw/unified_dc.h"
#include "gui/gui_object.h"
#include "params/part_parameters.h"

constexpr int32_t k8DFirstAxis = PartParam::k8DTargetFirst;
constexpr int32_t k8DLearnMenu = 4;

class CUI8D : public GUIObject {
 public:
  CUI8D() : GUIObject("UI8D") {}
  void CopyFrom(const GUIObject& other) override;
  void Reset() override;
  Rect Draw() override;
  bool ContainsPoint(int32_t x, int32_t y) override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  void MouseUp(uint32_t flags, int32_t x, int32_t y) override;
  void MouseDrag(uint32_t flags, int32_t x, int32_t y) override;
  void Idle() override;
  int32_t GetParameterMenu(CPIBase* parameters, int32_t x, int32_t y) override;
  int32_t GetLearnClass() override { return 0; }
  int32_t GetLearnIndex() override { return LearnIndex; }

  // The widget's quadrant (1-4), or 0 when its descriptor names none.
  int32_t GetQuadrant() const;
  // Diamond coordinates of a window point: p grows toward the lower right
  // edge, q toward the upper right edge.
  void Diamond(int32_t x, int32_t y, double* p, double* q) const;
  static int32_t QuadrantOf(double p, double q);
  // Ball position (quarter pixels) for the quadrant's axes a (X) and b (Y).
  void UpdatePosition(float a, float b);
  // Pointer to axis values; returns the quadrant used (-1: a refused press).
  int32_t TrackPointer(int32_t x, int32_t y);
  int32_t GetBallX() const { return BallX; }
  int32_t GetBallY() const { return BallY; }
  bool IsDragging() const { return Dragging != 0; }

  // The quadrant of this pad's last press (-1 after a refused press); a drag
  // keeps writing its axes.
  int32_t GetPressQuadrant() const { return PressQuadrant; }

 private:
  void SetAxes(float a, float b, int32_t quadrant);
  void FollowEngine();
  Rect BallRect(int32_t bx, int32_t by) const;

  int32_t PressQuadrant = 0;
  int32_t BallX = 0, BallY = 0;
  int32_t DrawnX = 0, DrawnY = 0;
  uint8_t FirstDraw = 1;
  uint8_t Dragging = 0;
  uint8_t ShiftDrag = 0;
  uint8_t Resetting = 0;
  int32_t BallWidth = 0, BallHeight = 0;
  int32_t LearnIndex = 0;
  // Pixels under the ball, restored before the ball moves. Each pad makes
  // its own: a surface is never copied from another widget.
  CUnifiedDC Under;
};
