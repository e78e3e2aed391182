// An engine, a parameter interface and a program store wired as the
// instrument wires them, with a listener that records what the conversion
// tells the editor.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "params/parameter_class.h"
#include "params/parameter_listener.h"
#include "params/pi_base.h"
#include "programs/program.h"

class CRecordingListener : public IParameterListener {
 public:
  struct Dialog {
    int32_t X, Y, Id, Variant;
  };
  void OnParameterChanged(int32_t part, int32_t parameterClass, int32_t index) override {
    if (parameterClass == kParamClassPart) Changed.push_back({part, index});
  }
  int32_t GetPage() const override { return Page; }
  void SetPage(int32_t page) override {
    Page = page;
    ++PageSets;
  }
  void PaintAll() override { ++Paints; }
  void OpenDialog(int32_t x, int32_t y, int32_t dialog, int32_t variant) override {
    Dialogs.push_back({x, y, dialog, variant});
  }
  bool WasNotified(int32_t part, int32_t id) const {
    for (const auto& c : Changed)
      if (c.first == part && c.second == id) return true;
    return false;
  }

  std::vector<std::pair<int32_t, int32_t>> Changed;
  std::vector<Dialog> Dialogs;
  int32_t Page = 0;
  int PageSets = 0;
  int Paints = 0;
};

class PartConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine = std::make_unique<CEngine>();
    Parameters = std::make_unique<CPIBase>();
    Programs = std::make_unique<CProgram>();
    Parameters->AttachEngine(Engine.get());
    Engine->Initialize();
    Parameters->SetProgramStore(Programs.get());
  }

  float* Program(int part = 0) { return Programs->GetPartProgram(part)->Values; }
  EngineWord* Record(int part = 0) { return Engine->Data.PartRecord[part]; }
  float* Targets(int part = 0) { return Engine->Data.PartTargetRecord[part]; }
  // Sets id of part 0 from a stored value (value / range), as a program load does.
  void SetStored(int id, float stored, uint8_t immediate = 1, int part = 0) {
    const float range = Parameters->GetParameterInfo(id)->Range;
    Parameters->SetPartParameter(Program(part), stored / range, part, id, immediate, 0);
  }
  // Gives a voice to a part and marks it running.
  void GiveVoice(int voice, int part) {
    Engine->Data.VoicePart[voice] = part;
    Engine->Data.VoiceIdle[voice] = 0;
  }

  std::unique_ptr<CEngine> Engine;
  std::unique_ptr<CPIBase> Parameters;
  std::unique_ptr<CProgram> Programs;
};
