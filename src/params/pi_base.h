// The parameter interface: the engine-side parameter registry, the conversion
// of stored values into engine units, and the part mixer and master section.
#pragma once

#include <cstdint>

class CEngine;
class CProgram;
class CTLWaves;

class CPIBase {
 public:
  CPIBase();
  virtual ~CPIBase();
  CPIBase(const CPIBase&) = delete;
  CPIBase& operator=(const CPIBase&) = delete;

  void AttachEngine(CEngine* engine);
  void SetProgramStore(CProgram* program);
  void SetSampleRate(int rate);
  void RefreshControlledParameters(uint32_t tick);
  void LoadReverbPreset(int preset);
  void LoadChorusPreset(int preset);

  // The wave tables of this instance (owned).
  const CTLWaves& GetWaves() const { return *Waves; }
  CTLWaves& GetWaves() { return *Waves; }

 private:
  CEngine* Engine = nullptr;
  CProgram* Program = nullptr;
  CTLWaves* Waves = nullptr;
  int SampleRate = 44100;
};
