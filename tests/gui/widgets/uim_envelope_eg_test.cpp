// The envelope editor's EG page with the mouse on a whole instrument, the
// sound that follows its edits and the MEG edits, and the preset files
// through the menu with scripted file dialogs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "gui/widgets/envelope_editor_fixture.h"
#include "platform/dlg_file.h"
#include "platform/file_dialog_backend.h"

using namespace envtest;

namespace {

class EgPage : public EnvelopeEditorTest {
 protected:
  void SetUp() override {
    EnvelopeEditorTest::SetUp();
    if (HasFatalFailure()) return;
    Press(env->X + 154, env->Y + 8);
    Release(env->X + 154, env->Y + 8);
    ASSERT_EQ(gEnvelopeEditorState.Page, kEnvelopeEgPage);
  }
  float Host(int32_t id) {
    // On the editor's scale (stored value / range), as the page wrote it.
    return inst->Synth->GetParameterForEditor(inst->Synth->GetParameterInterface().GetAutomationIndex(id));
  }
};

TEST_F(EgPage, SustainDraggedToTheTopGives127Of128) {
  const Rect r = env->GetEgPanelRect(186);
  Set(186, 10.0f / 128.0f);
  const int32_t x = r.left + static_cast<int32_t>((r.right - r.left) * 1.8f / 3.1f);
  Drag(x, (r.top + r.bottom) / 2, x, r.top - 20);
  EXPECT_FLOAT_EQ(Get(188), 127.0f / 128.0f);
  EXPECT_FLOAT_EQ(Host(188), 127.0f / 128.0f);
}

TEST_F(EgPage, StagesFollowThePressPosition) {
  const Rect r = env->GetEgPanelRect(193);  // EG 2
  const float w = static_cast<float>(r.right - r.left);
  Set(193, 32.0f / 128.0f);  // attack: 32/127 of a unit
  Set(194, 0.0f);
  Set(196, 0.0f);
  // Attack zone: t = 0.2, written as trunc(t x 127) / 128.
  Drag(r.left + static_cast<int32_t>(w * 0.2f / 3.1f), r.top + 5, r.left + static_cast<int32_t>(w * 0.2f / 3.1f),
       r.top + 5);
  EXPECT_NEAR(Get(193) * 128.0f, std::trunc(std::trunc(w * 0.2f / 3.1f) * 3.1f / w * 127.0f), 1.01f);
  // Release zone: t = 2.5 gives about (2.5 - 2.1) x 127.
  const int32_t rx = r.left + static_cast<int32_t>(w * 2.5f / 3.1f);
  Drag(rx, r.bottom - 5, rx, r.bottom - 5);
  EXPECT_NEAR(Get(196) * 128.0f, 0.4f * 127.0f, 2.0f);
  // Decay zone just past the attack peak.
  const float attack = std::trunc(Get(193) * 128.0f) / 127.0f;
  const int32_t dx = r.left + static_cast<int32_t>(w * (attack + 0.5f) / 3.1f);
  Drag(dx, r.top + 30, dx, r.top + 30);
  EXPECT_NEAR(Get(194) * 128.0f, 0.5f * 127.0f, 2.0f);
}

TEST_F(EgPage, PressesOutsideThePanelsChangeNothing) {
  const float before[4] = {Get(186), Get(187), Get(188), Get(189)};
  const Rect r = env->GetEgPanelRect(186);
  // Left of the first panel, in the gap after it, and a graph press computed
  // beyond 4/3.1 of the width (reachable only by a direct call).
  Drag(env->X, r.top + 10, env->X, r.top - 30);
  Drag(r.right + 4, r.top + 10, r.right + 4, r.top - 30);
  env->EditEgPage(true, r.left + static_cast<int32_t>((r.right - r.left) * 4.3f / 3.1f), r.top + 10, 0, 186);
  env->EditEgPage(true, r.left - 20, r.top + 10, 0, 186);
  const float after[4] = {Get(186), Get(187), Get(188), Get(189)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], before[i]) << i;
  // Any id but an attack id does nothing (no panel, no division by zero).
  for (int id : {0, 185, 187, 190, 214, 511, 600}) env->EditEgPage(true, r.left + 10, r.top + 10, 0, id);
  const float again[4] = {Get(186), Get(187), Get(188), Get(189)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(again[i], before[i]) << i;
}

TEST_F(EgPage, UpperRowTogglesPunchAndTheTriggerTextOpensMenu150) {
  const Rect r = env->GetEgPanelRect(186);
  Set(318, 0.0f);
  Press(r.left + 150, env->Y + 95);
  EXPECT_EQ(Get(318), 1.0f);
  Press(r.left + 150, env->Y + 95);
  EXPECT_EQ(Get(318), 0.0f);
  // Between the delay column and the trigger text (m 69..72 here): nothing.
  const float delay = Get(185);
  Press(r.left + 70, env->Y + 95);
  EXPECT_FALSE(inst->Head->IsMenuOpen());
  EXPECT_EQ(Get(318), 0.0f);
  EXPECT_EQ(Get(185), delay);

  // The trigger text of EG 3.
  const int32_t plotLeft = env->X + 4;
  Press(plotLeft + 70 + 360 + 5, env->Y + 95);
  EXPECT_EQ(inst->Head->GetRequestedMenu(), kEnvelopeTriggerMenu);
  EXPECT_EQ(inst->Head->GetRequestedMenuPosition().x, plotLeft + 70 + 360);
  EXPECT_EQ(inst->Head->GetRequestedMenuPosition().y, env->Y + 106);
  ChooseFromOpenMenu(inst->Head, inst->Window, 3);
  EXPECT_FLOAT_EQ(Get(205), 3.0f / 128.0f);
  EXPECT_FLOAT_EQ(Host(205), 3.0f / 128.0f);
  // The EG page has no envelope menu: the parameter menu applies.
  inst->Head->OnContextMenu(env->X + 300, env->Y + 60);
  EXPECT_NE(inst->Head->GetRequestedMenu(), kEnvelopeMenu);
  if (inst->Head->IsMenuOpen()) inst->Head->GetMenu().Close();
}

TEST_F(EgPage, ValueTextsDragByAHundredthPerPixel) {
  const Rect r = env->GetEgPanelRect(186);
  Set(187, 0.3f);
  Drag(r.left + 60, env->Y + 110, r.left + 60, env->Y + 100);  // "D"
  EXPECT_NEAR(Get(187), 0.4f, 1e-5);
  Drag(r.left + 60, env->Y + 110, r.left + 60, env->Y + 100, kMouseShift);
  EXPECT_NEAR(Get(187), 0.41f, 1e-5);
  Set(185, 0.5f);
  Drag(r.left + 20, env->Y + 95, r.left + 20, env->Y + 105);  // "Delay", 10 px down
  EXPECT_NEAR(Get(185), 0.4f, 1e-5);
  Drag(r.left + 140, env->Y + 110, r.left + 140, env->Y - 200);  // "R" to the top: clamped
  EXPECT_EQ(Get(189), 1.0f);
}

// ---- The sound ----

class EnvelopeSound : public EnvelopeEditorTest {};

// The voice takes the sustain level as its target when the attack ends (so a
// held note keeps the level it reached); the next note plays the new one.
TEST_F(EnvelopeSound, TheSustainDraggedToTheTopIsHeardOnTheNextNote) {
  CVSTSynthKIVO& synth = *inst->Synth;
  Set(188, 20.0f / 128.0f);
  auto secondSecond = [&]() {
    inst->Editor->SetValue(kEditorValueKeyboard, 1, 60.0f / 128.0f);
    Render(synth, 44100);  // past attack and decay
    const double level = Rms(Render(synth, 44100), 0, 44100);
    inst->Editor->SetValue(kEditorValueKeyboard, 0, 60.0f / 128.0f);
    Render(synth, 44100);
    return level;
  };
  const double low = secondSecond();
  Press(env->X + 154, env->Y + 8);
  const Rect r = env->GetEgPanelRect(186);
  const int32_t x = r.left + static_cast<int32_t>((r.right - r.left) * 1.8f / 3.1f);
  Drag(x, r.bottom - 5, x, r.top - 10);
  ASSERT_FLOAT_EQ(Get(188), 127.0f / 128.0f);
  const double high = secondSecond();
  EXPECT_GT(low, 1e-4);
  EXPECT_GT(high, 2.0 * low);
}

// MEG 1 routed to the volume: the level over time follows its points, and a
// point dragged later moves the peak.
TEST_F(EnvelopeSound, Meg1ShapeIsHeardAndAMouseEditMovesItsPeak) {
  CVSTSynthKIVO& synth = *inst->Synth;
  Set(65, 27.0f / 128.0f);  // slot 1 source: MEG 1
  Set(85, 22.0f / 128.0f);  // slot 1 destination: volume
  Set(36, 1.0f);
  Set(188, 1.0f);  // EG 1 holds full level
  Menu(kEnvelopeMenu, 0);  // "AD": up in 22 ms, down to 0 at 2.06 s
  const int rate = 44100;
  auto peakTime = [&]() {
    inst->Editor->SetValue(kEditorValueKeyboard, 1, 60.0f / 128.0f);
    const std::vector<float> s = Render(synth, 5 * rate / 2);
    inst->Editor->SetValue(kEditorValueKeyboard, 0, 60.0f / 128.0f);
    Render(synth, rate / 2);
    const size_t window = 2205;  // 50 ms
    double best = 0.0;
    size_t at = 0;
    for (size_t k = 0; k + window <= s.size(); k += window) {
      const double level = Rms(s, k, k + window);
      if (level > best) {
        best = level;
        at = k;
      }
    }
    const double late = Rms(s, static_cast<size_t>(2.2 * rate), static_cast<size_t>(2.4 * rate));
    return std::make_pair(static_cast<double>(at) / rate, late / best);
  };
  const auto [early, earlyTail] = peakTime();
  EXPECT_LT(early, 0.2);
  EXPECT_LT(earlyTail, 0.2);  // the MEG fell to 0 at 2.06 s
  // Drag point 1 (the peak) to about 1 s.
  const int32_t x = PointXOf(kTimes1, 1), y = PointYOf(kLevels1, 1);
  Set(kMode1, 1.0f);  // Fix: the last point stays
  Drag(x, y, Plot().left + static_cast<int32_t>(1.0f / gEnvelopeEditorState.ViewScale), y);
  ASSERT_NEAR(Get(kTimes1 + 1), 1.0f, 0.02f);
  const auto [late, lateTail] = peakTime();
  EXPECT_GT(late, 0.8);
  EXPECT_LT(late, 1.2);
  EXPECT_LT(lateTail, 0.2);
}

// ---- Preset files through the menu ----

class EnvelopeFiles : public EnvelopeEditorTest {
 protected:
  void SetUp() override {
    EnvelopeEditorTest::SetUp();
    previous = gFileDialog.SetBackend(&dialogs);
  }
  void TearDown() override {
    gFileDialog.SetBackend(previous);
    std::remove(path.c_str());
    EnvelopeEditorTest::TearDown();
  }
  CScriptedFileDialog dialogs;
  IFileDialogBackend* previous = nullptr;
  std::string path = (std::filesystem::temp_directory_path() /
                      ("kivo_env_menu_" + std::to_string(::getpid()) + ".fep"))
                         .string();
};

TEST_F(EnvelopeFiles, AShapeMadeWithTheMouseSavedAndLoadedIntoANewInstanceSoundsTheSame) {
  Menu(kEnvelopeMenu, 2);  // "ADSR"
  Press(Plot().left + 357, MidY(), kMouseShift);  // a fifth point
  const int32_t x = PointXOf(kTimes1, 1), y = PointYOf(kLevels1, 1);
  Drag(x, y, x + 30, y + 20);
  Set(65, 27.0f / 128.0f);
  Set(85, 22.0f / 128.0f);
  Set(36, 1.0f);
  dialogs.Push(path);
  Menu(kEnvelopeMenu, kEnvelopeSave);
  ASSERT_EQ(std::filesystem::file_size(path), 924u);
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_TRUE(dialogs.Requests()[0].Save);
  EXPECT_EQ(dialogs.Requests()[0].DefaultExtension, "fep");

  // A new instance (its layout load drops the clipboard) loads the file.
  CEnvelopeInstance second(host.Handle);
  ASSERT_NE(second.Widget, nullptr);
  second.Set(65, 27.0f / 128.0f);
  second.Set(85, 22.0f / 128.0f);
  second.Set(36, 1.0f);
  dialogs.Push(path);
  ChooseFromContextMenu(second.Head, second.Window, second.Widget->X + 300, second.Widget->Y + 60, kEnvelopeMenu,
                        kEnvelopeLoad);
  for (int id : {346, 347, 348, 349, 350, 351}) EXPECT_EQ(second.Get(id), Get(id)) << id;
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(second.Get(kTimes1 + i), Get(kTimes1 + i)) << i;
    ASSERT_EQ(second.Get(kLevels1 + i), Get(kLevels1 + i)) << i;
    ASSERT_EQ(second.Get(kSlopes1 + i), Get(kSlopes1 + i)) << i;
  }
  inst->Editor->SetValue(kEditorValueKeyboard, 1, 60.0f / 128.0f);
  second.Editor->SetValue(kEditorValueKeyboard, 1, 60.0f / 128.0f);
  const std::vector<float> a = Render(*inst->Synth, 22050);
  const std::vector<float> b = Render(*second.Synth, 22050);
  double difference = 0.0, level = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    difference = std::max(difference, std::fabs(static_cast<double>(a[i]) - b[i]));
    level = std::max(level, std::fabs(static_cast<double>(a[i])));
  }
  EXPECT_GT(level, 1e-3);
  EXPECT_LT(difference, 1e-5 * std::max(level, 1.0));
}

