// The control tick keeps values between ticks while their inputs keep their
// bits (tick_cache.h). Two engines run the same ticks, one keeping values, one
// recomputing everything; a word a kept value depends on changes between two
// ticks, and every record word must still carry the same bits in both.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/part_record.h"
#include "engine/voice_control_record.h"
#include "engine/voice_signal_record.h"

namespace {

namespace VC = VoiceControl;

constexpr int kVoices = 6;

void SetUpPart(CEngine& engine, int p, int filter1, int filter2) {
  CEngineData& d = engine.Data;
  EngineWord* part = d.PartRecord[p];
  float* targets = d.PartTargetRecord[p];
  d.PartMap[p] = p;
  engine.PartHasSound[p] = 1;
  // Part 1 also runs the spectrum oscillator and the waveguide; both run
  // the formant filter.
  part[PartId::kModuleMask].u =
      kModuleTerrain | (p == 1 ? 0u : static_cast<unsigned>(kModuleSpectrum | kModuleWaveguide));
  part[PartId::kSpectrumTablesA].u = 5000;
  part[PartId::kSpectrumTablesB].u = 6000;
  part[PartId::kSpectrumMode].i = 3;
  part[PartId::kRampStepFactor].f = 1.0f / 32.0f;
  part[PartId::kCoarseTune].f = 0.6470572f;
  part[PartId::kGlideCoef].f = 0.2f;
  part[PartId::kOsc1Table].u = 1000;
  part[PartId::kOsc2Table].u = 2000;
  part[PartId::kOsc3Table].u = 3000;
  part[PartId::kFilter1Type].i = filter1;
  part[PartId::kFilter2Type].i = filter2;
  part[PartId::kFilter1KeyTrack].f = 0.5f;
  // Words 1-64 sit at their targets, so they keep their bits from tick to tick.
  for (int id = 1; id <= 64; ++id) part[id].f = targets[id] = 0.3f + 0.005f * id;
  for (int k = 0; k < 4; ++k) {
    part[PartId::kLfo1Wave + PartId::kLfoStride * k].i = k;
    part[PartId::kLfo1Rate + PartId::kLfoStride * k].f = 0.4f + 0.1f * k;
    part[PartId::kLfo1Level + PartId::kLfoStride * k].f = 0.8f;
    const int eg = PartId::kEgFirst + PartId::kEgStride * k;
    part[eg + 1].f = 0.1f;
    part[eg + 2].f = 0.2f;
    part[eg + 3].f = 0.5f;
    part[eg + 4].f = 0.4f;
    part[PartId::kEgPunchFirst + k].i = 1;
  }
  // Steady sources (velocity, the envelope once in sustain) on filter 1, the
  // amplifier's level cell and the pitch; LFO 2 on filter 2 of part 1 only.
  const int sources[4] = {VC::kVelocity, VC::kEgOut, VC::kVelocity, VC::kLfoScaled + 1};
  const int adds[4] = {VC::kFilter1Cutoff, VC::kSink, VC::kPitchModCell, p == 1 ? VC::kFilter2Cutoff : VC::kSink};
  const int muls[4] = {VC::kSink, 215, VC::kSink, VC::kSink};
  for (int k = 0; k < 4; ++k) {
    part[PartId::kModSourceFirst + k].i = sources[k];
    part[PartId::kModAddDestFirst + k].i = adds[k];
    part[PartId::kModMulDestFirst + k].i = muls[k];
    part[PartId::kModOffsetFirst + k].f = k == 1 ? 1.0f : 0.0f;
    part[VC::kModAmountFirst + k].f = targets[VC::kModAmountFirst + k] = 0.05f;
  }
  // Part 1's key moves its formant band A: its voices' bands differ, part
  // 0's voices share theirs.
  if (p == 1) {
    part[PartId::kModSourceFirst + 4].i = VC::kKeyPitch;
    part[PartId::kModAddDestFirst + 4].i = VC::kFormantBands;
    part[PartId::kModMulDestFirst + 4].i = VC::kSink;
    part[VC::kModAmountFirst + 4].f = targets[VC::kModAmountFirst + 4] = 0.5f;
  }
}

void StartVoice(CEngine& engine, int v, int key) {
  CEngineData& d = engine.Data;
  EngineWord* w = d.VoiceControlRecord[v];
  d.VoiceIdle[v] = 0;
  w[VC::kKey].i = key;
  w[VC::kKeyHeld].i = 1;
  w[VC::kKeyPitch].f = static_cast<float>(key - 69) / 192.0f;
  w[VC::kVelocity].f = 0.8f;
  for (int k = 0; k < 4; ++k) {
    w[VC::kEgStage + 4 * k].i = -1;
    w[VC::kEgTarget + 4 * k].f = 1.2f;
    w[VC::kEgHoldCounter + k].i = 30;
  }
}

std::unique_ptr<CEngine> MakeEngine(bool keep) {
  auto engine = std::make_unique<CEngine>();
  engine->Initialize();
  engine->TickCacheOn = keep;
  CEngineData& d = engine->Data;
  d.VoiceCount = kVoices;
  engine->LfoSeqTickStep = 40000;
  SetUpPart(*engine, 0, 0, 6);
  SetUpPart(*engine, 1, 7, 4);
  for (int v = 0; v < kVoices; ++v) {
    d.VoicePart[v] = v < 4 ? 0 : 1;
    StartVoice(*engine, v, 48 + 5 * v);
  }
  return engine;
}

// The first word (record, index) where the two engines differ, or "".
std::string FirstDifference(const CEngine& a, const CEngine& b) {
  for (int v = 0; v < kVoices; ++v) {
    for (int i = 0; i < kVoiceControlWords; ++i)
      if (a.Data.VoiceControlRecord[v][i].u != b.Data.VoiceControlRecord[v][i].u)
        return "voice " + std::to_string(v) + " control word " + std::to_string(i);
    for (int i = 0; i < kVoiceSignalWords; ++i)
      if (a.Data.VoiceSignalRecord[v][i].u != b.Data.VoiceSignalRecord[v][i].u)
        return "voice " + std::to_string(v) + " signal word " + std::to_string(i);
  }
  for (int p = 0; p < 2; ++p)
    if (std::memcmp(a.Data.PartRecord[p], b.Data.PartRecord[p], sizeof(a.Data.PartRecord[p])) != 0)
      return "part " + std::to_string(p);
  return "";
}

// Sets a part word (and its smoothing target, for words 1-64) to stay there.
void SetPartWord(CEngine& engine, int p, int id, float value) {
  engine.Data.PartRecord[p][id].f = value;
  if (id >= PartId::kFirstContinuous && id <= PartId::kLastContinuous) engine.Data.PartTargetRecord[p][id] = value;
}
void SetPartInt(CEngine& engine, int p, int id, int32_t value) { engine.Data.PartRecord[p][id].i = value; }

// Releases every voice with its envelopes at `level` in their release.
void ReleaseVoices(CEngine& engine, float level) {
  for (int v = 0; v < kVoices; ++v) {
    EngineWord* w = engine.Data.VoiceControlRecord[v];
    w[VC::kKeyHeld].i = 0;
    for (int k = 0; k < 4; ++k) {
      w[VC::kEgStage + 4 * k].i = 3;
      w[VC::kEgTarget + 4 * k].f = 1e-11f;
      w[VC::kEgOut + 2 * k].f = level;
    }
  }
}

struct EditCase {
  const char* Name;
  std::function<void(CEngine&)> Edit;  // applied to both engines between two ticks
};

class TickCacheTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(TickCacheTest, AChangeBetweenTicksTakesEffectAsWithoutTheCache) {
  auto kept = MakeEngine(true);
  auto fresh = MakeEngine(false);
  for (int tick = 0; tick < 160; ++tick) {
    // Long stretches without a change (kept values in use), then the change,
    // then the change undone.
    if (tick == 60 || tick == 110) {
      GetParam().Edit(*kept);
      GetParam().Edit(*fresh);
    }
    if (tick == 110) {
      auto undo = MakeEngine(true);  // the words as set up, for the second change back
      for (int p = 0; p < 2; ++p) {
        std::memcpy(kept->Data.PartRecord[p], undo->Data.PartRecord[p], sizeof(undo->Data.PartRecord[p]));
        std::memcpy(fresh->Data.PartRecord[p], undo->Data.PartRecord[p], sizeof(undo->Data.PartRecord[p]));
        std::memcpy(kept->Data.PartTargetRecord[p], undo->Data.PartTargetRecord[p], sizeof(undo->Data.PartTargetRecord[p]));
        std::memcpy(fresh->Data.PartTargetRecord[p], undo->Data.PartTargetRecord[p],
                    sizeof(undo->Data.PartTargetRecord[p]));
      }
      for (int v = 0; v < kVoices; ++v) kept->Data.VoicePart[v] = fresh->Data.VoicePart[v] = undo->Data.VoicePart[v];
      kept->LfoSeqTickStep = fresh->LfoSeqTickStep = undo->LfoSeqTickStep;
    }
    kept->ControlTick();
    fresh->ControlTick();
    for (int v = 0; v < kVoices; ++v) kept->Data.VoiceIdle[v] = fresh->Data.VoiceIdle[v] = 0;
    const std::string difference = FirstDifference(*kept, *fresh);
    ASSERT_EQ(difference, "") << GetParam().Name << ", after tick " << tick;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, TickCacheTest,
    ::testing::Values(
        EditCase{"nothing", [](CEngine&) {}},
        EditCase{"filter 1 cutoff up", [](CEngine& e) { SetPartWord(e, 0, VC::kFilter1Cutoff, 0.7f); }},
        EditCase{"filter 1 cutoff down", [](CEngine& e) { SetPartWord(e, 0, VC::kFilter1Cutoff, 0.1f); }},
        EditCase{"filter 1 resonance", [](CEngine& e) { SetPartWord(e, 1, VC::kFilter1Resonance, 0.9f); }},
        EditCase{"filter 1 shift", [](CEngine& e) { SetPartWord(e, 0, VC::kFilter1Shift, 0.05f); }},
        EditCase{"filter 2 cutoff", [](CEngine& e) { SetPartWord(e, 0, VC::kFilter2Cutoff, 0.5f); }},
        EditCase{"cutoff offset", [](CEngine& e) { SetPartWord(e, 0, PartId::kCutoffOffset, -0.125f); }},
        EditCase{"filter 1 two-pole to ladder", [](CEngine& e) { SetPartInt(e, 0, PartId::kFilter1Type, 6); }},
        EditCase{"filter 1 ladder to ladder", [](CEngine& e) { SetPartInt(e, 1, PartId::kFilter1Type, 6); }},
        EditCase{"filter 2 ladder to two-pole", [](CEngine& e) { SetPartInt(e, 0, PartId::kFilter2Type, 3); }},
        // Stage 1 at the shifted cutoff, stage 2 at the cutoff.
        EditCase{"filter 1 to band", [](CEngine& e) { SetPartInt(e, 0, PartId::kFilter1Type, 2); }},
        // The cutoff held at the top (its bits stay) while the shift glides
        // down: only the shifted cutoff moves.
        EditCase{"filter 1 band shift gliding alone", [](CEngine& e) {
                   SetPartInt(e, 0, PartId::kFilter1Type, 2);
                   SetPartWord(e, 0, VC::kFilter1Cutoff, 1.5f);
                   e.Data.PartTargetRecord[0][VC::kFilter1Shift] = -0.3f;
                 }},
        EditCase{"filter 2 ladder to highpass", [](CEngine& e) { SetPartInt(e, 0, PartId::kFilter2Type, 1); }},
        EditCase{"filter 2 to an unknown type", [](CEngine& e) { SetPartInt(e, 1, PartId::kFilter2Type, 9); }},
        // The two-pole types' routing words (written by the tick from the
        // type) written over between ticks: the next tick writes them again.
        EditCase{"filter routing words written over", [](CEngine& e) {
                   SetPartWord(e, 0, PartId::kFilter1MidCoef1, 0.5f);
                   SetPartInt(e, 0, PartId::kFilter1Stage2Input, 0);
                   SetPartWord(e, 1, PartId::kFilter2MidCoef2, -1.0f);
                   SetPartInt(e, 1, PartId::kFilter2Stage2Add, 4);
                 }},
        EditCase{"filter type stored as a float", [](CEngine& e) { SetPartWord(e, 0, PartId::kFilter1Type, 5.0f); }},
        EditCase{"formant band A frequency", [](CEngine& e) { SetPartWord(e, 0, VC::kFormantBands, 0.6f); }},
        EditCase{"formant band B width", [](CEngine& e) { SetPartWord(e, 0, VC::kFormantBands + 4, 0.02f); }},
        EditCase{"formant band C level", [](CEngine& e) { SetPartWord(e, 0, VC::kFormantBands + 8, 1.5f); }},
        EditCase{"formant to serial", [](CEngine& e) { SetPartInt(e, 0, PartId::kFormantStructure, 1); }},
        EditCase{"formant key amount", [](CEngine& e) { SetPartWord(e, 1, VC::kModAmountFirst + 4, 0.1f); }},
        EditCase{"voice moves to the other part", [](CEngine& e) { e.Data.VoicePart[1] = 1; }},
        // Oscillator increments follow their pitch.
        EditCase{"osc 1 pitch", [](CEngine& e) { SetPartWord(e, 0, PartId::kOsc1PitchA, 0.01f); }},
        EditCase{"osc 3 pitch", [](CEngine& e) { SetPartWord(e, 1, PartId::kOsc3PitchA, -0.25f); }},
        EditCase{"coarse tune", [](CEngine& e) { SetPartWord(e, 0, PartId::kCoarseTune, 0.5f); }},
        EditCase{"pitch bend", [](CEngine& e) { SetPartWord(e, 0, VC::kPitchBend, 0.2f); }},
        EditCase{"key pitch of a voice", [](CEngine& e) { e.Data.VoiceControlRecord[2][VC::kKeyPitch].f = 0.1f; }},
        EditCase{"spectrum pitch", [](CEngine& e) { SetPartWord(e, 1, PartId::kSpectrumPitchA, 0.125f); }},
        EditCase{"spectrum detune", [](CEngine& e) { SetPartWord(e, 1, VC::kSpectrumDetune, 0.9f); }},
        EditCase{"waveguide pitch", [](CEngine& e) { SetPartWord(e, 1, PartId::kWaveguidePitchA, -0.2f); }},
        EditCase{"osc 1 wave modulation (crackle duty)", [](CEngine& e) { SetPartWord(e, 0, VC::kOsc1WaveMod, -0.5f); }},
        // Released voices end when the envelopes that count have died away.
        EditCase{"voices released", [](CEngine& e) { ReleaseVoices(e, 0.0f); }},
        EditCase{"voices released, the amplifier on envelope 2", [](CEngine& e) {
                   ReleaseVoices(e, 0.0f);
                   for (int p = 0; p < 2; ++p) {
                     SetPartInt(e, p, PartId::kModSourceFirst + 9, VC::kEgOut + 2);
                     SetPartInt(e, p, PartId::kModMulDestFirst + 9, VC::kAmpVolume);
                   }
                 }},
        EditCase{"voices released, envelope 3 restarted by an LFO",
                 [](CEngine& e) {
                   ReleaseVoices(e, 0.0f);
                   SetPartInt(e, 1, PartId::kEgFirst + 2 * PartId::kEgStride + 6, 4);
                 }},
        EditCase{"voices released under the sustain pedal", [](CEngine& e) {
                   ReleaseVoices(e, 0.0f);
                   e.PartSustain[0] = 1;
                 }},
        // Decade factors follow their cell.
        EditCase{"amount of the slot on a level cell", [](CEngine& e) { SetPartWord(e, 0, VC::kModAmountFirst + 1, 0.3f); }},
        EditCase{"velocity of a voice", [](CEngine& e) { e.Data.VoiceControlRecord[0][VC::kVelocity].f = 0.25f; }},
        // One voice of part 0 in its release while the others sustain: the
        // part's voices no longer share the level cell's value.
        EditCase{"one voice of a part released", [](CEngine& e) {
                   EngineWord* w = e.Data.VoiceControlRecord[1];
                   w[VC::kKeyHeld].i = 0;
                   w[VC::kEgStage].i = 3;
                   w[VC::kEgTarget].f = 1e-11f;
                 }},
        // What a part's voices share in a tick: the slots and the LFOs.
        EditCase{"slot source", [](CEngine& e) { SetPartInt(e, 0, PartId::kModSourceFirst + 0, VC::kLfoScaled + 2); }},
        EditCase{"slot emptied", [](CEngine& e) { SetPartInt(e, 0, PartId::kModSourceFirst + 2, 0); }},
        EditCase{"slot added", [](CEngine& e) {
                   SetPartInt(e, 1, PartId::kModSourceFirst + 7, VC::kKeyPitch);
                   SetPartInt(e, 1, PartId::kModAddDestFirst + 7, VC::kOsc2Pitch);
                   SetPartWord(e, 1, VC::kModAmountFirst + 7, 0.5f);
                 }},
        EditCase{"slot additive destination", [](CEngine& e) { SetPartInt(e, 0, PartId::kModAddDestFirst + 0, VC::kFilter2Cutoff); }},
        EditCase{"slot multiplicative destination to another level cell",
                 [](CEngine& e) { SetPartInt(e, 0, PartId::kModMulDestFirst + 1, 208); }},
        EditCase{"slot offset", [](CEngine& e) { SetPartWord(e, 0, PartId::kModOffsetFirst + 1, 1.5f); }},
        EditCase{"slot to the LFO rate", [](CEngine& e) {
                   SetPartInt(e, 1, PartId::kModSourceFirst + 5, VC::kVelocity);
                   SetPartInt(e, 1, PartId::kModAddDestFirst + 5, VC::kLfoRate + 1);
                   SetPartWord(e, 1, VC::kModAmountFirst + 5, 0.2f);
                 }},
        EditCase{"LFO rate", [](CEngine& e) { SetPartWord(e, 0, PartId::kLfo1Rate + PartId::kLfoStride, 0.9f); }},
        EditCase{"LFO wave", [](CEngine& e) { SetPartInt(e, 1, PartId::kLfo1Wave + PartId::kLfoStride, 6); }},
        EditCase{"LFO sync", [](CEngine& e) { SetPartInt(e, 0, PartId::kLfo1Sync, 1); }},
        EditCase{"tempo of synced LFOs", [](CEngine& e) {
                   SetPartInt(e, 0, PartId::kLfo1Sync + 2 * PartId::kLfoStride, 4);
                   e.LfoSeqTickStep += 1000;
                 }}),
    [](const ::testing::TestParamInfo<EditCase>& info) {
      std::string name = info.param.Name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
