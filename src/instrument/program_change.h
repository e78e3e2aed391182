// Loading a part's program into the engine: every part parameter of the
// program goes through CPIBase::SetPartParameter (ids 0-2271 in ascending
// order, immediate), so dependent values (ratio mode, ModAll, sync, the 8D
// flags at id 512, waves and spectra at their last point) are consistent when
// the load ends. The instrument's ProgramChange, LoadPartProgram and
// LoadCombination run these; what only the instrument can do goes through
// IProgramLoadHost.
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
