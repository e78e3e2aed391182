#include "params/pi_base.h"

#include "engine/tables/tl_waves.h"

CPIBase::CPIBase() : Waves(new CTLWaves()) {}

CPIBase::~CPIBase() { delete Waves; }

void CPIBase::AttachEngine(CEngine* engine) { Engine = engine; }
void CPIBase::SetProgramStore(CProgram* program) { Program = program; }
void CPIBase::SetSampleRate(int rate) { SampleRate = rate; }
void CPIBase::RefreshControlledParameters(uint32_t) {}
void CPIBase::LoadReverbPreset(int) {}
void CPIBase::LoadChorusPreset(int) {}
