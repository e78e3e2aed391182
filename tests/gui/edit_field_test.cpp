// Text entry into the edit fields on a whole instrument: a fresh field is
// replaced by the first key, 27 characters at most, Escape gives the old
// text back, Enter names the 8D control; the program name's field keeps the
// name as it is through repeated Enters; the space bar types a blank.
#include "gui/edit_field.h"

#include <gtest/gtest.h>

#include <string>

#include "gui/control_fixture.h"

using namespace editortest;

namespace {

using EditFields = CInstrumentEditor;

std::string SysText(CVSTEditorKIVO* editor, int32_t index) {
  char text[64];
  editor->GetText(kEditorValueSys, index, text, sizeof(text));
  return text;
}

// Types `text` as key presses with their characters.
void Type(GUIHead* head, const std::string& text) {
  for (char c : text) {
    const uint32_t key = c >= 'a' && c <= 'z' ? static_cast<uint32_t>(c - 'a' + 'A') : static_cast<uint32_t>(c);
    head->OnKey(key, c, 0);
  }
}

TEST_F(EditFields, TypingReplacesAFreshTextEscapeRestoresEnterSets) {
  auto* field = static_cast<GUIEditField*>(head->CreateObject("EDIT", kParamClassSys, 143, 0, 5, 0, 400, 500, 120, 16));
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(editor->SetText(kEditorValueSys, 143, "Cutoff"));
  head->OnMouseDown(kMouseLeftButton, 410, 505);
  head->OnMouseUp(0, 410, 505);
  ASSERT_TRUE(field->HasFocus());
  EXPECT_STREQ(field->GetEntry().Text, "Cutoff");
  // Shift keeps the fresh state; the first character replaces everything.
  EXPECT_FALSE(head->OnKey(kVkShift, 0, 0));
  EXPECT_TRUE(field->GetEntry().Fresh);
  Type(head, "ab");
  EXPECT_STREQ(field->GetEntry().Text, "ab");
  // Escape: the old text again, and the field lets go.
  EXPECT_TRUE(head->OnKey(kVkEscape, 27, 0));
  EXPECT_FALSE(field->HasFocus());
  EXPECT_STREQ(field->GetEntry().Text, "Cutoff");
  EXPECT_EQ(SysText(editor, 143), "Cutoff");

  // 30 characters typed: the 28th and later are refused.
  head->OnMouseDown(kMouseLeftButton, 410, 505);
  head->OnMouseUp(0, 410, 505);
  Type(head, "abcdefghijklmnopqrstuvwxyzABCD");
  EXPECT_EQ(std::string(field->GetEntry().Text), "abcdefghijklmnopqrstuvwxyzA");
  // Delete empties, Backspace at the start does nothing, the space bar types.
  EXPECT_TRUE(head->OnKey(kVkDelete, 0, 0));
  EXPECT_TRUE(head->OnKey(kVkBack, 8, 0));
  EXPECT_STREQ(field->GetEntry().Text, "");
  Type(head, "Bright");
  EXPECT_TRUE(head->OnKey(kVkSpace, ' ', 0));
  Type(head, "one");
  EXPECT_TRUE(head->OnKey(kVkReturn, 13, 0));
  EXPECT_FALSE(field->HasFocus());
  EXPECT_EQ(SysText(editor, 143), "Bright one");
}

TEST_F(EditFields, KeysThroughTheWindowNameAnAxis) {
  auto* field = static_cast<GUIEditField*>(head->CreateObject("EDIT", kParamClassSys, 146, 0, 5, 0, 400, 500, 120, 16));
  ASSERT_NE(field, nullptr);
  const WindowHandle w = editor->GetWindow().GetHandle();
  SetFocus(w);  // the keyboard's focus is in the editor
  HeadlessDriver::MouseDown(w, 410, 505);
  HeadlessDriver::MouseUp(w, 410, 505);
  ASSERT_TRUE(field->HasFocus());
  for (uint32_t key : {uint32_t{'L'}, uint32_t{'F'}, uint32_t{'O'}, kVkSpace, uint32_t{'2'}})
    EXPECT_TRUE(HeadlessDriver::KeyDown(key));
  EXPECT_STREQ(field->GetEntry().Text, "lfo 2");
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkReturn));
  EXPECT_EQ(SysText(editor, 146), "lfo 2");
  // The blank was typed, not a play command.
  EXPECT_EQ(editor->GetValue(kEditorValuePlay, 0), 0.0f);
}

TEST_F(EditFields, LeftEndsTheFreshStateAndKeepsTheText) {
  auto* field = static_cast<GUIEditField*>(head->CreateObject("EDIT", kParamClassSys, 144, 0, 5, 0, 400, 500, 120, 16));
  editor->SetText(kEditorValueSys, 144, "Mod");
  head->OnMouseDown(kMouseLeftButton, 410, 505);
  head->OnMouseUp(0, 410, 505);
  head->OnKey(kVkLeft, 0, 0);
  EXPECT_FALSE(field->GetEntry().Fresh);
  Type(head, "x");
  EXPECT_STREQ(field->GetEntry().Text, "Moxd");
}

