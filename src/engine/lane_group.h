// A group of voices of one part rendered side by side in SIMD lanes for one
// block: what the block render hands the lane loop (records, tables, the
// part's routing as word numbers, the switches every voice of the group
// shares) and what the loop hands back per lane (rendered frames, levels and
// dither for the silence measure, peaks, the finiteness guard).
//
// The group's voices run the same modules with the same routing: a voice
// whose switches differ, or a part whose voices play sample oscillators,
// renders alone in the one-voice loop (see CEngine::RenderPart).
#pragma once

#include <cstdint>

#include "engine/engine_defs.h"
#include "engine/engine_word.h"
#include "engine/tables/segment_table.h"

class CTerrainFilter;

namespace VoiceLanes {

constexpr int kMaxLanes = 8;

// The switches and routing every voice of the group shares (the loop keeps a
// copy of its own, which nothing else can write).
struct LaneConfig {
  int Shift = 0;  // decimation shift 0..2

  // Running modules and their part-wide switches.
  bool Osc1On = false, Osc2On = false, Osc3On = false, RingOn = false, PinkOn = false, MixerOn = false,
       MixerAux = false, WaveguideOn = false, Filter1On = false, Filter2On = false, FormantOn = false;
  bool SerialFormant = false;
  bool SpectrumOn = false;
  bool TerrainOn = false, CrackleOn = false, ShaperOn = false;
  bool Unison = false;
  // A selector reads the ramp words: they advance every sample in the bank.
  bool RampsRead = false;
  const float* ShaperCurve = nullptr;
  bool Osc1Pulse = false, Osc2Pulse = false;
  bool Overdrive = false, Direct = false;
  uint32_t BitMask = 0;
  int FilterType[2] = {};
  float FilterN1[2] = {}, FilterN2[2] = {};
  bool FilterStage2AddOn[2] = {};
  float DcKeep = 0.0f, DcInput = 0.0f;
  const float* Saturation = nullptr;
  SegmentRun SaturationRun;  // its straight middle
  const float* SoftClip = nullptr;

  // Switches that come from the voices' own words, equal for every voice of
  // the group.
  bool MixerUsed[5] = {};
  bool MixerPlain = false;
  bool FeedbackOn[2] = {};
  bool Crossfading = false;
  uint32_t SpectrumMask = 1;  // the spectrum layers that sound (layer 1 always)

  // The routing, as word numbers of the voice record (0 = the dither word;
  // Osc2Fm/Osc3Fm < 0 = no phase modulation).
  int Osc2Fm = -1, Osc3Fm = -1, Sync1 = 0, Sync2 = 0;
  int RingA = 0, RingB = 0, VcaIn = 0, VcaMod = 0;
  int MixerIn[5] = {};
  int WaveguideInA = 0, WaveguideInB = 0, FormantIn = 0, ShaperIn = 0, TerrainIn = 0;
  int FilterIn[2] = {}, FilterStage2In[2] = {}, FilterStage2Add[2] = {};
  int AmpInA = 0, AmpInB = 0, DirectLeft = 0, DirectRight = 0;
  // The plain chain: Osc1 -> mixer -> Filter 1 -> amplifier and no other
  // module that makes or shapes sound (see CEngine::LaneKey).
  bool PlainChain = false;
};

struct LaneGroup : LaneConfig {
  int Lanes = 0;  // the lane width: 4 or 8 (unused lanes run copies)
  // The compiled loop variant chosen for the switches and routing above,
  // kept while they stand (-1: choose again; whoever changes them sets it).
  int Variant = -1;

  // Per lane.
  EngineWord* S[kMaxLanes] = {};
  const float* OscTable[3][kMaxLanes] = {};
  uint32_t* NoiseSeed[kMaxLanes] = {};
  float* Pink[6][kMaxLanes] = {};
  float* WaveguideLine[kMaxLanes] = {};
  CTerrainFilter* Terrain[kMaxLanes] = {};
  // Spectrum layer tables by kind (A-high, A-low, B-high, B-low) and layer.
  const float* SpectrumTable[4][6][kMaxLanes] = {};
  // Per layer, the interleaved band that holds those four tables
  // (CTLWaves::SpectrumQuadBand), or null.
  const float* SpectrumQuad[6][kMaxLanes] = {};

  // Words the loop reads or writes per sample, held in lanes for the block:
  // all are loaded at its start, the written ones stored back at its end.
  // (More than the loop's distinct words can ever be.)
  static constexpr int kMaxWords = 96;
  int Words[kMaxWords] = {};
  int WordCount = 0;
  int Written[kMaxWords] = {};
  int WrittenCount = 0;

