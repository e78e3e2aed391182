// The synthesis engine of one instrument instance: every record of the 16
// parts and 128 voices, every audio buffer of the voice, part and master
// chains, and the sampler objects. The instrument calls ControlTick and
// RenderBlock once per 32-frame block. Nothing is allocated after construction
// except by the sampler. The object is several megabytes: create it on the heap.
#pragma once

#include <cstdint>

#include "engine/engine_data.h"
#include "engine/lane_group.h"
#include "engine/render_pool.h"
#include "engine/tables/tl_parameter.h"
#include "platform/random.h"
#include "engine/part_tick.h"
#include "engine/tick_cache.h"
#include "engine/sampler/audio_pass_gate.h"
#include "engine/sampler/fast_resample.h"
#include "engine/sampler/multi_sample.h"
#include "engine/sampler/resample.h"

class CTLWaves;
class CTerrainFilter;
struct PartTick;
namespace VoiceRender {
struct VoiceBlock;
}

// Meter display value 0..1 of a linear level: 0 at -60 dB and below, rising
// with the square of the dB value to 1 at 0 dB.
float LevelToMeter(float level);

constexpr int kReverbLines = 7;
constexpr int kReverbLineLength = 16384;
constexpr int kChorusLines = 16;
constexpr int kChorusLineLength = 4096;
constexpr int kPartModLines = 4;
constexpr int kPartModLineLength = 4096;
constexpr int kPartDelayLines = 2;
constexpr int kPartDelayLineLength = 32768;
constexpr int kWaveguideLines = 3;
constexpr int kMultiSamples = kEngineParts * 3;
constexpr int kVoiceResamplers = kEngineVoices * 3;

// Where a voice's free-running phases start: spread over the cycle, another
// point for every voice and every oscillator, as a voice that had already
// played would have left them. Phases that began in step on every voice made
// a part's first notes louder than its later ones (detuned oscillators at the
// top of their beat, every LFO at the start of its cycle). The same values
// every run. Slots: oscillators 1-3, spectrum layers 1-6, Osc1's six unison
// copies, LFOs 1-4 (kStartPhase* below); the result covers 32 bits, a caller
// keeps the top bits its phase uses.
constexpr int kStartPhaseOsc = 0;
constexpr int kStartPhaseLayer = 3;
constexpr int kStartPhaseUnison = 9;
constexpr int kStartPhaseLfo = 15;
constexpr uint32_t VoiceStartPhase(int voice, int slot) {
  uint32_t x = static_cast<uint32_t>(voice) * 32u + static_cast<uint32_t>(slot) + 0x9E3779B9u;
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}
// The start phase of a 25-bit oscillator phase (2^25 = one cycle) and of a
// 24-bit one (spectrum layers, LFOs).
constexpr int32_t VoiceStartPhase25(int voice, int slot) { return static_cast<int32_t>(VoiceStartPhase(voice, slot) >> 7); }
constexpr int32_t VoiceStartPhase24(int voice, int slot) { return static_cast<int32_t>(VoiceStartPhase(voice, slot) >> 8); }

class CEngine {
 public:
  CEngine();
  virtual ~CEngine();
  CEngine(const CEngine&) = delete;
  CEngine& operator=(const CEngine&) = delete;

  // Start-up state of the records, noise seeds and waveguide lines.
  void Initialize();
  // Fills empty oscillator and spectrum table words of active parts with the
  // defaults of `waves`; called at the start of every render call.
  void ApplyDefaultWaves(const CTLWaves& waves);
  // Resets one part (0-15) or, for any other number, every part.
  void ResetPart(int part);
  // The two halves of ResetPart for one part (0-15): its voices (key up,
  // silent, free) and its effect lines and mix (the effect state and the
  // smoothed values are the caller's).
  void ResetPartVoices(int part);
  void ClearPartLines(int part);
  // Divides the voices among the parts by the part mixer's voice counts
  // (PartMixerRecord word 10): in part order, each part gets what it asks
  // for while voices are left, and parts past the 128th voice get fewer or
  // none but stay active. A part keeps the voices that sound, with their
  // whole state: those of a part whose count does not change are not touched.
  // A part that gets fewer voices than it has sounding ends its oldest notes
  // with a short fade (the voices retire, see CEngineData::VoiceRetiring);
  // their slots are given out once they are silent. Every other voice is
  // reset and given out: as far as it can, each part's voices are the
  // contiguous block of the division in part order, and exactly that block
  // when nothing sounds.
  void DivideVoices();
  // Ticks a retiring voice takes to fade out.
  static constexpr int kRetireTicks = 16;
  // All sound of one part (0-15) stops at once: every voice the part owns
  // ends (free, its filter, waveguide and DC states cleared), and the part's
  // mix and the lines and states of its distortion, delay and modulation
  // effect are cleared. Its parameters, smoothed values and effect settings
  // stay as they are: the part is silent until its next note. Audio side
  // between two blocks, or in an exclusive section.
  void SoundOff(int part);
  // The master reverb's and chorus's lines and filter states cleared: their
  // tails stop at once.
  void ClearMasterEffects();

