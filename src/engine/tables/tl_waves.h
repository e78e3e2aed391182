// Band-limited oscillator wave tables and spectrum table sets of every part.
//
// A WaveTableSet holds 16 levels of one single-cycle wave, each a 512-entry
// segment table over a 25-bit phase (65536 phase units per entry); level L
// keeps N_L harmonics. A SpectrumTableSet holds 64 tables of 256 entries over
// a 24-bit phase, one per pitch band of the spectrum oscillator.
//
// Engine records name tables by handle (gTableRegistry). Every level of a
// wave set and every band of a spectrum set has its own handle, and the
// handles of one set are consecutive: the set's handle is that of level 0
// (band 0), and set handle + LevelMap[...] or + SpectrumTableOffsets[j] names
// the level or band the render reads.
//
// Each instance owns one CTLWaves (a member of its parameter interface) with
// the oscillator sets, the spectrum sets and the user shaper curves of its 16
// parts. The five stored waves, the sine and partial tables and the level map
// are process-wide, built once and never written again. Every build uses its
// own scratch, so builds of different instances, or a build reached from the
// audio side while the user interface builds, never share work buffers.
// The object is megabytes: create it on the heap.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/engine_defs.h"
#include "engine/tables/segment_table.h"
#include "engine/tables/tl_base.h"
#include "engine/tables/tl_user_shapes.h"
#include "platform/random.h"

constexpr int kWaveLevels = 16;
constexpr int kWaveSegments = 512;
constexpr int kSpectrumBands = 64;
constexpr int kSpectrumSegments = 256;
constexpr int kHarmonicCount = 256;
constexpr int kPartialCount = 128;
constexpr int kPartialTypes = 4;
constexpr int kLevelMapSize = 256;
constexpr int kWaveOscillators = 3;
constexpr int kFixedWaveSlots = 64;
constexpr int kStoredWaveCount = 5;

// Wave kinds: the value of an oscillator's wave parameter.
constexpr int kWaveSawtooth = 0;
constexpr int kWaveParabolic = 1;
constexpr int kWaveSquare = 2;
constexpr int kWaveTriangle = 3;
constexpr int kWaveSine = 4;
constexpr int kWaveFirstComputed = 5;
constexpr int kWaveLastComputed = 63;
constexpr int kWaveCustom = 64;

// Part parameter ids of the three oscillators' wave selectors.
constexpr int kOscWaveParameterIds[kWaveOscillators] = {155, 163, 172};
// Program float ids read by the spectrum builds.
constexpr int kSpectrumPartialLevelsA = 1840;
constexpr int kSpectrumPartialLevelsB = 1920;
constexpr int kSpectrumEnvelopeA = 768;
constexpr int kSpectrumEnvelopeB = 896;
constexpr int kSpectrumEnvelopePoints = 128;
constexpr int kSpectrumRasterMax = 32;
// The spectrum builds read program floats up to this id (exclusive).
constexpr int kSpectrumValueCount = 2000;
// The custom-wave and user-shape builds read this many floats.
constexpr int kCustomWaveValueCount = 80;

// Harmonics kept by each level.
constexpr int kLevelHarmonics[kWaveLevels] = {255, 192, 128, 96, 64, 48, 32, 24, 16, 12, 8, 6, 4, 3, 2, 1};

struct WaveTableSet {
  SegmentEntry Levels[kWaveLevels][kWaveSegments];
};

struct SpectrumTableSet {
  SegmentEntry Tables[kSpectrumBands][kSpectrumSegments];
};

// A part's two spectrum sets interleaved for the lane loop, which reads a
// layer's four tables at one entry: entry e of band b holds the pairs of
// set A band b, set A band b + 1, set B band b and set B band b + 1 side by
// side (32 bytes; the top band is its own upper band, as the layers take it).
struct SpectrumQuadSet {
  static constexpr int kALow = 0, kAHigh = 1, kBLow = 2, kBHigh = 3;
  SegmentEntry Bands[kSpectrumBands][kSpectrumSegments][4];
};

