// GUIObject: the base of every widget of the editor. A widget carries a copy
// of the descriptor that binds it to a value, the four-character chunk ID of
// its kind, its rectangle, layer, page mask, dialog id, 16 user-image ids,
// font and colour, focus and dirty flags, and the MIDI controller box state.
// CreateGUIObject makes a widget by chunk ID; GUIBackground is the page
// background. The value controls are in continous.h, the plain widgets in
// button.h and edit_field.h; the special editors whose classes come later
// are GUIPlaceholder widgets that draw a thin frame of their rectangle.
#pragma once

#include <atomic>
#include <cstdint>

#include "params/parameter_table.h"
#include "platform/window_defs.h"

class CUnifiedDC;
class CPIBase;
class CGLBitmap;
class GUIHead;
class OSFile;

constexpr int32_t kWidgetImages = 16;
constexpr int32_t kAllPages = -1;

struct GUIPoint {
  int32_t x = 0;
  int32_t y = 0;
};

class GUIObject {
 public:
  explicit GUIObject(const char* chunkId);
  virtual ~GUIObject() = default;
  GUIObject(const GUIObject&) = delete;
  GUIObject& operator=(const GUIObject&) = delete;

  // ---- Virtual operations with their defaults ----
  virtual void Reset();
  virtual void UpdateLayout() {}
  virtual bool PrepareModulationDialog() { return false; }
  virtual bool HasFocus() { return Focus != 0; }
  virtual void TakeFocus() { Focus = 1; }
  virtual void DropFocus() { Focus = 0; }
  // Draws into the surface; returns the drawn rectangle (empty: nothing).
  virtual Rect Draw() { return {0, 0, 0, 0}; }
  virtual bool ContainsPoint(int32_t, int32_t) { return true; }
  virtual void MouseDown(uint32_t, int32_t, int32_t) {}
  virtual void MouseUp(uint32_t, int32_t, int32_t) {}
  virtual void MouseHover(int32_t x, int32_t y);
  virtual void MouseDrag(uint32_t, int32_t, int32_t) {}
  virtual bool KeyDown(uint32_t, int32_t, uint32_t) { return false; }
  virtual bool MenuCommand(int32_t, int32_t) { return false; }
  virtual void Idle() {}
  virtual int32_t GetClickMenu(int32_t, int32_t) { return 0; }
  virtual GUIPoint GetClickMenuPosition() { return {}; }
  virtual int32_t GetContextMenu(int32_t, int32_t) { return 0; }
  virtual GUIPoint GetContextMenuPosition() { return {}; }
  virtual int32_t GetParameterMenu(CPIBase* parameters, int32_t x, int32_t y);
  // The descriptor's long name; a part mixer control names its part
  // ("Part 3: Pan"), so that the sixteen strips' controls tell apart.
  virtual const char* GetTooltip(int32_t x, int32_t y);
  virtual void SelectImage(int32_t) {}
  virtual CGLBitmap* GetImage() { return nullptr; }
  virtual int32_t GetLearnClass() { return Descriptor.Class; }
  virtual int32_t GetLearnIndex() { return Descriptor.Index; }

  // ---- Shared operations ----
  // Reads fields 4-55 of one layout record (keys, rectangle, page mask,
  // dialog, layer, images) and binds the descriptor the keys name. Returns
  // false when the record was cut short. `bound` tells whether a descriptor
  // was found; a widget whose keys match none keeps a descriptor that
  // targets nothing (class -1), so it never writes a value.
  bool ReadRecord(OSFile& file, bool* bound);
  // Binds a copy of the descriptor with the key; an unknown key gives the
  // unbound descriptor. Returns whether one was found.
  bool Bind(int32_t parameterClass, int32_t index, int32_t subindex);
  void SetOwner(CUnifiedDC* surface, GUIHead* head) {
    Surface = surface;
    Head = head;
  }
  bool IsVisible() const;
  bool HitTestObject(int32_t x, int32_t y);
  void Redraw();
  void IdleStep();
  GUIPoint ClampToWindow(int32_t x, int32_t y) const;
  bool IsDialog() const;
  bool IsEditField() const;
  bool IsChunk(const char* id) const;
  Rect GetRect() const { return {X, Y, X + Width, Y + Height}; }
  // User image n (1-16) of the widget from the bitmap cache; null when the
  // id is 0 or the slot holds no pixels.
  CGLBitmap* GetUserImage(int32_t n) const;
  // Copies user image n from its origin over the rectangle; false (nothing
  // drawn) when the image is missing.
  bool BlitImage(int32_t n);
  // The caption of the bound descriptor for the current part's synth type.
  const char* GetLabel() const;
  // The text colour the layout set (red below 256), else `otherwise`.
  int32_t GetTextColor(int32_t otherwise) const;
  // Fills the rectangle with opaque white (a box without its image).
  void FillWhiteBox();

