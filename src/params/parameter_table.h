// CIParameter: the descriptor that binds one editor control to a parameter
// key (class, index, subindex): how the value is shown, its scale, default and
// step, the menus it opens, its names and whether the editor offers it. The
// process-wide table gParameterTable holds the descriptors of the program;
// it is built once before any host call and read-only afterwards.
#pragma once

#include <cstdint>

#include "params/parameter_class.h"

enum ParameterDisplayKind : int32_t {
  kDisplayNumber = 0,
  kDisplaySwitch = 1,
  kDisplayPercent = 2,
  kDisplayDecibel = 3,
  kDisplaySeconds = 4,
  kDisplayInteger = 5,
  kDisplayCents = 6,
  kDisplayPan = 7,
  kDisplaySemitones = 8,
  kDisplayFrequency = 9,
  kDisplayValueList = 12,
  kDisplayValue127 = 13,
  kDisplayDesignerNumber = 14,
  kDisplayText = 15,
};

// Descriptor flags.
constexpr int32_t kParameterFlagMidiBox = 0x20;    // the widget carries a MIDI controller box
constexpr int32_t kParameterFlagMomentary = 0x40;  // sends its command on each press

// Where the value lives.
constexpr int32_t kTargetInstrument = 0;
constexpr int32_t kTargetEditor = 1;

constexpr int32_t kParameterTableSize = 815;

// Caption overrides of part parameters by synthesis type.
constexpr int32_t kOverrideSynthTypes = 10;
constexpr int32_t kOverrideIds = 512;

class CIParameter {
 public:
  CIParameter();
  CIParameter(int32_t target, int32_t parameterClass, int32_t index, int32_t subindex, int32_t kind, int32_t flags,
              float min, float range, float defaultValue, float pageStep, int32_t contextMenu, int32_t valueList,
              const char* shortName, const char* mediumName, const char* longName, uint8_t available = 1);
  CIParameter(const CIParameter&) = default;
  CIParameter& operator=(const CIParameter&) = default;
  virtual ~CIParameter() = default;

  // The caption: for a part parameter below 512 and a synth type 1-9 the
  // override of (type, index) when there is one, else the short name.
  const char* GetShortName(int32_t synthType) const;

  int32_t Target = 0;
  int32_t Class = 0;
  int32_t Index = 0;
  int32_t Subindex = 0;
  int32_t DisplayKind = 0;
  int32_t Flags = 0;
  float Min = 0.0f;
  float Range = 1.0f;
  float Default = 0.0f;
  float PageStep = 0.1f;
  int32_t ValueList = 0;
  int32_t ContextMenu = 0;
  const char* ShortName = "";
  const char* MediumName = "";
  const char* LongName = nullptr;
  uint8_t Available = 1;
};

extern CIParameter gParameterTable[kParameterTableSize];

// First descriptor with the key, or null.
const CIParameter* FindParameter(int32_t parameterClass, int32_t index, int32_t subindex);
