// Loading a part's program into the engine: every part parameter of the
// program goes through CPIBase::SetPartParameter (ids 0-2271 in ascending
// order, immediate), so dependent values (ratio mode, ModAll, sync, the 8D
// flags at id 512, waves and spectra at their last point) are consistent when
// the load ends. The instrument's ProgramChange, LoadPartProgram and
// LoadCombination run these; what only the instrument can do goes through
// IProgramLoadHost.
#pragma once

#include "engine/engine_data.h"
#include "programs/program.h"

class CEngine;
class CPIBase;

// The instrument's side of a program load.
class IProgramLoadHost {
 public:
  virtual ~IProgramLoadHost() = default;
  // The part's bank slot holds a combination bank: load programs of four parts.
  virtual void LoadCombination(int part, int program) = 0;
  // Silences the voices of one part at once.
  virtual void KillVoices(int part) = 0;
  // A full editor repaint at the next idle.
  virtual void UpdateEditor() = 0;
  // The part's program has been loaded into the engine.
  virtual void OnPartProgramLoaded(int part) { (void)part; }
};

// Loads the program the program store gives the part (0-15; other numbers do
// nothing) into the engine.
void LoadPartProgramToEngine(CEngine& engine, CPIBase& parameters, CProgram& programs, IProgramLoadHost& host, int part);

// MIDI program change and start-up: the part plays program `program` of its
// bank slot (numbers outside 0-127 keep the part's program) and loads it.
void ChangePartProgram(CEngine& engine, CPIBase& parameters, CProgram& programs, IProgramLoadHost& host, int part,
                       int program);

// A combination program: the four parts of the part's group (part / 4 x 4 and
// the next three) play four consecutive programs from (program / 4) x 4, share
// the first part's voice count and MIDI channel, and take the key ranges
// stored with their programs.
void LoadCombinationToEngine(CEngine& engine, CPIBase& parameters, CProgram& programs, IProgramLoadHost& host,
                             int part, int program);

// The part's voice count follows its program: when the program's "Voices"
// differ from the part mixer's, the voices are divided again. Parts whose
// count stays keep their sounding voices; the part itself keeps its voices
// up to its new count (CEngine::DivideVoices).
void AlignPartVoices(CEngine& engine, CPIBase& parameters, CProgram& programs, int part);

// ---- Program changes prepared away from the render ----
// The rows and values a MIDI program change is prepared in: a staging copy of
// the engine's rows of the part and of the program's values. One copy serves
// all 16 parts (each load uses only its own part's rows). Large: on the heap.
struct CProgramStaging {
  CEngineData Rows;
  float Values[kEngineParts][kProgramParameters] = {};
};

// A MIDI program change in three steps, so that the work of a program load
// (2272 conversions, wave and spectrum tables, multisamples) runs away from
// the audio thread while the part waits:
// - Begin, where the voices may change (the audio thread): the part plays
//   `program` of its bank slot (numbers outside 0-127 keep its program), its
//   notes end, and the part's rows and the program's values go into the
//   staging. False (nothing done) for a part outside 0-15 or one in a
//   combination bank, which loads at once (ChangePartProgram).
// - Prepare, on any thread, while nothing else converts a value of the part
//   and no voice of it sounds: the whole program is converted into the
//   staging, its tables built and its multisamples read.
// - Finish, on the audio thread again: the prepared rows and values go into
//   the engine and the program, the voices are divided when the part's count
//   changed, and the part plays its new program.
// Begin, Prepare and Finish in a row give what LoadPartProgramToEngine gives.
bool BeginPreparedProgramChange(CEngine& engine, CPIBase& parameters, CProgram& programs, CProgramStaging& staging,
                                int part, int program);
void PrepareProgramChange(CPIBase& parameters, CProgramStaging& staging, int part);
void FinishPreparedProgramChange(CEngine& engine, CPIBase& parameters, CProgram& programs, CProgramStaging& staging,
                                 IProgramLoadHost& host, int part);
