// Test fixtures of the editor: a stand-in instrument that records what the
// editor asks of it, and a headless host window with an editor to open in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "gui/editor_instrument.h"
#include "gui/gui_head.h"
#include "gui/ui_menu.h"
#include "gui/vst_editor_kivo.h"
#include "platform/global_data.h"
#include "platform/headless_driver.h"
#include "platform/window_system.h"

namespace editortest {

class CFakeInstrument : public IEditorInstrument {
 public:
  void SetParameterAutomated(int32_t index, float value) override { Automated.push_back({index, value}); }
  float GetParameter(int32_t index) override { return index * 0.001f; }
  void GetParameterDisplay(int32_t index, char* text, size_t size) override {
    std::snprintf(text, size, "P%d", index);
  }
  void BeginEdit(int32_t index) override { Gestures.push_back(index); }
  void EndEdit(int32_t index) override { Gestures.push_back(-index - 1); }
  void SetMixerValue(int32_t id, float value) override { Mixer.push_back({id, value}); }
  float GetMixerValue(int32_t) override { return 0.0f; }
  void GetMixerText(int32_t, char* text, size_t size) override { std::snprintf(text, size, "mix"); }
  void SetMasterValue(int32_t, float) override {}
  float GetMasterValue(int32_t) override { return 0.0f; }
  void GetMasterText(int32_t, char* text, size_t size) override { std::snprintf(text, size, "master"); }
  void SetSysValue(int32_t id, float value) override { Sys.push_back({id, value}); }
  float GetSysValue(int32_t) override { return 0.0f; }
  void GetSysText(int32_t, char* text, size_t size) override { std::snprintf(text, size, "sys"); }
  void LoadPartProgram(int32_t) override {}
  void AllNotesOff() override {}
  CEngine* GetEngine() override { return nullptr; }
  CPIBase* GetParameterInterface() override { return nullptr; }
  CProgram* GetProgramStore() override { return nullptr; }
  CMIDI* GetMidi() override { return nullptr; }
  CSequencer* GetSequencer() override { return nullptr; }
  CArpeggiator* GetArpeggiator() override { return nullptr; }

  std::vector<std::pair<int32_t, float>> Automated, Mixer, Sys;
  std::vector<int32_t> Gestures;
};

// A widget that records what reaches it.
class CProbeWidget : public GUIObject {
 public:
  CProbeWidget() : GUIObject("KNOB") { Reset(); }
  bool KeyDown(uint32_t key, int32_t, uint32_t) override {
    Keys.push_back(key);
    return HandleKeys;
  }
  void MouseDown(uint32_t, int32_t x, int32_t y) override { Downs.push_back({x, y}); }
  Rect Draw() override {
    ++Draws;
    ClearDirty();
    return GetRect();
  }
  std::vector<uint32_t> Keys;
  std::vector<std::pair<int32_t, int32_t>> Downs;
  bool HandleKeys = true;
  int Draws = 0;
};

// A fresh window layer with a host window.
class CHostWindow {
 public:
  CHostWindow() {
    ResetWindowSystem();
    Handle = HeadlessDriver::CreateHostWindow(0, 0, 0, 1100, 760);
  }
  ~CHostWindow() { ResetWindowSystem(); }
  WindowHandle Handle = 0;
};

// Points the data folder at the build's, where the generated layout lies,
// for the fixture's lifetime (tests otherwise run on an empty data folder).
class CBuildDataFolder {
 public:
  CBuildDataFolder() {
    std::memcpy(Saved, gGlobalData.InstallPath, sizeof(Saved));
    std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s", KIVO_FACTORY_DATA_DIR);
  }
  ~CBuildDataFolder() { std::memcpy(gGlobalData.InstallPath, Saved, sizeof(Saved)); }

 private:
  char Saved[sizeof(gGlobalData.InstallPath)];
};

// The item (1-based) of the open pop-up menu's first level that sends
// `command`; -1 when the menu does not offer it there.
inline int32_t MenuItemWithCommand(CUIMenu& menu, int32_t command) {
  for (int32_t p = 1; p <= CUIMenu::kMaxItems; ++p) {
    const int32_t record = menu.GetItemRecord(p);
    if (record < 0) break;
    if (menu.GetResource().GetCommand(record) == command) return p;
  }
  return -1;
}

}  // namespace editortest