TEST_F(EditFields, ProgramNameKeepsItsNameThroughRepeatedEnters) {
  auto* field = static_cast<GUIEditSelection*>(
      head->CreateObject("EDTS", kParamClassSys, 5, 0, 5, 0, 400, 500, 160, 16));
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(editor->SetText(kEditorValueSys, 5, "Warm Pad"));
  const std::string shown = SysText(editor, 5);
  for (int round = 0; round < 3; ++round) {
    head->OnMouseDown(kMouseLeftButton, 410, 505);
    head->OnMouseUp(0, 410, 505);
    ASSERT_TRUE(field->HasFocus());
    EXPECT_STREQ(field->GetEntry().Text, "Warm Pad") << "shown as \"" << shown << "\"";
    head->OnKey(kVkReturn, 13, 0);
    EXPECT_EQ(SysText(editor, 5), shown) << round;
  }
  // A name of 31 characters shows its first 27 (the field's room).
  const std::string longName = "Abcdefghijklmnopqrstuvwxyz01234";
  ASSERT_TRUE(editor->SetText(kEditorValueSys, 5, longName.c_str()));
  head->OnMouseDown(kMouseLeftButton, 410, 505);
  head->OnMouseUp(0, 410, 505);
  EXPECT_EQ(std::string(field->GetEntry().Text), longName.substr(0, 27));
  head->OnKey(kVkEscape, 27, 0);
  // The drop-down strip at the right edge asks for the list.
  head->OnMouseDown(kMouseLeftButton, 400 + 160 - 4, 505);
  EXPECT_EQ(head->GetRequestedMenu(), field->Descriptor.ValueList);
  head->OnMouseUp(0, 400 + 160 - 4, 505);
}

// The program name's field in the header of the laid-out page.
GUIEditSelection* ProgramNameField(GUIHead* head) {
  for (GUIObject* o : head->GetObjects())
    if (o->IsChunk("EDTS") && o->Descriptor.Class == kParamClassSys && o->Descriptor.Index == 5 && o->IsVisible())
      return static_cast<GUIEditSelection*>(o);
  return nullptr;
}

TEST_F(EditFields, CtrlASelectsAllAndHomeAndEndMoveTheCaret) {
  GUIEditSelection* field = ProgramNameField(head);
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(editor->SetText(kEditorValueSys, 5, "Warm Pad"));
  const WindowHandle w = editor->GetWindow().GetHandle();
  SetFocus(w);
  HeadlessDriver::MouseDown(w, field->X + 20, field->Y + 8);
  HeadlessDriver::MouseUp(w, field->X + 20, field->Y + 8);
  ASSERT_TRUE(field->HasFocus());
  // Home: the caret to the start (the text kept), a letter goes in front.
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkHome));
  EXPECT_EQ(field->GetEntry().Caret, 0);
  EXPECT_TRUE(HeadlessDriver::KeyDown('A'));
  EXPECT_STREQ(field->GetEntry().Text, "aWarm Pad");
  // End: after the last letter.
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkEnd));
  EXPECT_EQ(field->GetEntry().Caret, 9);
  EXPECT_TRUE(HeadlessDriver::KeyDown('Z'));
  EXPECT_STREQ(field->GetEntry().Text, "aWarm Padz");
  // Ctrl+A selects the whole text (no "a" typed); the next key replaces it.
  HeadlessDriver::KeyDown(kVkControl);
  EXPECT_TRUE(HeadlessDriver::KeyDown('A'));
  HeadlessDriver::KeyUp(kVkControl);
  EXPECT_STREQ(field->GetEntry().Text, "aWarm Padz");
  EXPECT_TRUE(field->GetEntry().Fresh);
  for (uint32_t key : {uint32_t{'B'}, uint32_t{'E'}, uint32_t{'L'}, uint32_t{'L'}}) HeadlessDriver::KeyDown(key);
  EXPECT_STREQ(field->GetEntry().Text, "bell");
  EXPECT_TRUE(HeadlessDriver::KeyDown(kVkReturn));
  EXPECT_EQ(SysText(editor, 5).substr(4), "bell");
}

TEST_F(EditFields, TheSelectedNameShowsLightOnDark) {
  GUIEditSelection* field = ProgramNameField(head);
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(editor->SetText(kEditorValueSys, 5, "Warm Pad"));
  const WindowHandle w = editor->GetWindow().GetHandle();
  HeadlessDriver::MouseDown(w, field->X + 20, field->Y + 8);
  HeadlessDriver::MouseUp(w, field->X + 20, field->Y + 8);
  ASSERT_TRUE(field->GetEntry().Fresh) << "the whole name is selected";
  HeadlessDriver::AdvanceTime(50);
  // Over the selected name's first letters: a dark ground with light
  // (yellow) letters on it, not black on black.
  const CRgbImage& screen = *HeadlessDriver::Framebuffer(w);
  int dark = 0, yellow = 0;
  for (int32_t y = field->Y + 2; y < field->Y + 12; ++y)
    for (int32_t x = field->X + 2; x < field->X + 40; ++x) {
      const uint8_t* p = screen.At(x, y);  // red, green, blue
      if (p[0] < 40 && p[1] < 40 && p[2] < 40) ++dark;
      if (p[0] > 180 && p[1] > 180 && p[2] < 90) ++yellow;
    }
  EXPECT_GT(dark, 60);
  EXPECT_GT(yellow, 15) << "the letters of the selection are seen";
}

}  // namespace