  // One block: the control tick, then the render into the 32 interleaved
  // frames of `out`. ProcessBlock does both with one run of the render
  // threads (each part's tick and render in one task) and gives exactly what
  // ControlTick followed by RenderBlock gives.
  void ControlTick();
  void RenderBlock(float* out);
  void ProcessBlock(float* out);

  // Voices of a part side by side in SIMD lanes: 0 renders every voice alone
  // (the reference the lanes match bit for bit), 4 or 8 the lane width (8
  // only where the processor has AVX2; a wider request gets the widest it
  // runs). The default is the widest.
  void SetLaneWidth(int lanes);
  int GetLaneWidth() const { return LaneWidth; }
  // The instance's wave tables, whose interleaved spectrum sets the lane
  // loop reads where a layer's four tables are one part's standard pair of
  // bands (see CTLWaves::SpectrumQuadBand); without them (null, the
  // default) it reads the tables one by one. The same bits either way.
  void UseSpectrumWaves(const CTLWaves* waves) { SpectrumWaves = waves; }
  // Threads that render the parts of a block: 1 = the calling thread alone,
  // 0 = one per core the process may run on (its affinity mask); at most 16.
  // Starts or stops worker threads: call it outside the audio thread
  // (resume, suspend, close), never during RenderBlock. The output is the
  // same for every number.
  void SetRenderThreads(int threads);
  int GetRenderThreads() const { return Pool.Threads(); }
  // The end of a host block: the render threads may park until the next
  // (render_pool.h). On the audio thread; no system call.
  void RestRenderThreads() { Pool.Rest(); }
  // The render pool, for tests and benchmarks that look at its workers.
  CRenderPool& GetRenderPool() { return Pool; }

  void SetVoiceKillLevel(int voice);
  void ClearWaveguide(int voice);
  void ResetNoise(int voice);
  void ResetLFOPhases(int part);
  void ResetVoiceSmoothPair(int voice);
  void SaveMultiSamples(int part);
  // Loads the multisamples that program changes asked for (LoadIfChanged).
  // Never on the audio thread: the instrument's loader thread calls it.
  void ServiceSampleLoads();
  bool SampleLoadsPending() const;

  // The instance's sample rate and what follows from it: the tick length and
  // the envelopes' per-tick fade curve. Each instance keeps its own, so that
  // instances at different rates in one process never retune each other.
  void SetSampleRate(uint32_t rate);
  uint32_t GetSampleRate() const { return SampleRate; }
  float GetTickMilliseconds() const { return TickMilliseconds; }
  const SegmentEntry* GetFadeCurve() const { return FadeCurve; }

  // Tempo values written by the MIDI clock.
  float SamplesPerSeqTick;
  int32_t LfoSeqTickStep;  // 2^24 x 32 / samples per sequencer tick
  float TempoRatio;        // 120 / bpm

  float DcKeep;
  float DcInput;

 private:
  uint32_t SampleRate = 0;
  float TickMilliseconds = 0.0f;
  SegmentEntry FadeCurve[kTickCurveEntries];

 public:

  uint8_t PartMuted[kEngineParts];
  uint8_t PartHasSound[kEngineParts];
  // Each part's rows on whole cache lines (alignas here and in the arrays
  // below whose rows each part's task writes): a line shared by two parts
  // would travel between their threads' cores all through the block.
  alignas(64) float PartMix[kEngineParts][kPartMixWords];
  float* WaveguideLines[kWaveguideLines][kEngineVoices];
  // A voice's noise generator: its seed and its pink filter's six states.
  // A cache line each: the voices of different parts render on different
  // threads, and the lanes write these back every block.
  struct alignas(64) VoiceNoise {
    uint32_t Seed;
    float Pink[6];
  };
  VoiceNoise Noise[kEngineVoices];

  // Whether the output stage mixed any part in its last block (the soft clip
  // runs only then).
  uint8_t BusActive[1];

  float PartMeters[kEngineParts][4];
  float MasterMeters[2];

  // Master reverb matrix and constants.
  float ReverbMatrix[6][6];
  float ReverbConstants[16];

