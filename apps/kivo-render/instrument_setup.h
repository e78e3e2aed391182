// The set-up kivo-render hands to the module before the song: a saved state,
// a project, a bank and presets are applied to an instrument inside this
// program through its control surface (file commands answered from a script
// instead of dialogs), exactly as a user would at the editor; its state chunk
// then goes to the module instance through the document chunk, as a host
// restores a saved document.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_defs.h"

// The rates the hosts offer: those the instrument plays.
constexpr uint32_t kMinRenderRate = kMinSampleRate;
constexpr uint32_t kMaxRenderRate = kMaxSampleRate;

struct InstrumentSetup {
  uint32_t Rate = 44100;
  int Block = 256;
  std::string LoadState;  // the instrument's state chunk, restored first
  std::string Project;    // a ".kvp" project
  std::string Bank;       // a ".kdb" bank every part plays from
  std::vector<std::pair<int, std::string>> Presets;  // part 0-15, ".fxp" file

  bool IsEmpty() const { return LoadState.empty() && Project.empty() && Bank.empty() && Presets.empty(); }
};

// Applies the set-up (state, then project, bank, presets) to an instrument
// at the set-up's rate and returns its state chunk in `state`. An empty text
// on success, else the one-line error.
std::string PrepareInstrumentState(const InstrumentSetup& setup, std::vector<uint8_t>* state);

// Reads a whole file of at most `maxBytes`; an empty text on success.
std::string ReadWholeFile(const std::string& path, int64_t maxBytes, std::vector<uint8_t>* out);