class CTLWaves : public CTLBase {
 public:
  CTLWaves();
  ~CTLWaves() override;

  // Every instance comes from this operator new, in zeroed memory: a fresh
  // allocation of this size is fresh pages of the system, already zero, which
  // calloc hands out without writing them. Init relies on it and does not
  // clear the 15 MB of set storage, which then costs no page until a set is built.
  static void* operator new(std::size_t size);
  static void operator delete(void* object) noexcept;

  // Points the fixed sets and registers this instance's sets (their storage is
  // zero from operator new). The constructor calls it; later calls change nothing.
  void Init();

  // The set to store in the part record for a wave parameter: kinds 0-4 the
  // stored sets (a negative kind counts as 0); other kinds the oscillator's own
  // set for ids 155, 163 and 172; the default set (sawtooth) for any other id
  // or part. Returns the set's handle (that of its level 0).
  uint32_t GetTableSet(int part, int waveParameterId, int kind) const;

  // Builds kinds 5-63 into the oscillator's set; other kinds, parts or ids
  // change nothing.
  void BuildWave(int part, int kind, int waveParameterId);

  // values = the oscillator's 80 custom-wave floats (program ids 1600, 1680 or
  // 1760 onwards); builds the custom wave into the oscillator's set and draws
  // new random phase offsets (from the generator in use) for the kinds built
  // after it.
  void BuildCustomWave(const float* values, int part, int waveParameterId);

  // The generator the phase offsets are drawn from: the instance's (its
  // parameter interface attaches its engine's). Until one is attached, and
  // after null, a table set on its own draws from a generator of its own.
  void UseRandom(CRandom* random) { Random = random != nullptr ? random : &OwnRandom; }

  // values = the part's program floats (at least kSpectrumValueCount); the
  // bands are laid out for the instance's sample rate (SetSampleRate); the settings are the part's engine values of ids 328, 330 (A) or 342 (B), 329,
  // 326 and 332, as integers.
  void BuildSpectrumA(const float* values, int part, int partial, int partialType, int raster, int fix,
                      int randomPhase);
  void BuildSpectrumB(const float* values, int part, int partial, int partialType, int raster, int fix,
                      int randomPhase);

  // The interleaved band (SpectrumQuadSet) of a layer whose four table
  // handles (A-high, A-low, B-high, B-low) name bands b + 1 (b at the top),
  // b of one part's set A of this instance and the same bands of its set B,
  // as the layers choose them: the first entry of that part's band b; null
  // for any other handles. This instance's handles name its own sets for as
  // long as it lives, so the band holds what those tables hold. The render
  // asks it per block and layer; every spectrum build keeps the copy.
  const SegmentEntry* SpectrumQuadBand(uint32_t aHigh, uint32_t aLow, uint32_t bHigh, uint32_t bLow) const {
    constexpr uint32_t kSetB = kEngineParts * kSpectrumBands;  // handles from set A to set B of a part
    const uint32_t at = aLow - FirstSpectrumHandle;              // part x 64 + band
    if (FirstSpectrumHandle == 0 || at >= kSetB) return nullptr;
    const uint32_t up = at % kSpectrumBands + 1 < kSpectrumBands ? 1 : 0;
    if (aHigh != aLow + up || bLow != aLow + kSetB || bHigh != bLow + up) return nullptr;
    return SpectrumQuads[at / kSpectrumBands].Bands[at % kSpectrumBands][0];
  }

  // Handle of the default wave set (FixedWaves[0], the sawtooth).
  uint32_t GetDefaultTableHandle() const;
  // Handle of a part's spectrum set A (which 0) or B (which 1); 0 for others.
  uint32_t GetSpectrumSetHandle(int part, int which) const;

