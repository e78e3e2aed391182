// What the instance state chunk holds, read and checked: the staging object
// between ParseStateChunk (which checks everything) and ApplyState (which
// changes the instance in one go).
#pragma once

#include <cstdint>
#include <memory>

#include "midi/controller_map.h"
#include "programs/program.h"
#include "sequencer/sequencer.h"

struct InstanceState {
  int32_t CurrentProgram = 0;  // the host's program number, 0-127

  // Part programs and settings (version 1 and later).
  bool HaveSettings = false;
  int32_t CurrentPart = 0;
  int32_t PartPrograms[kProgramParts] = {};
  float PartSettings[kProgramParts][kPartSettingCount] = {};
  float MasterSettings[kMasterSettingCount] = {};

  // Bank slots (version 2): which slot each part plays, the in-use flags and
  // the stored slots with their names. A part's slot is always stored.
  bool HaveSlots = false;
  int32_t PartBankSlots[kProgramParts] = {};
  uint8_t SlotInUse[kBankSlots] = {};
  std::unique_ptr<ProgramBank> Banks[kBankSlots];
  char BankNames[kBankSlots][kListTextSize] = {};
  std::unique_ptr<ProgramBank> SongBank;

  std::unique_ptr<SequencerState> Sequencer;

  bool HaveTiming = false;
  float ArpeggiatorTempo = 120.0f;
  uint8_t ClockSync = 0;

  bool HaveControllers = false;
  uint8_t Controllers[kControllerMapFileSize] = {};
};