  CEngineData Data;

  // The instance's random generator (seed 1, never reseeded): voice starts,
  // the arpeggiator, wave builds and the randomise commands of this instance
  // draw from it in the order they happen, so nothing another instance does
  // changes this one's choices.
  CRandom Random;

  float ReverbDelayLines[kReverbLines][kReverbLineLength];
  float ChorusDelayLines[kChorusLines][kChorusLineLength];
  float PartModLines[kEngineParts][kPartModLines][kPartModLineLength];
  float PartDelayLines[kEngineParts][kPartDelayLines][kPartDelayLineLength];
  // A part's delay and modulation lines are all zero: cleared, and no strip
  // of the part has run since (RenderPartStrip, their only writer, clears the
  // flag). ClearPartBuffers skips the 320 KB of a part's clean lines.
  bool PartLinesClean[kEngineParts];
  float WaveguideStorage[kEngineVoices][kWaveguideLines][kWaveguideLineLength];
  // A voice's waveguide lines are all zero: cleared, and the voice has not
  // been rendered since (BeginPartRender marks the voices it lists; a writer
  // of the lines from elsewhere clears the flag). ClearWaveguide then skips
  // the 24 KB.
  bool WaveguideClean[kEngineVoices] = {};

  CTerrainFilter* TerrainFilters[kEngineVoices];

  CMultiSample MultiSamples[kMultiSamples];  // part x 3 + oscillator
  CResample Resamplers[kVoiceResamplers];     // voice x 3 + oscillator
  CFastResample FastResamplers[kVoiceResamplers];
  // The audio side passes this gate around every stretch that may read
  // sample waves (voice starts and renders); wave memory is freed only after.
  CAudioPassGate SampleGate;

  alignas(64) float SampleWork[kEngineParts][3][256];  // per part, so that parts render side by side