  // Results, per lane and rendered sample j (frame (j << Shift) + step - 1),
  // turned from Rows where a voice is finished on its own (see
  // CEngine::RenderPart).
  float Left[kMaxLanes][kFramesPerBlock];
  float Right[kMaxLanes][kFramesPerBlock];
  float Level[kMaxLanes][kFramesPerBlock];
  float Dither[kMaxLanes][kFramesPerBlock];
  // The loop's rows, per rendered sample and lane, before they are turned.
  float Rows[4][kFramesPerBlock][kMaxLanes];
  float Filter1Peak[kMaxLanes];
  float Filter2Peak[kMaxLanes];
  // 0 while the lane's output stayed finite (see the one-voice loop's guard).
  float Guard[kMaxLanes];
  uint32_t NonFinite[kMaxLanes];
};

// What one part's render keeps for its lane groups (one per part, so that
// parts render on different threads).
struct alignas(64) LaneScratch {  // whole cache lines: each part's is used on its own thread
  LaneGroup Group;
  // What Group's part-wide fields were made from, kept from block to block
  // so that a part whose settings did not move skips remaking them: the
  // part words they read (CEngine::LanePartWords), the engine's DC filter
  // coefficients and the shaper curve the handle named.
  static constexpr int kPartWords = 46;
  bool PartValid = false;  // false: make the group again
  bool PartLanes = false;  // whether the part can render in lanes at all
  // The run of consecutive part words from kPartBlockFirst that holds most
  // of them (kept whole; only the words read are compared), then the rest.
  static constexpr int kPartBlockWords = 32;
  alignas(16) uint32_t PartBlock[kPartBlockWords] = {};
  uint32_t PartWords[kPartWords] = {};
  float DcKeep = 0.0f, DcInput = 0.0f;
  const float* ShaperCurve = nullptr;
  // The voice switches last applied to Group (0: none since it was made).
  uint32_t SwitchKey = 0;
  // The voice whose record and states Group's lane k points at (-1: none).
  int LaneVoice[kMaxLanes] = {-1, -1, -1, -1, -1, -1, -1, -1};
  uint32_t Keys[kEngineVoices];
  int Voices[kEngineVoices];
  // The three oscillator tables of Voices[i], decoded with its key.
  const float* Tables[kEngineVoices][3];
};

// The lane loops: 4 lanes (SSE2, every x86-64) and 8 lanes (AVX2).
void RunLanes4(LaneGroup& group);
void RunLanes8(LaneGroup& group);
// Whether this processor runs the 8-lane loop.
bool HasLanes8();
// The 8-lane loop is built twice: for AVX2, and for AVX-512VL, where the same
// 8-lane operations have 32 registers instead of 16. RunLanes8 runs the
// second where the processor has it and UseLanes8Registers32 (true until
// told otherwise, for the whole process) allows it; the two give the same
// bits. Tests turn it off to reach the AVX2 build on such processors.
bool RunsLanes8Registers32();
void UseLanes8Registers32(bool use);
void RunLanes8Registers32(LaneGroup& group);
// The silence measure of lane k's voice over a block rendered at every frame
// (decimation shift 0), eight frames at a time with AVX2: the energy of its
// last frame and the largest energy, read against the part mix as the voices
// before it left it; with `add`, the voice's frames are then added into the
// mix. The same operations per frame as CEngine::FinishLaneVoice.
void FinishLane8(const LaneGroup& group, int k, float* mix, bool add, float& energy, float& peak);
// The same for lanes 0..count-1 of a block rendered at every frame whose
// voices follow one another in the part's voice order, read from the loop's
// rows: lane k measures against the mix as lanes 0..k-1 left it, and with
// add[k] adds its frames. 8: AVX2, a group of 8 lanes; 4: a group of 4 lanes.
void FinishRows8(const LaneGroup& group, int count, float* mix, const bool* add, float* energy, float* peak);
void FinishRows4(const LaneGroup& group, int count, float* mix, const bool* add, float* energy, float* peak);
// FinishRows8 with AVX-512 (two rows per register), the same bits: run by
// FinishRows8 wherever RunsLanes8Registers32 says it may.
void FinishRows8Wide(const LaneGroup& group, int count, float* mix, const bool* add, float* energy, float* peak);

}  // namespace VoiceLanes
