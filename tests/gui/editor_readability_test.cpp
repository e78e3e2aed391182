// What a person reads on every page and dialog of the generated layout, on a
// whole instrument: every text the widgets draw has a contrast of 4.5:1 or
// more against the pixels beneath it and fits its widget whole (nothing cut);
// every control has a caption or a tooltip, and no two controls of a page
// share both (the captions the layout draws on the page come from the
// generator's list of captions).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "gui/control_fixture.h"
#include "gui/draw/color_contrast.h"
#include "gui/layout_captions.h"

using namespace editortest;

namespace {

// Every text drawn while a widget draws: its contrast against the pixels
// beneath it (their mean colour, for a text drawn over them) or against its
// own ground, and whether it lies within the widget.
class CTextCheck : public ITextObserver {
 public:
  void OnText(const CUnifiedDC& surface, const TextDrawn& t) override {
    if (Widget == nullptr) return;
    int32_t ground = t.BackColor;
    if (t.Transparent) {
      const CGLBitmap& back = surface.GetBackBuffer();
      double sum[3] = {0, 0, 0};
      int count = 0;
      for (int32_t y = std::max(t.Area.top, 0); y < std::min(t.Area.bottom, back.GetHeight()); ++y)
        for (int32_t x = std::max(t.Area.left, 0); x < std::min(t.Area.right, back.GetWidth()); ++x) {
          const uint8_t* p = const_cast<CGLBitmap&>(back).PixelAddress(x, y);
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
          ++count;
        }
      if (count == 0) return;
      ground = static_cast<int32_t>(sum[2] / count) | (static_cast<int32_t>(sum[1] / count) << 8) |
               (static_cast<int32_t>(sum[0] / count) << 16);
    }
    const double contrast = ColorContrast(t.Color, ground);
    std::ostringstream where;
    where << View << ": \"" << t.Text << "\" of " << DescribeWidget(Widget);
    if (contrast < 4.5) Faults.push_back(where.str() + ": contrast " + std::to_string(contrast) + ":1");
    if (t.Cut) Faults.push_back(where.str() + ": cut to fit");
    // Within the widget, its label line under it included.
    const Rect r = Widget->GetRect();
    if (t.Area.left < r.left - 6 || t.Area.right > r.right + 6 || t.Area.top < r.top - 2 ||
        t.Area.bottom > r.bottom + 14)
      Faults.push_back(where.str() + ": outside its widget");
  }
  GUIObject* Widget = nullptr;
  std::string View;
  std::vector<std::string> Faults;
};

class EditorReadability : public CInstrumentEditor {
 protected:
  // The views: the pages (the synthesis page once per type) and the dialogs.
  template <typename F>
  void ForEachView(F f) {
    for (int32_t page : {0, 1, 3, 4, 11, 12}) {
      head->SetPage(page);
      HeadlessDriver::AdvanceTime(50);
      f("page " + std::to_string(page), 0);
    }
    for (int32_t type = 0; type <= 6; ++type) {
      synth->GetParameterInterface().SetPartSynthType(0, type);
      head->SetPage(2);
      HeadlessDriver::AdvanceTime(50);
      f("synthesis page of type " + std::to_string(type), 0);
    }
    synth->GetParameterInterface().SetPartSynthType(0, 0);
    head->SetPage(2);
    for (int32_t dialog : {2, 3, 4, 5, 6, 7, 8, 9, 10, 100}) {
      head->OpenDialog(100, 120, dialog, 0);
      HeadlessDriver::AdvanceTime(50);
      f("dialog " + std::to_string(dialog), dialog);
      head->CloseDialog();
    }
  }
};

TEST_F(EditorReadability, EveryTextReadsAt4point5To1AndFitsItsWidget) {
  CTextCheck check;
  head->GetSurface()->TextObserver = &check;
  ForEachView([&](const std::string& view, int32_t dialog) {
    check.View = view;
    // Each widget drawn as it is shown, and once more with the focus (a
    // control under the pointer shows its value in place of its label).
    for (GUIObject* w : head->GetObjects()) {
      if (!w->IsVisible() || w->Layer <= 0 || w->DialogId != dialog) continue;
      check.Widget = w;
      w->Draw();
      if (w->IsChunk("KNOB") || w->IsChunk("SPIN") || w->IsChunk("SLCT") || w->IsChunk("SLDR")) {
        w->TakeFocus();
        w->Draw();
        w->DropFocus();
        w->Draw();
      }
    }
    check.Widget = nullptr;
  });
  head->GetSurface()->TextObserver = nullptr;
  std::string list;
  for (const std::string& f : check.Faults) list += "  " + f + "\n";
  EXPECT_TRUE(check.Faults.empty()) << check.Faults.size() << " texts:\n" << list;
}

// The special editors and the keyboard show what they are; one of each on a
// page needs no name.
bool NamesItself(const GUIObject* w) {
  for (const char* kind : {"MENV", "WEDT", "STSQ", "SCTR", "SOSQ", "PEDT", "KEYB"})
    if (w->IsChunk(kind)) return true;
  return false;
}

TEST_F(EditorReadability, EveryControlHasACaptionOrTooltipThatTellsItApart) {
  const CLayoutCaptions captions(head);
  ASSERT_GT(captions.Size(), 500u) << KIVO_CAPTIONS_PATH;
  std::vector<std::string> faults;
  ForEachView([&](const std::string& view, int32_t dialog) {
    std::map<std::string, std::vector<const GUIObject*>> byName;
    for (GUIObject* w : head->GetObjects()) {
      if (!w->IsVisible() || w->Layer <= 0 || w->DialogId != dialog || IsDisplayWidget(w)) continue;
      const std::string name = captions.NameOf(w);
      if (name == " |  | ") {
        if (!NamesItself(w)) faults.push_back(view + ": " + DescribeWidget(w) + " has no name");
        continue;
      }
      byName[name].push_back(w);
    }
    for (const auto& [name, widgets] : byName) {
      // The same control shown twice (the part buttons of the header and of
      // the mixer strips; the modulation dialog's two rows bound to one slot)
      // is one control.
      bool different = false;
      for (const GUIObject* w : widgets)
        different = different || w->Descriptor.Class != widgets[0]->Descriptor.Class ||
                    w->Descriptor.Index != widgets[0]->Descriptor.Index;
      if (different) {
        std::string which;
        for (const GUIObject* w : widgets) which += " " + DescribeWidget(w) + ";";
        faults.push_back(view + ": \"" + name + "\" names" + which);
      }
    }
  });
  std::string list;
  for (const std::string& f : faults) list += "  " + f + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " controls:\n" << list;
}

}  // namespace