  // Control tick
  // Steps of ControlTick, in the order it runs them (public so that tests and
  // the instrument can drive a single stage).
  // The per-voice steps run for every voice, or for the voices first to
  // end - 1 only.
  void SmoothParameters();
  // Its two halves: the master words, and the mixer and part words of parts
  // first to end - 1, with smoothing coefficient c.
  void SmoothMasterParameters(float c);
  void SmoothPartParameters(int first, int end, float c);
  // Every smoothed value (master, part mixer, part and 8D pad words) takes
  // its target at once: after a restored state nothing fades in.
  void SnapSmoothedValues();
  void UpdateVoiceModulation();
  void UpdateVoiceModulation(int first, int end);
  void UpdateLFOs();
  void UpdateLFOs(int first, int end);
  void UpdatePitch();
  void UpdatePitch(int first, int end);
  void UpdateFilterCoefficients();
  void UpdateFilterCoefficients(int first, int end);
  void SetupRamps();
  void SetupRamps(int first, int end);
  void UpdateEnvelopes();
  void UpdateEnvelopes(int first, int end);
  // One of the voices' steps over every ticked voice with its part's values as
  // the last tick read them (0 LFOs and envelopes, 1 pitch and filter 1,
  // 2 filter 2 and formants, 3 multi-segment timing): benchmarks time them apart.
  void RunVoiceSourceStep(int step);
  void Smooth8D();
  void UpdateMeters();
  void Smooth8D(int part);
  void UpdateMeters(int part);
  void UpdateMasterMeters();
  // Display values 0..1 of a part's four meters (filter 1 input, filter 2
  // input, amplifier, part output); 0 for a part number outside 0-15.
  float GetPartMeter0(int part) const;
  float GetPartMeter1(int part) const;
  float GetPartMeter2(int part) const;
  float GetPartMeter3(int part) const;
  // True when voice v is visited by the tick: below VoiceCount, owned by a
  // part and not idle.
  bool IsVoiceTicked(int v) const;
  // True when the voice's key is up (and no sustain pedal holds it) and the
  // envelopes its sound follows (all four when it follows none) have died
  // away in their release, none of the four waiting to be retriggered by an
  // LFO: the voice's note has ended, whatever its amplifier follows.
  bool HasVoiceEnded(int v) const;
  // Per-part sustain pedal written by the MIDI side; held multi-segment
  // envelopes keep looping while it is down.
  uint8_t PartSustain[kEngineParts] = {};
  // End of the control tick block.
  // Effects and output stage
  // The per-frame output stage: every active part's mix through its
  // distortion, delay and modulation effect, volume, pan and sends, then the
  // master reverb and chorus, master volume and balance, meters and soft clip
  // into the 32 interleaved frames of `out`. Called at the end of RenderBlock
  // with the part mixes of this block.
  // It runs each part's strip (RenderPartStrip), then the rest
  // (MixOutputStage).
  void RenderOutputStage(float* out);
  // Whether part p has a strip in this block's output stage: active, with
  // sound, not muted.
  bool HasPartStrip(int part) const;
  // One part's mix through its effects, volume and pan into its strip, and
  // its output peak. Parts' strips may run side by side.
  void RenderPartStrip(int part);
  // Asks for the effect lines' words the part's strip will touch this block.
  void PrefetchPartStrip(int part) const;
  // The pending strips (below), then the strips onto the buses in part
  // order, the master effects, volume, balance, meters and soft clip.
  void MixOutputStage(float* out);
  alignas(64) float PartStrips[kEngineParts][2 * kFramesPerBlock];
  // With the parts on one thread, the strips of parts whose last effect is
  // the single phaser, the chorus or the delay stop before it (their frames
  // and gains kept here) and MixOutputStage runs those phasers four parts
  // side by side (the chain is latency-bound, so four lanes cost what one
  // does) with the choruses' and delays' frames in the time the phaser
  // chains wait.
  alignas(16) float PendingFrames[kEngineParts][2 * kFramesPerBlock];
  float PendingGains[kEngineParts][2];
  int PhaserParts[kEngineParts];
  int PhaserPartCount = 0;
  int ChorusParts[kEngineParts];
  int ChorusPartCount = 0;
  int DelayParts[kEngineParts];
  int DelayPartCount = 0;
  // The choruses' frames that fit between a phaser group's frames, in the
  // time its chains wait: with more, the core's windows fill and the loop
  // takes longer than the two apart.
  static constexpr int kChorusesPerPhaserGroup = 2;
  // How many choruses the strips may leave to MixOutputStage: all of them
  // while the last block had single phasers, none without.
  int ChorusSlots = 0;
  // The delays (of parts with no modulation effect) whose frames run between
  // a phaser group's frames: their line reads wait on memory while the
  // phaser chains wait on each other. The strips leave as many as the last
  // block's phaser groups took (a delay left over runs alone in the mix
  // stage, after its lines have gone cold).
  static constexpr int kDelaysPerPhaserGroup = 2;
  int DelaySlots = 0;
  void RunPendingModulation();
  // Per block, from the control tick: effect LFOs, delay lengths and the
  // distortion's coefficient steps.
  void UpdateChorusLFOs();
  void UpdateModFxLFOs();
  // Parts first to end - 1 only (each part's LFOs are its own).
  void UpdateModFxLFOs(int first, int end);
  // Reverb matrix and cleared reverb states; run by the constructor.
  void InitReverb();
  // Previous input and three section states of each reverb line's damping chain.
  float ReverbDampStates[6][4];
  // End of the effects block.

 private:
  void ClearPartBuffers(int part);
  void ResetVoice(int voice);
  // Ends the retiring voices whose fade is over (their slots go to no part)
  // and, when a division left a part short for want of those slots, divides
  // the voices again. At the start of every tick.
  void EndRetiredVoices();
  // A part got fewer voices than the division gives it: slots were still
  // held by retiring voices.
  bool DivisionShort = false;

  // Voice render
  // Reads the voice's selectors, tables and switches for one block.
  void BeginVoiceBlock(int voice, int part, VoiceRender::VoiceBlock& block);
  // Renders one voice's block into its part mix and counts its silence.
  void RenderVoice(int voice, int part);
  // Block pre-render of the voice's fast sample oscillators.
  void PreRenderSamples(int voice, int part, VoiceRender::VoiceBlock& block);
  // One sample of the voice's three sample oscillators; `frame` is the
  // rendered frame (s >> decimation shift).
  void RenderSampleOscs(int voice, int part, VoiceRender::VoiceBlock& block, int frame);
  // Every voice below VoiceCount that a part owns (idle or not), part by
  // part in voice order.
  void CollectOwnedVoices();
  // Whether any part has a voice sounding or sound in its output (an effect
  // tail): without, a block's part tasks are too light to share.
  bool AnyPartSounding() const;
  int OwnedVoices[kEngineParts][kEngineVoices];
  int OwnedVoiceCount[kEngineParts] = {};
  // What the lists were made from: the voice count then (-1: never made) and
  // the owning parts of the voices below it.
  int OwnedFromCount = -1;
  int OwnedFromPart[kEngineVoices];
  // The control tick's steps before the voices' steps; `parts`: also every
  // part's smoothing and effect LFOs, which BeginPartTick does for one part.
  void BeginControlTick(bool parts);
  void BeginPartTick(int part);
  // The smoothing coefficient of this tick (read before the tick sets it).
  float TickSmoothing = 0.0f;
  // Every per-voice step of the control tick for one part's voices, voice by
  // voice.
  void TickPart(int part);
  static void TickPartTask(void* engine, int task);
  // The six steps for one ticked voice, with what its part's voices share
  // this tick.
  void ModulateVoice(int voice, const PartTick& tick);
  void RunVoiceLFOs(int voice, const PartTick& tick);
  void RunOtherLfos(int voice, const PartTick& tick, int& wrappedBits);
  void StepEnvelopesOneByOne(int voice, const PartTick& tick);
  void UpdateVoicePitch(int voice, const PartTick& tick);
  void UpdateVoiceFilters(int voice, const PartTick& tick);
  void SetupVoiceRamps(int voice, const PartTick& tick);
  void UpdateVoiceEnvelopes(int voice, const PartTick& tick);
  // One of those steps for the ticked voices first to end - 1, each with its
  // part's values read for it alone.
  void RunVoiceStep(int first, int end, void (CEngine::*step)(int, const PartTick&));
  int TickOrder[kEngineParts] = {};

