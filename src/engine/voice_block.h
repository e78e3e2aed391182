// What the render of one voice needs for one block: the routing selectors
// turned into word pointers, the table handles turned into table pointers and
// the part's switches, all read once at the start of the block; and the
// helpers by which the modules keep their own state in locals for the block.
//
// Selectors name module outputs (the parameter conversion maps every routing
// choice to one), so every module writes its output word per sample, while
// values that only the module itself reads (ramped gains, coefficients,
// filter states, counters) are loaded at the start of the block, advanced in
// registers and stored back at its end.
#pragma once

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "engine/dsp_constants.h"
#include "engine/engine_word.h"
#include "engine/part_record.h"

class CTerrainFilter;

#define KIVO_VOICE_INLINE [[gnu::always_inline]] inline

namespace VoiceRender {

constexpr uint32_t kPhaseMask25 = (1u << 25) - 1;  // oscillator phases
constexpr uint32_t kPhaseMask24 = (1u << 24) - 1;  // spectrum layer phases

// Round to nearest (the render runs with round-to-nearest). NaN and values
// beyond the int32 range give INT32_MIN: the conversion is defined for every
// input.
KIVO_VOICE_INLINE int32_t RoundFast(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }

// A segment table is read as pairs of floats (slope, intercept).
KIVO_VOICE_INLINE float SegmentAt(const float* table, uint32_t entry, float x) {
  // One 64-bit address for both words of the pair.
  const float* pair = table + 2 * static_cast<size_t>(entry);
  return x * pair[0] + pair[1];
}

// Oscillator level table (512 segments over a 25-bit phase) or spectrum table
// (256 segments over a 24-bit phase): entry phase >> 16, x the phase itself.
KIVO_VOICE_INLINE float ReadPhase(const float* table, uint32_t phase) {
  return SegmentAt(table, phase >> 16, static_cast<float>(static_cast<int32_t>(phase)));
}

// Entry of a 4096-segment shape table over -2048..2048 for x (2048 = full
// scale): round(x) + 2048, clamped to 0..4095. The 64-bit conversion keeps
// every finite input the filters can produce in range (NaN and infinities give
// INT64_MIN, entry 0); it sits on the filters' feedback path, so it avoids a
// float clamp before the conversion.
KIVO_VOICE_INLINE uint32_t ShapeIndex(float x) {
  int64_t i = _mm_cvtss_si64(_mm_set_ss(x)) + 2048;
  return static_cast<uint32_t>(i < 0 ? 0 : (i > 4095 ? 4095 : i));
}

KIVO_VOICE_INLINE float LookupShape(const float* table, float x) { return SegmentAt(table, ShapeIndex(x), x); }

// A record value followed by its per-sample step.
struct Ramp {
  float Value = 0.0f;
  float Step = 0.0f;
  void Load(const EngineWord* s, int word) {
    Value = s[word].f;
    Step = s[word + 1].f;
  }
  void Store(EngineWord* s, int word) const { s[word].f = Value; }
  KIVO_VOICE_INLINE float Next() { return Value += Step; }
};

// An integer record value (phase increment, pulse offset) and its step; the
// sum wraps at 32 bits.
struct IntRamp {
  uint32_t Value = 0;
  uint32_t Step = 0;
  void Load(const EngineWord* s, int word) {
    Value = s[word].u;
    Step = s[word + 1].u;
  }
  void Store(EngineWord* s, int word) const { s[word].u = Value; }
  KIVO_VOICE_INLINE uint32_t Next() { return Value += Step; }
};

struct VoiceBlock {
  EngineWord* S = nullptr;     // the voice's VoiceSignalRecord
  EngineWord* Part = nullptr;  // its part's PartRecord
  uint32_t Mask = 0;           // ModuleMask
  int Shift = 0;               // decimation shift 0..2
  int Step = 1;                // 1 << Shift

  // Oscillators.
  const float* OscTable[3] = {};
  bool OscSampleMode[3] = {};
  bool OscHighQuality[3] = {};
  bool Unison = false;
  bool Osc1Pulse = false;
  bool Osc2Pulse = false;
  uint32_t* Sync1 = nullptr;
  uint32_t* Sync2 = nullptr;
  const float* Osc2Fm = nullptr;  // null = no FM
  const float* Osc3Fm = nullptr;

  // Spectrum oscillator: per table kind (A-high, A-low, B-high, B-low) one
  // table per layer; lanes 6 and 7 stand for the idle SIMD lanes and read a
  // silent table. Set only while the spectrum oscillator runs.
  static constexpr int kSpectrumLanes = 8;
  const float* LayerTablesByKind[4][kSpectrumLanes];
  bool SpectrumSilent = true;

  // Selected inputs.
  const float* TerrainIn = nullptr;
  const float* RingA = nullptr;
  const float* RingB = nullptr;
  const float* VcaIn = nullptr;
  const float* VcaMod = nullptr;
  const float* MixerIn[5] = {};
  const float* WaveguideInA = nullptr;
  const float* WaveguideInB = nullptr;
  const float* ShaperIn = nullptr;
  const float* FormantIn = nullptr;
  float* AmpInA = nullptr;  // written back with its DC-free value
  const float* AmpInB = nullptr;
  const float* DirectLeft = nullptr;
  const float* DirectRight = nullptr;
  bool Direct = false;  // a direct output selector is connected (not "(open)")
  const float* FilterIn[2] = {};
  const float* FilterStage2In[2] = {};
  const float* FilterStage2Add[2] = {};
  // Slot 0 (the dither word, "a value near 0") as the added signal adds
  // nothing audible and is left out of the filter's feedback path.
  bool FilterStage2AddOn[2] = {};
  int FilterType[2] = {};
  float FilterN1[2] = {};
  float FilterN2[2] = {};

  const float* ShaperCurve = nullptr;
  const float* Saturation = nullptr;
  const float* SoftClip = nullptr;
  float* WaveguideLine = nullptr;
  CTerrainFilter* Terrain = nullptr;
  uint32_t* NoiseSeed = nullptr;
  float* Pink[6] = {};
  bool SerialFormant = false;
  uint32_t BitMask = 0;
  float DcKeep = 0.9995f;
  float DcInput = 0.0005f;
  const float* PartMix = nullptr;  // the part's running sums
  // Some selector reads a ramp word, so the ramps are written every sample
  // (otherwise they are advanced at the end of the block).
  bool RampsRead = true;

  // Where a malformed selector points instead of outside the record: reads
  // see 0, writes (amplifier input, sync targets) land here.
  float Scratch = 0.0f;
  uint32_t SyncScratch = 0;
};

}  // namespace VoiceRender
