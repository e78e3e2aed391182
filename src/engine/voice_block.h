// What the render of one voice needs for one block: the routing selectors
// turned into word pointers, the table handles turned into table pointers and
// the part's switches, all read once at the start of the block.
//
// Selectors name module outputs (the parameter conversion maps every routing
// choice to one), so every module writes its output word per sample, while
// values that only the module itself reads (ramped gains, coefficients,
// filter states, counters) are loaded at the start of the block, advanced in
// registers and stored back at its end (voice_modules.h).
#pragma once

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "engine/dsp_constants.h"
#include "engine/engine_word.h"
#include "engine/part_record.h"
#include "engine/tables/segment_table.h"

class CTerrainFilter;

namespace VoiceRender {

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
  float* Sync1 = nullptr;  // the sync targets, written with a phase's bits
  float* Sync2 = nullptr;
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
  SegmentRun SaturationRun;  // its straight middle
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
  float SyncScratch = 0.0f;
};

}  // namespace VoiceRender
