// What the render of one voice needs for one block: its records, the routing
// selectors turned into word pointers, the table handles turned into table
// pointers and the part's switches, all read once at the start of the block.
// Shared by the voice sources and the voice processing (render.cpp only).
#pragma once

#include <xmmintrin.h>

#include <cstdint>

#include "engine/engine_word.h"
#include "engine/part_record.h"

class CTerrainFilter;

namespace VoiceRender {

constexpr uint32_t kPhaseMask25 = (1u << 25) - 1;  // oscillator phases
constexpr uint32_t kPhaseMask24 = (1u << 24) - 1;  // spectrum layer phases
constexpr float kAntiDenormal = 1e-13f;

// Round to nearest (the render runs with round-to-nearest). NaN and values
// beyond the int32 range give INT32_MIN: the conversion is defined for every
// input.
inline int32_t RoundFast(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }

// A segment table is read as pairs of floats (slope, intercept).
inline float SegmentAt(const float* table, uint32_t entry, float x) {
  return x * table[2 * entry] + table[2 * entry + 1];
}

// Oscillator level table (512 segments over a 25-bit phase) or spectrum table
// (256 segments over a 24-bit phase): entry phase >> 16, x the phase itself.
inline float ReadPhase(const float* table, uint32_t phase) {
  return SegmentAt(table, phase >> 16, static_cast<float>(static_cast<int32_t>(phase)));
}

// Entry of a 4096-segment shape table over -2048..2048 for x (2048 = full
// scale): round(x) + 2048, clamped to 0..4095.
inline uint32_t ShapeIndex(float x) {
  float c = x < -4096.0f ? -4096.0f : (x > 4096.0f ? 4096.0f : x);
  int32_t i = RoundFast(c) + 2048;  // NaN gives INT32_MIN + 2048 -> entry 0
  return static_cast<uint32_t>(i < 0 ? 0 : (i > 4095 ? 4095 : i));
}

inline float LookupShape(const float* table, float x) { return SegmentAt(table, ShapeIndex(x), x); }

// Word positions and routing of one of the two multimode filters.
struct FilterRoute {
  int Drive, Feedback, Coef, Level, State, Out;
  int Type;
  float N1, N2;
  const float* In;
  const float* Stage2In;
  const float* Stage2Add;
  float Peak;  // largest squared input of this block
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

  // Spectrum oscillator: per layer A-high, A-low, B-high, B-low.
  const float* LayerTables[6][4] = {};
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

  FilterRoute Filter1{};
  FilterRoute Filter2{};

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
  float AmpPeak = 0.0f;
  // 0 while every amplifier input of the block was finite.
  float Guard = 0.0f;

  // The voice's own contribution to the block, added to the part mix once the
  // block is known to be finite; PartMix points at the part's running sums.
  float Out[64] = {};
  const float* PartMix = nullptr;

  // Where a malformed selector points instead of outside the record: reads
  // see 0, writes (amplifier input, sync targets) land here.
  float Scratch = 0.0f;
  uint32_t SyncScratch = 0;
};

}  // namespace VoiceRender
