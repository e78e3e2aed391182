// What the voices of one part share in one control tick, read once from the
// part record instead of once per voice: the modulation slots that route
// somewhere, the decade pairs they can move, and each LFO's wave, sync and (when no slot modulates its rate)
// its phase increment. The voices' steps of a tick never write these part
// words, so the values hold for every voice of the part in that tick.
#pragma once

#include <cstdint>

#include "engine/control_curves.h"
#include "engine/engine_word.h"
#include "engine/part_record.h"
#include "engine/tables/tl_parameter.h"
#include "engine/tick_cache.h"
#include "platform/numeric.h"

// An LFO's phase increment per tick for its rate word: tempo-synced (sync 1
// or 4) from the sequencer step, else from the rate curve (at most 2^23).
inline int32_t LfoIncrement(int sync, float rate, int32_t lfoSeqTickStep) {
  if (sync == 1 || sync == 4) return RoundToInt(static_cast<double>(rate) * lfoSeqTickStep);
  return RoundCurveIndex(Curve4096(gParameterCurves.RateCurve, rate));
}

// The timing parameters of one multi-segment envelope timing group (MEG 1's,
// or MEG 2-4's own).
struct MegTiming {
  int Count;       // point count N, 3..64
  int LoopStart;   // A, 0..N-1
  int LoopEnd;     // B, 0..N-1
  bool Sync;
  const EngineWord* Times;
};

struct alignas(64) PartTick {  // whole cache lines: parts tick on different threads
  // What a slot writes: one of its targets (the other is the sink) or both.
  enum SlotOp { kSlotAdd, kSlotMul, kSlotBoth };
  struct Slot {
    int Source;    // control word read
    int Index;     // slot number: its amount word
    float Offset;
    int Add, Mul;  // control words written (the sink: none)
    int Amount;    // the amount word, kModAmountFirst + Index
    SlotOp Op;
  };
  const EngineWord* Part = nullptr;
  int SlotCount = 0;
  Slot Slots[PartId::kModSlots];

  // The decade pairs (level words scaled by a multiplicative cell) whose
  // cell some slot writes: the other cells stay at 1 and scale nothing.
  int DecadeCount = 0;
  int Decades[18];
  // Each pair's decade factor for the cell value the part's voices last
  // computed it for (tick_cache.h): voices in the same stage of their
  // envelopes share it. Kept across ticks; it depends on the cell alone.
  mutable KeptValue<float> SharedDecades[18];

  int LfoWave[4];
  int LfoSync[4];
  bool LfoRateModulated[4];
  int32_t LfoIncrement[4];  // for an unmodulated rate

  // Settings read afresh every tick (ReadSettings): the module mask, the
  // ramp factor as stored and its log2 step count, each envelope's LFO
  // trigger (3-6, else none) and punch switch, and the multi-segment timing
  // groups that run (MEG 1's, and MEG 2-4 on their own timing).
  uint32_t Mask = 0;
  float RampStepFactor = 0.0f;
  int RampShift = 5;         // log2 of the samples rendered per block
  float RampFactor = 0.0f;   // the stored factor if it is one, else 1 / 2^RampShift
  int EgTrigger[4];
  int EgPunch[4];
  bool MegGroupRuns[4];
  MegTiming MegTimings[4];
  // Read's (placed here to keep the size): each LFO's wave table (null for
  // the other waves, or a table not built).
  const SegmentEntry* LfoTable[4];
  // Bit k: oscillator k runs and plays samples (its layer mix follows its
  // source); bit k: LFO k has the random wave (its slope bounces at the edges).
  unsigned SampleLayerOscs = 0;
  unsigned RandomLfos = 0;
  // Read's: true when all four LFOs read their table at the part's rate
  // (every voice takes the part's increments and four lookups). Bit k: some
  // envelope restarts when LFO k wraps.
  bool LfoTablesAtPartRates = false;
  uint8_t TriggeringLfos = 0;
  // The voice of the part that last read its LFO outputs from the tables in
  // this tick (-1: none yet; ReadSettings clears it). Every voice of the part
  // reads the same tables in a tick, so a voice whose four phases are that
  // voice's takes its outputs from there.
  mutable int16_t LastTableLfoVoice = -1;

  // Which envelopes decide whether a released voice has ended (bit k:
  // envelope k counts), and whether none can end (an LFO restarts one).
  // Read on first use in a tick: only released voices ask.
  struct EndingEnvelopes {
    bool Never;
    unsigned Counted;
  };
  const EndingEnvelopes& Ending() const;

  // Reads the part; `lfoSeqTickStep` is the engine's tempo-synced LFO step.
  void Read(const EngineWord* part, int32_t lfoSeqTickStep);
  void ReadSettings(const EngineWord* part);
  // The same values as Read gives, read afresh only when a word Read depends
  // on changed since the last call (always with `keep` false).
  void Update(const EngineWord* part, int32_t lfoSeqTickStep, bool keep);
  // True when both hold the same values.
  bool SameValues(const PartTick& other) const;

 private:
  mutable bool EndingRead = false;
  mutable EndingEnvelopes EndingValue{};
  // The words the last Read read: the slots' sources, destinations and
  // offsets (one run of ids), each LFO's wave, sync and rate, the LFO step.
  static constexpr int kSlotWords = 4 * PartId::kModSlots;
  bool Kept = false;
  EngineWord KeptSlotWords[kSlotWords];
  EngineWord KeptLfoWords[12];
  int32_t KeptLfoSeqTickStep = 0;
  void ReadLfoWords(const EngineWord* part, EngineWord* words) const;
};
