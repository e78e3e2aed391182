// An instrument on the test host with the file dialogs answered from a
// script, a folder for the files the commands write, and shortcuts to the
// control surface's values and texts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "integration/instrument_host.h"
#include "platform/dlg_file.h"

class ControlSurfaceTest : public ::testing::Test {
 protected:
  ControlSurfaceTest() { Previous = gFileDialog.SetBackend(&Script); }
  ~ControlSurfaceTest() override { gFileDialog.SetBackend(Previous); }

  CVSTSynthKIVO& Synth() { return Host.Instrument(); }
  CProgram& Programs() { return Synth().GetProgramStore(); }

  // Stored (display-scale) values through the normalised control surface.
 public:
  static float MixRange(CVSTSynthKIVO& synth, int n) {
    return synth.GetParameterInterface().GetParameterInfo(kMixerRecordFirst + n)->Range;
  }
  static void SetMix(CVSTSynthKIVO& synth, int part, int n, float stored) {
    synth.SetMixerValue(part * 1024 + n, stored / MixRange(synth, n));
  }
  static void SetMaster(CVSTSynthKIVO& synth, int n, float stored) {
    synth.SetMasterValue(n, stored / synth.GetParameterInterface().GetParameterInfo(kMasterRecordFirst + n)->Range);
  }
 protected:
  void SetMix(int part, int n, float stored) { SetMix(Synth(), part, n, stored); }
  void SetMaster(int n, float stored) { SetMaster(Synth(), n, stored); }

  std::string SysText(int id) {
    char text[CVSTSynthKIVO::kControlTextSize];
    Synth().GetSysText(id, text);
    return text;
  }
  std::string MixText(int part, int n) {
    char text[CVSTSynthKIVO::kControlTextSize];
    Synth().GetMixerText(part * 1024 + n, text);
    return text;
  }
  std::string MasterText(int n) {
    char text[CVSTSynthKIVO::kControlTextSize];
    Synth().GetMasterText(n, text);
    return text;
  }
  // A Sys command with a whole-number setting i (v = i / 128).
  void Sys(int id, int i) { Synth().SetSysValue(id, static_cast<float>(i) / 128.0f); }

  // RMS of one note of part-channel `channel` over 0.3 s after its attack.
  double NoteLevel(int channel, int key, bool left = true) {
    Host.NoteOn(channel, key);
    CStereo out = Host.RenderSeconds(0.4);
    Host.NoteOff(channel, key);
    Host.RenderSeconds(1.5);
    return Rms(left ? out.Left : out.Right, 4410, out.Size());
  }

  CInstrumentHost Host;
  CTempFolder Files;
  CScriptedFileDialog Script;
  IFileDialogBackend* Previous = nullptr;
};