// The load dialog stays open (as zenity's does while the person chooses):
// the editor goes on with its ticks and the envelope stays as it was; the
// answer is taken at the editor's next tick, which pastes the shape. A load
// dialog closed with its editor pastes nothing when it answers after that.
TEST_F(EnvelopeFiles, ALoadDialogThatStaysOpenPastesWhenItAnswers) {
  constexpr float kAdsrTimes[4] = {0.0f, 0.152851f, 1.26102f, 3.20986f};
  Menu(kEnvelopeMenu, 2);  // "ADSR", saved
  dialogs.Push(path);
  Menu(kEnvelopeMenu, kEnvelopeSave);
  ASSERT_EQ(std::filesystem::file_size(path), 924u);
  Menu(kEnvelopeMenu, 5);  // "Loop" shown instead
  const float loopCount = Get(kCount1), loopTime = Get(kTimes1 + 1);
  ASSERT_NE(loopCount, 4.0f);

  dialogs.Push(CScriptedFileDialog::kHold);
  Menu(kEnvelopeMenu, kEnvelopeLoad);
  ASSERT_TRUE(dialogs.IsHolding());
  for (int tick = 0; tick < 4; ++tick) HeadlessDriver::AdvanceTime(50);
  EXPECT_EQ(Get(kCount1), loopCount);
  dialogs.Release(path);
  EXPECT_EQ(Get(kCount1), loopCount) << "nothing before the editor's tick";
  HeadlessDriver::AdvanceTime(50);
  EXPECT_EQ(Get(kCount1), 4.0f);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(Get(kTimes1 + i), kAdsrTimes[i], 1e-6) << i;

  // Another instance's editor asks, and closes while its dialog shows.
  auto second = std::make_unique<CEnvelopeInstance>(host.Handle);
  ASSERT_NE(second->Widget, nullptr);
  Menu(kEnvelopeMenu, 5);  // this one: "Loop" again
  dialogs.Push(CScriptedFileDialog::kHold);
  ChooseFromContextMenu(second->Head, second->Window, second->Widget->X + 300, second->Widget->Y + 60, kEnvelopeMenu,
                        kEnvelopeLoad);
  ASSERT_TRUE(dialogs.IsHolding());
  second.reset();
  EXPECT_FALSE(dialogs.IsHolding()) << "the dialog closed with its editor";
  dialogs.Release(path);
  HeadlessDriver::AdvanceTime(50);
  EXPECT_EQ(Get(kCount1), loopCount) << "the open editor got nothing";
  EXPECT_EQ(Get(kTimes1 + 1), loopTime);
}

