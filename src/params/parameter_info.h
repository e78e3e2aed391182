// ParameterInfo: the engine-side record of one parameter, and the layout of
// the registry that holds one for every part parameter id, Sys command or
// setting, part mixer value and master value.
#pragma once

#include <cstdint>

constexpr int32_t kParameterNameSize = 32;

// Record index ranges of the registry.
constexpr int32_t kPartParameterIds = 2272;      // records 0-2271: part parameter ids
constexpr int32_t kSysRecordFirst = 2272;        // records 2272-2399: Sys 0-127
constexpr int32_t kSysRecords = 128;
constexpr int32_t kMixerRecordFirst = 2400;      // records 2400-2431: part mixer 0-31
constexpr int32_t kMixerRecords = 32;
constexpr int32_t kMasterRecordFirst = 2432;     // records 2432-2559: master 0-127
constexpr int32_t kMasterRecords = 128;
constexpr int32_t kParameterRecords = 2560;

// Host automation indexes 0-511 map to the part parameter ids 0-511.
constexpr int32_t kAutomationSize = 512;
// Ids 1-55 keep their own number as automation index; named ids above take
// the next free index from here on.
constexpr int32_t kFirstFreeAutomationIndex = 56;

// Value lists whose maximum is fixed rather than read from the menu table.
constexpr int32_t kModSourceList = 110;
constexpr int32_t kModSourceMaximum = 37;
constexpr int32_t kModDestinationList = 120;
constexpr int32_t kModDestinationMaximum = 90;

struct ParameterInfo {
  int32_t Id;               // part parameter id, or the number within the class
  int32_t Reserved;         // always 0
  int32_t AutomationIndex;  // host index of a part parameter id below 512
  float Range;              // stored value = normalised value x range
  float Maximum;            // upper clamp of the stored value when above 0
  float Default;            // normalised default reported to the host
  float PageStep;           // coarse step of a control
  int32_t ValueList;        // menu id naming the values, 0 = none
  int32_t ContextMenu;      // menu id of the right-click menu, 0 = none
  uint32_t ModuleMask;      // ModuleMask bits of the parameter's module
  char ShortName[kParameterNameSize];
  char LongName[kParameterNameSize];  // not empty: a named automation parameter
  uint8_t Bipolar;                    // 1 for values centred on 0.5
};
