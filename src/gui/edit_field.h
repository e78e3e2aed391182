// The text widgets: the one-line text entry GUIEditField ("EDIT"), the value
// list shown as text GUISelection ("SLCT"), its editable variant
// GUIEditSelection ("EDTS") and the text display that sends a trigger when
// clicked, GUITextField ("TEXT").
#pragma once

#include <cstdint>

#include "gui/gui_object.h"

constexpr int32_t kEditTextLength = 27;

// The editing state shared by the entry widgets: at most 27 characters, a
// caret, the "fresh" state in which the first key replaces the whole text,
// and the caret blink on the 50 ms idle tick (400 ms on, 400 ms off).
class CTextEntry {
 public:
  enum Action { kNone, kEdited, kCommit, kRevert };
  // Takes a text (cut to 27 characters), caret at its end, fresh.
  void Begin(const char* text);
  // One key: what the widget has to do with it. `handled` tells whether the
  // key was used.
  Action Key(uint32_t virtualKey, int32_t character, bool* handled);
  // The whole text selected (shown as selected; the next key replaces it),
  // caret at its end.
  void SelectAll();
  // One idle tick: true when the caret flips (the widget redraws).
  bool Blink();
  void Reset();

  char Text[kEditTextLength + 1] = {};
  int32_t Caret = 0;
  int32_t BlinkCounter = 0;
  uint8_t Fresh = 0;
  uint8_t CaretShown = 1;
};

// What the editable text widgets share: the entry, its caret blink, and
// the keys of a focused entry. Enter stores the text through the head and
// gives the focus up; Escape gives it up after RevertText.
class GUITextEntryWidget : public GUIObject {
 public:
  explicit GUITextEntryWidget(const char* chunkId) : GUIObject(chunkId) {}
  void CopyFrom(const GUIObject& other) override;
  void Reset() override;
  bool KeyDown(uint32_t virtualKey, int32_t character, uint32_t keyData) override;
  void Idle() override;
  const CTextEntry& GetEntry() const { return Entry; }

 protected:
  // Escape: what the widget does with its text before the focus goes.
  virtual void RevertText() {}
  CTextEntry Entry;
};

class GUIEditField : public GUITextEntryWidget {
 public:
  GUIEditField() : GUITextEntryWidget("EDIT") {}
  void TakeFocus() override;
  Rect Draw() override;
  void MouseHover(int32_t x, int32_t y) override;
  int32_t GetParameterMenu(CPIBase* parameters, int32_t x, int32_t y) override;

 protected:
  // Loads the value text into the entry's text (at most 27 characters).
  void LoadText();
  void RevertText() override { LoadText(); }
};

class GUISelection : public GUIObject {
 public:
  GUISelection() : GUIObject("SLCT") {}
  void CopyFrom(const GUIObject& other) override;
  void TakeFocus() override;
  void DropFocus() override;
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  bool KeyDown(uint32_t virtualKey, int32_t character, uint32_t keyData) override;
  bool MenuCommand(int32_t menu, int32_t command) override;
  int32_t GetClickMenu(int32_t x, int32_t y) override;
  GUIPoint GetClickMenuPosition() override { return {X, Y + Height}; }
  int32_t GetContextMenu(int32_t x, int32_t y) override;
  GUIPoint GetContextMenuPosition() override { return {MenuX, MenuY}; }

 protected:
  // The list's item count: the range, at least 1.
  float ItemRange() const;
  int32_t MenuX = 0, MenuY = 0;

 private:
  // The value text in one line, or broken at blanks over the lines of a
  // taller box.
  void DrawWrappedText(const char* text);
};

class GUIEditSelection : public GUITextEntryWidget {
 public:
  GUIEditSelection() : GUITextEntryWidget("EDTS") {}
  void TakeFocus() override;
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
  bool MenuCommand(int32_t menu, int32_t command) override;
  int32_t GetClickMenu(int32_t x, int32_t y) override;
  GUIPoint GetClickMenuPosition() override { return {X, Y + Height}; }
};

class GUITextField : public GUIObject {
 public:
  GUITextField() : GUIObject("TEXT") {}
  Rect Draw() override;
  void MouseDown(uint32_t flags, int32_t x, int32_t y) override;
};