TEST_F(EnvelopeFiles, ABadFileOrACancelLeavesEnvelopeAndClipboardAsTheyWere) {
  Menu(kEnvelopeMenu, 5);  // "Loop": also in the clipboard
  const EnvelopeShape clipboard = gEnvelopeEditorState.Clipboard;
  const float count = Get(kCount1), t1 = Get(kTimes1 + 1);
  // A body with marker 0, a short file, a missing file, a cancel.
  {
    uint8_t bytes[kEnvelopeFileSize];
    EnvelopeShape adsr;
    GetEnvelopePreset(2, &adsr);
    WriteEnvelopeFileHeader(bytes);
    WriteEnvelopeFileBody(adsr, bytes + kEnvelopeFileHeaderSize);
    bytes[kEnvelopeFileHeaderSize] = 0;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof(bytes));
    EXPECT_FALSE(env->ApplyShapeFileBody(bytes + kEnvelopeFileHeaderSize));
  }
  dialogs.Push(path);
  Menu(kEnvelopeMenu, kEnvelopeLoad);
  std::filesystem::resize_file(path, 923);
  dialogs.Push(path);
  Menu(kEnvelopeMenu, kEnvelopeLoad);
  dialogs.Push(path + ".missing");
  Menu(kEnvelopeMenu, kEnvelopeLoad);
  dialogs.Push(CScriptedFileDialog::kCancel);
  Menu(kEnvelopeMenu, kEnvelopeLoad);
  EXPECT_EQ(dialogs.Pending(), 0u);
  EXPECT_EQ(0, std::memcmp(&gEnvelopeEditorState.Clipboard, &clipboard, sizeof(clipboard)));
  EXPECT_TRUE(gEnvelopeEditorState.ClipboardValid);
  EXPECT_EQ(Get(kCount1), count);
  EXPECT_EQ(Get(kTimes1 + 1), t1);
  // A cancelled save writes nothing.
  std::remove(path.c_str());
  dialogs.Push(CScriptedFileDialog::kCancel);
  Menu(kEnvelopeMenu, kEnvelopeSave);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