  // The handle offset of the level for a phase increment: LevelMap indexed by
  // increment >> 16, clamped to the last entry (the highest level, a sine), so
  // the top pitches never wrap round to the richest level.
  static uint32_t LevelForIncrement(uint32_t increment) {
    const uint32_t index = increment >> 16;
    return LevelMap[index < kLevelMapSize ? index : kLevelMapSize - 1];
  }

  // Level (handle offset) by increment >> 16: 0 -> 0, 1 -> 2, 2-3 -> 4, 4 -> 5,
  // 5-7 -> 6, 8-9 -> 7, 10-15 -> 8, 16-20 -> 9, 21-31 -> 10, 32-41 -> 11,
  // 42-63 -> 12, 64-84 -> 13, 85-127 -> 14, 128-255 -> 15. Level 1 is never chosen.
  static const std::array<uint32_t, kLevelMapSize> LevelMap;
  // Handle offset of band j in a spectrum set (j).
  static const std::array<uint32_t, kSpectrumBands> SpectrumTableOffsets;

  // The process-wide sine and partial tables. The builds add one harmonic at a
  // time across the whole cycle, so no transposed copy of the sines is kept.
  // sin(pi n h / 256), h = 1..256, n = 0..511.
  static float HarmonicSine(int h, int n);
  // Partial p (1..128) of type 0 additive, 1 walsh, 2 wavelet, 3 operator at sample s (0..255).
  static float PartialWave(int type, int p, int s);

  // Interpolated drawn spectrum at frequency f: point 0 at 100 Hz, 128 points
  // up to about 15 kHz, the end values held beyond.
  static float SpectrumEnvelopeAt(const float* envelope, double f);

  const WaveTableSet* FixedWaves[kFixedWaveSlots] = {};
  const SpectrumTableSet* SpectrumSetsA[kEngineParts] = {};
  const SpectrumTableSet* SpectrumSetsB[kEngineParts] = {};
  const WaveTableSet* OscWaveSets[kWaveOscillators][kEngineParts] = {};

  // Settings of the last spectrum build. Builds of different parts may run
  // on different threads at once (a program prepared off the audio thread
  // while a controller rebuilds another part's wave): the words shared by
  // all parts are atomics.
  std::atomic<int32_t> SpectrumPartial{0};  // stored, not read by the builds
  std::atomic<int32_t> SpectrumPartialType{0};
  std::atomic<int32_t> SpectrumRaster{0};
  std::atomic<int32_t> SpectrumFix{0};  // stored, not read by the builds
  std::atomic<int32_t> SpectrumRandomPhase{0};

  // Read offset (in samples of a 512-sample cycle) of harmonic h for the kinds
  // that use phase offsets; all 0 until the first custom-wave build of this
  // instance, redrawn by every custom-wave build.
  std::atomic<int32_t> HarmonicPhaseOffsets[kHarmonicCount] = {};

  // The user shaper curves of this instance's parts.
  CTLUserShapes UserShapes;

  // The sample rate the spectrum bands are laid out for (the owning
  // instance's); the next spectrum build uses it.
  void SetSampleRate(uint32_t rate) {
    if (rate > 0) SampleRate = rate;
  }

 private:
  uint32_t SampleRate = kDefaultSampleRate;
  int OscillatorOf(int waveParameterId) const;
  void BuildSpectrum(int which, const float* values, int part, int partial, int partialType, int raster, int fix,
                     int randomPhase);
  // Copies set `which` of a part into its interleaved set.
  void InterleaveSpectrum(int which, int part);

  WaveTableSet OscStorage[kWaveOscillators][kEngineParts];
  SpectrumTableSet SpectrumStorage[2][kEngineParts];
  SpectrumQuadSet SpectrumQuads[kEngineParts];
  uint32_t FirstOscHandle = 0;
  uint32_t FirstSpectrumHandle = 0;
  bool Initialized = false;
  CRandom OwnRandom;
  CRandom* Random = &OwnRandom;
};
