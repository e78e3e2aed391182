// Stand-in instruments for the editor benchmarks: the editor's narrow
// instrument interface with nothing behind it, or with part values kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gui/editor_instrument.h"

// Setters drop their value, getters return zero and texts come back empty, so a widget's own cost
// is measured without an instrument's work. The object getters return null: code run against this
// class must test those pointers before using them.
class CNoInstrument : public IEditorInstrument {
 public:
  void SetParameterAutomated(int32_t, float) override {}
  float GetParameter(int32_t) override { return 0.0f; }
  void GetParameterDisplay(int32_t, char* text, size_t size) override {
    // A buffer of size 0 has no room even for the terminator and is left untouched.
    if (size > 0) text[0] = 0;
  }
  void BeginEdit(int32_t) override {}
  void EndEdit(int32_t) override {}
  void SetMixerValue(int32_t, float) override {}
  float GetMixerValue(int32_t) override { return 0.0f; }
  void GetMixerText(int32_t, char* text, size_t size) override {
    if (size > 0) text[0] = 0;
  }
  void SetMasterValue(int32_t, float) override {}
  float GetMasterValue(int32_t) override { return 0.0f; }
  void GetMasterText(int32_t, char* text, size_t size) override {
    if (size > 0) text[0] = 0;
  }
  void SetSysValue(int32_t, float) override {}
  float GetSysValue(int32_t) override { return 0.0f; }
  void GetSysText(int32_t, char* text, size_t size) override {
    if (size > 0) text[0] = 0;
  }
  void LoadPartProgram(int32_t) override {}
  void AllNotesOff() override {}
  CEngine* GetEngine() override { return nullptr; }
  CPIBase* GetParameterInterface() override { return nullptr; }
  CProgram* GetProgramStore() override { return nullptr; }
  CMIDI* GetMidi() override { return nullptr; }
  CSequencer* GetSequencer() override { return nullptr; }
  CArpeggiator* GetArpeggiator() override { return nullptr; }
};

// Keeps the part values the editor writes, so that widgets read them back.
class CValueInstrument : public CNoInstrument {
 public:
  // The size 2272 is repeated in the bounds tests of both accessors; change all three together, or
  // an index could pass the test and fall outside the vector.
  CValueInstrument() : Values(2272, 0.0f) {}
  // An index outside the range is ignored. Mixer, master and system values are still dropped by
  // the base class.
  void SetParameterAutomated(int32_t index, float value) override {
    if (index >= 0 && index < 2272) Values[static_cast<size_t>(index)] = value;
  }
  // Index 2271 is the last one kept; 2272 or a negative index reads as 0, as in the base class.
  float GetParameter(int32_t index) override {
    return index >= 0 && index < 2272 ? Values[static_cast<size_t>(index)] : 0.0f;
  }
  // Public, so a benchmark can fill or inspect values directly, without the accessors' range test.
  std::vector<float> Values;
};
