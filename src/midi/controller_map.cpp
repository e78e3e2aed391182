/*
 * Keeps the table that turns a MIDI controller number into the parameter it moves. Each entry is
 * one packed atomic word that passes through Get and Set, apart from the clearing loop in
 * SetBuiltIn. A file image goes through FromBytes, which checks all of it before storing any of
 * it, and ToBytes makes the same layout for Save. Set does not check targets, so a caller with
 * values from outside asks IsValidTarget first.
 */
#include "midi/controller_map.h"

#include "engine/engine_defs.h"
#include "params/parameter_class.h"
#include "params/part_parameters.h"
#include "platform/os_file.h"
#include "platform/safe_file_writer.h"

namespace {
struct BuiltInRun {
  int FirstController;
  int Count;
  // Count must match the ids listed: unlisted places are zero, and 0 passes as a part parameter
  // id.
  int Ids[10];  // part parameter ids of the controllers FirstController...
};

// Controller -> part parameter id; everything else has no target.
namespace P = PartParam;
// The runs must not overlap, since a later one would overwrite an earlier one.
// CMIDI::ControlChange returns before the map lookup for controllers 32, 120 and 122-127, so an
// entry for them would have no effect.
constexpr BuiltInRun kBuiltIn[] = {
    {8, 3, {P::kAmpCrossfade, P::kAmpOverdrive, P::kAmpPan}},
    // The four 8D pads, X and Y.
    {12, 8, {P::k8DTargetFirst, P::k8DTargetFirst + 1, P::k8DTargetFirst + 2, P::k8DTargetFirst + 3,
             P::k8DTargetFirst + 4, P::k8DTargetFirst + 5, P::k8DTargetFirst + 6, P::k8DTargetFirst + 7}},
    {21, 5, {P::kMixerInput1, P::kMixerInput1 + 1, P::kMixerInput1 + 2, P::kMixerInput1 + 3, P::kMixerInput1 + 4}},
    {26, 4, {P::kOsc1WaveMod, P::kOsc2WaveMod, P::kOsc2FmIndex, P::kOsc3FmIndex}},
    {35, 2, {P::Lfo(0, P::kLfoRate), P::Lfo(1, P::kLfoRate)}},
    {40, 5, {P::kOsc1Wave, P::kOsc2Wave, P::kOsc3Wave, P::Lfo(0, P::kLfoWave), P::Lfo(1, P::kLfoWave)}},
    {47, 8, {P::kSpectrumMode, P::kSpectrumDetune, P::kSpectrumRaster, P::kSpectrum1, P::kSpectrum2,
             P::kSpectrumMorph, P::kSpectrumSemitone, P::kWaveguideCutoff}},
    {56, 6, {P::kWaveguideFeedback, P::kFilter2Resonance, P::kFilter2Cutoff, P::kFilter2Drive, P::kFilter2Shift,
             P::kFilter2KeyTrack}},
    {71, 1, {P::kFilter1Resonance}},
    {74, 4, {P::kFilter1Cutoff, P::kFilter1Drive, P::kFilter1Shift, P::kFilter1KeyTrack}},
    {80, 4, {P::Eg(0, P::kEgAttack), P::Eg(0, P::kEgDecay), P::Eg(0, P::kEgSustain), P::Eg(0, P::kEgRelease)}},
    {84, 4, {P::Eg(1, P::kEgAttack), P::Eg(1, P::kEgDecay), P::Eg(1, P::kEgSustain), P::Eg(1, P::kEgRelease)}},
    {88, 8, {P::ModAmount(0), P::ModAmount(1), P::ModAmount(2), P::ModAmount(3), P::ModAmount(4), P::ModAmount(5),
             P::ModAmount(6), P::ModAmount(7)}},
    {102, 10, {P::kFormantDepth, P::kFormantFrequency1, P::kFormantFrequency2, P::kFormantFrequency3,
               P::kFormantResonance1, P::kFormantResonance2, P::kFormantResonance3, P::kFormantLevel1,
               P::kFormantLevel2, P::kFormantLevel3}},
    {112, 8, {P::ModAmount(8), P::ModAmount(9), P::ModAmount(10), P::ModAmount(11), P::ModAmount(12),
              P::ModAmount(13), P::ModAmount(14), P::ModAmount(15)}},
};

constexpr int kLastParameterClass = kParamClassRecorder;

// The cast through 16 unsigned bits brings the sign back: bytes FF FF give 65535, then -1.
int16_t ReadLe16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)); }

