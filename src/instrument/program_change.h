// Loading a part's program into the engine: every part parameter of the
// program goes through CPIBase::SetPartParameter (ids 0-2271 in ascending
// order, immediate), so dependent values (ratio mode, ModAll, sync, the 8D
// flags at id 512, waves and spectra at their last point) are consistent when
// the load ends. The instrument's ProgramChange and LoadPartProgram run these;
// what only the instrument can do goes through IProgramLoadHost.
#pragma once

class CEngine;
class CPIBase;
class CProgram;

// The instrument's side of a program load.
class IProgramLoadHost {
 public:
  virtual ~IProgramLoadHost() = default;
  // The part's bank slot holds a combination bank: load programs of four parts.
  virtual void LoadCombination(int part, int program) = 0;
  // The whole instrument renders nothing while set (voice re-allocation).
  virtual void SetSilenced(bool silenced) = 0;
  virtual void AllNotesOff() = 0;
  // A full editor repaint at the next idle.
  virtual void UpdateEditor() = 0;
};

// Loads the program the program store gives the part (0-15; other numbers do
// nothing) into the engine.
void LoadPartProgramToEngine(CEngine& engine, CPIBase& parameters, CProgram& programs, IProgramLoadHost& host, int part);

// MIDI program change and start-up: the part plays program `program` of its
// bank slot (numbers outside 0-127 keep the part's program) and loads it.
void ChangePartProgram(CEngine& engine, CPIBase& parameters, CProgram& programs, IProgramLoadHost& host, int part,
                       int program);
