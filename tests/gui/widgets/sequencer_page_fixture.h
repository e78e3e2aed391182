// A whole instrument's editor open on one of the sequencer pages, driven
// with the mouse through the headless window: the shared set-up of the step
// and song editor tests.
#pragma once

#include <gtest/gtest.h>

#include "gui/editor_fixture.h"
#include "sequencer/sequencer_fixture.h"

namespace editortest {

class SequencerPageFixture : public SequencerFixture {
 protected:
  // Opens the editor on `page` after the sequencer fixture's set-up; the
  // caller asserts on what it finds there.
  void OpenOnPage(int page) {
    editor = synth->GetEditorObject();
    ASSERT_TRUE(editor->OpenAt(host.Handle, 0, 0));
    head = editor->GetHead();
    window = editor->GetWindow().GetHandle();
    SetFocus(window);
    head->SetPage(page);
    HeadlessDriver::AdvanceTime(50);
  }
  void TearDown() override { editor->close(); }

  // The page's widget of `chunk` (the last one listed), null without one.
  template <class Widget>
  Widget* Find(const char* chunk) {
    Widget* found = nullptr;
    for (GUIObject* o : head->GetObjects())
      if (o->IsChunk(chunk)) found = static_cast<Widget*>(o);
    return found;
  }
  void Click(int x, int y, uint32_t flags = kMouseLeftButton) {
    HeadlessDriver::MouseDown(window, x, y, flags);
    HeadlessDriver::MouseUp(window, x, y, flags & ~kMouseLeftButton);
  }

  CBuildDataFolder data;
  CHostWindow host;
  CVSTEditorKIVO* editor = nullptr;
  GUIHead* head = nullptr;
  WindowHandle window = 0;
};

}  // namespace editortest