  void SetEngineValue(int32_t type, int32_t index, float value);
  float GetEngineValue(int32_t type, int32_t index);
  const char* GetEngineText(int32_t type, int32_t index);

  // Audio side: only sets the flag; the next idle redraws the widget.
  void MarkDirty() { Dirty.store(1, std::memory_order_relaxed); }
  bool IsDirty() const { return Dirty.load(std::memory_order_relaxed) != 0; }
  void ClearDirty() { Dirty.store(0, std::memory_order_relaxed); }

  // Captions in font 0: centred text over the restored page background
  // (0xB4FFFF when highlighted, else 0xF0F0F0); a value caption between left
  // and right (returns the covered rectangle); text at a point in a colour.
  void DrawCaption(int32_t left, int32_t top, int32_t right, int32_t lineTop, int32_t dx, int32_t dy,
                   const char* text, bool highlighted);
  Rect DrawValueCaption(int32_t left, int32_t right, int32_t lineTop, const char* first, const char* second,
                        bool highlighted);
  void DrawTextAt(int32_t left, int32_t top, int32_t right, int32_t dx, int32_t dy, const char* text,
                  int32_t color);

  // MIDI controller box of widgets whose descriptor has flag 0x20, shown
  // while the editor shows controller numbers (Sys command 119).
  bool ShowsMidiBox() const;
  void BeginMidiBox();
  bool MidiBoxKey(uint32_t virtualKey, int32_t character, uint32_t keyData);
  void EndMidiBox();
  const char* GetMidiBoxText() const { return MidiText; }
  // The controller number on a disc of radius 8 centred at (x, y), with the
  // caret while the widget has the focus. Returns an empty rectangle.
  Rect DrawMidiBox(int32_t x, int32_t y);

  // Design mode: the drag offset of the pointer (made even) from the
  // corner; MoveTo puts the corner at the pointer minus the offset, kept on
  // the window, and returns the union of the old and new rectangles;
  // DrawDesignFrame draws the widget with a green frame and presents it.
  void SetDragOffset(int32_t x, int32_t y);
  Rect MoveTo(int32_t x, int32_t y);
  void DrawDesignFrame();
  // Paste: the descriptor, layer, pages, dialog, images, rectangle, font,
  // colour, focus and dirty flags, owners, drag offset and MIDI box state
  // of another widget; each class adds its own state (widget_copy.cpp).
  // Surfaces a widget owns are never copied: each makes its own at its Reset.
  virtual void CopyFrom(const GUIObject& other);

  // ---- Fields ----
  CIParameter Descriptor;
  char ChunkId[5] = {};
  int32_t Layer = 2;
  int32_t PageMask = kAllPages;
  int32_t DialogId = 0;
  int32_t Images[kWidgetImages] = {};
  int32_t X = 0, Y = 0, Width = 20, Height = 20;
  int16_t Font = -1, Red = -1, Green = -1, Blue = -1;
  uint8_t Focus = 0;
  std::atomic<uint8_t> Dirty{0};
  CUnifiedDC* Surface = nullptr;
  GUIHead* Head = nullptr;
  int32_t DragX = 0, DragY = 0;
  uint8_t MidiFresh = 0;
  int32_t MidiCaret = 0;
  int32_t MidiShown = -1;
  char MidiText[4] = {};
  // The composed tooltip of a part mixer control.
  char TooltipText[64] = {};
};

// The page background: image (page + 1) of the widget is the current page's
// background; drawing it restores the whole surface.
class GUIBackground : public GUIObject {
 public:
  GUIBackground() : GUIObject("BKGD") {}
  void Reset() override;
  bool HasFocus() override { return false; }
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  bool MenuCommand(int32_t menu, int32_t command) override;
  int32_t GetContextMenu(int32_t x, int32_t y) override;
  GUIPoint GetContextMenuPosition() override { return {MenuX, MenuY}; }

 private:
  int32_t MenuX = 0, MenuY = 0;
};

// A special editor whose class is not built yet: it keeps its place, its
// binding and its input routing, and draws a thin frame of its rectangle.
class GUIPlaceholder : public GUIObject {
 public:
  explicit GUIPlaceholder(const char* chunkId, int32_t layer = 2) : GUIObject(chunkId), DefaultLayer(layer) {}
  void Reset() override;
  Rect Draw() override;
  // A continuous part value the widget is bound to (no switch, no value
  // list) steps with Up/Down (1/128) and Page Up/Down or the wheel (1/8), so
  // that it can be played with before the kind's own class exists.
  bool KeyDown(uint32_t virtualKey, int32_t character, uint32_t keyData) override;

 private:
  int32_t DefaultLayer;
};

// The widget of a chunk ID after its Reset, or null for an unlisted ID.
GUIObject* CreateGUIObject(const char* chunkId);
// Whether the factory knows the ID.
bool IsKnownChunkId(const char* chunkId);