 public:
  // Values the voices' control tick keeps between ticks (tick_cache.h); off,
  // every value is recomputed (the tests compare both).
  bool TickCacheOn = true;

 private:
  VoiceTickCache TickCaches[kEngineVoices];
  PartTick PartTicks[kEngineParts];
  // A part's whole block for ProcessBlock: its voices' tick, its 8D smoothing
  // and meters, and its render.
  void ProcessPart(int part);
  static void ProcessPartTask(void* engine, int task);
  bool MeterTick = false;

  // An active part's mix cleared and its sounding voices listed, from its
  // meter and its owned voices; and, after its render, the frames a
  // decimating part did not render.
  void BeginPartRender(int part);
  void EndPartRender(int part);
  // One part's voices of this block, in lanes where they can be.
  void RenderPart(int part);
  static void RenderPartTask(void* engine, int task);
  // The part's switches and routing for a lane group, from its first voice;
  // false when the part uses something only the one-voice loop renders.
  bool PrepareLaneGroup(int voice, int part, VoiceLanes::LaneGroup& group);
  // Whether the group `work` holds was made from the part's present words;
  // records them for the next block either way.
  bool PartGroupCurrent(int part, VoiceLanes::LaneScratch& work) const;
  // The voice's own switches that a group shares (0: it renders alone), and
  // its three oscillator tables.
  uint32_t LaneKey(int voice, const VoiceLanes::LaneGroup& group, const float** tables) const;
  void SetLaneSwitches(uint32_t key, VoiceLanes::LaneGroup& group);
  // Runs the lane loop for `count` voices of the part (2 to 8), from the
  // work's lane voice `first` on.
  void RunLaneChunk(int part, int first, int count, VoiceLanes::LaneScratch& work);
  // The spectrum layers' tables of a lane group's voices.
  void SpectrumLaneTables(VoiceLanes::LaneGroup& group) const;
  // Lane k's block into the part mix, peaks and silence count.
  void FinishLaneVoice(int voice, int part, const VoiceLanes::LaneGroup& group, int lane);
  // Lanes 0..count-1 of a chunk whose voices follow one another in the
  // part's list, finished together.
  void FinishLaneChunk(int part, const int* voices, int count, const VoiceLanes::LaneGroup& group);
  // A finished lane's energy, reset (false) or peaks and silence count.
  bool SettleLaneVoice(int voice, int part, const VoiceLanes::LaneGroup& group, int lane, float energy, float peak,
                       bool finite);

  int LaneWidth = 0;
  const CTLWaves* SpectrumWaves = nullptr;
  CRenderPool Pool;
  int PartVoices[kEngineParts][kEngineVoices];
  int PartVoiceCount[kEngineParts] = {};
  int RenderOrder[kEngineParts] = {};
  VoiceLanes::LaneScratch LaneWork[kEngineParts];
  // The filters' kept curve entries (tick_cache.h). Last, so that they move no
  // other member: the render is sensitive to where its arrays fall.
  FilterCurveEntries FilterEntries[kEngineVoices][2];
  // The formant targets each part's voices last computed (tick_cache.h); last
  // for the same reason.
  FormantTargetCache FormantTargets[kEngineParts];

  // Completes the frames a decimating part did not render.
  void FillDecimation(int part, int step);
  // Part mixes into the interleaved output.
};