void WriteLe16(uint8_t* p, int16_t value) {
  uint16_t u = static_cast<uint16_t>(value);
  p[0] = static_cast<uint8_t>(u & 0xFF);
  p[1] = static_cast<uint8_t>(u >> 8);
}
}  // namespace

// Each half is made unsigned before widening. Otherwise an index of -1 would extend its sign over
// the class bits. No target packs to 0xFFFFFFFF, class 0 with index 5 to 0x00000005.
uint32_t CControllerMap::Pack(ControllerTarget target) {
  return static_cast<uint32_t>(static_cast<uint16_t>(target.Class)) << 16 | static_cast<uint16_t>(target.Index);
}

ControllerTarget CControllerMap::Unpack(uint32_t word) {
  ControllerTarget target;
  target.Class = static_cast<int16_t>(static_cast<uint16_t>(word >> 16));
  target.Index = static_cast<int16_t>(static_cast<uint16_t>(word & 0xFFFF));
  return target;
}

void CControllerMap::SetBuiltIn() {
  // Entry has no initialiser, so in the constructor this loop gives the words their first value.
  for (auto& entry : Entry) entry.store(Pack(ControllerTarget{}), std::memory_order_relaxed);
  // In the run that starts at 12, i = 3 maps controller 15 to k8DTargetFirst + 3.
  for (const BuiltInRun& run : kBuiltIn)
    for (int i = 0; i < run.Count; ++i)
      Set(run.FirstController + i, ControllerTarget{kParamClassPart, static_cast<int16_t>(run.Ids[i])});
}

ControllerTarget CControllerMap::Get(int controller) const {
  if (controller < 0 || controller >= kMidiControllers) return ControllerTarget{};
  return Unpack(Entry[controller].load(std::memory_order_acquire));
}

void CControllerMap::Set(int controller, ControllerTarget target) {
  if (controller < 0 || controller >= kMidiControllers) return;
  Entry[controller].store(Pack(target), std::memory_order_release);
}

// Takes 32-bit values so that a caller can test them before narrowing to 16 bits.
bool CControllerMap::IsValidTarget(int32_t parameterClass, int32_t index) {
  // With class -1 the index is not looked at.
  if (parameterClass == -1) return true;
  if (parameterClass == kParamClassPart) return index >= 0 && index < kPartRecordWords;
  return parameterClass > 0 && parameterClass <= kLastParameterClass && index >= 0 && index <= INT16_MAX;
}

void CControllerMap::ToBytes(uint8_t out[kControllerMapFileSize]) const {
  for (int c = 0; c < kMidiControllers; ++c) {
    ControllerTarget target = Get(c);
    // Controller 1 has its class in bytes 2-3 and its index in bytes 258-259.
    WriteLe16(out + 2 * c, target.Class);
    WriteLe16(out + 2 * (kMidiControllers + c), target.Index);
  }
}

bool CControllerMap::FromBytes(const uint8_t* data, size_t size) {
  if (data == nullptr || size != kControllerMapFileSize) return false;
  // Collected here first, so a bad entry at controller 127 still leaves the map untouched.
  ControllerTarget read[kMidiControllers];
  for (int c = 0; c < kMidiControllers; ++c) {
    read[c].Class = ReadLe16(data + 2 * c);
    read[c].Index = ReadLe16(data + 2 * (kMidiControllers + c));
    if (!IsValidTarget(read[c].Class, read[c].Index)) return false;
  }
  for (int c = 0; c < kMidiControllers; ++c) Set(c, read[c]);
  return true;
}

DataFileResult CControllerMap::Load(const char* path) {
  OSFile file;
  if (!file.Open(path, "rb")) return kDataFileMissing;
  // One byte more than the map: a longer file is not a map file.
  uint8_t bytes[kControllerMapFileSize + 1];
  size_t size = file.Read(bytes, sizeof(bytes), 1);
  file.Close();
  // A short or empty file fails the size test and counts as damaged, not missing.
  return FromBytes(bytes, size) ? kDataFileLoaded : kDataFileDamaged;
}

bool CControllerMap::Save(const char* path) const {
  uint8_t bytes[kControllerMapFileSize];
  // The image is complete before the file is opened, so later map changes do not reach it.
  ToBytes(bytes);
  CSafeFileWriter writer;
  if (!writer.Open(path)) return false;
  if (!writer.Write(bytes, sizeof(bytes))) return false;
  return writer.Commit();
}
