/*
 * Holds banks of synthesizer programs in memory and tracks which of them the parts play. A part
 * owns no program: it has a bank slot and a program number, and PartEntry turns the pair into an
 * entry inside Banks, so parts with the same pair share one entry and see each other's edits. The
 * bank slot methods move parts between slots and use the SlotInUse flags to know which slots may
 * be taken again. The editing commands work in place on the current part's entry; the paste
 * commands need an earlier CopyProgram to fill the clipboard. RandomizeProgram builds its result
 * from other programs of the same slot, driven by a table of id ranges.
 */
#include "programs/program.h"

#include <cstdio>
#include <cstring>

#include "params/part_parameters.h"
#include "platform/numeric.h"
#include "platform/random.h"

namespace {

namespace P = PartParam;

// Copies text into a buffer of `size` bytes, cut to size - 1 characters and
// always terminated.
void CopyText(char* to, size_t size, const char* from) {
  // With size 0 there is no room even for the terminator, and size - 1 would wrap to a huge
  // length.
  if (size == 0) return;
  if (from == nullptr) from = "";
  size_t n = strnlen(from, size - 1);
  // memmove allows overlap: the getters return pointers into the store, so a caller may pass a
  // name back to the setter that owns the same buffer. Bytes behind the terminator keep their old
  // contents.
  memmove(to, from, n);
  to[n] = '\0';
}

// Values of the default program: a value and the ids that take it. A negative
// entry -b after an entry a stands for the range a..b; the list ends at the
// first 0.
struct DefaultRow {
  float Value;
  // Rows with fewer than 20 ids are filled up with zeros, which end the list. Id 0, the synthesis
  // type, therefore can't be given a value here and stays 0.
  int Ids[20];
};

// The rows are applied from top to bottom, so if an id were listed twice the later row would win.
// A negative entry must directly follow the positive id that starts its range.
const DefaultRow kDefaultRows[] = {
    {64,
     {P::kOsc1WaveMod, P::kOsc2WaveMod, P::kOsc3WaveMod, P::kWaveguideFeedback, P::kAmpVolume, P::kAmpPan,
      P::ModAmount(1), -P::ModAmount(18), P::kPitchBend, P::Lfo(0, P::kLfoRate), P::Lfo(1, P::kLfoRate),
      P::Lfo(2, P::kLfoRate), P::Lfo(3, P::kLfoRate), P::kFilter1KeyTrack, P::k8DTargetFirst,
      -(P::k8DTargetFirst + P::k8DAxes - 1)}},
    {127,
     {P::kMixerInput1, P::kWaveguideLevel, P::kFilter1Cutoff, P::kFilter2Cutoff, P::ModAmount(0), P::ModAmount(19),
      P::kOsc1KeyTrack, P::kOsc2KeyTrack, P::kOsc3KeyTrack, P::kWaveguideKeyTrack, P::Eg(0, P::kEgSustain),
      P::Eg(1, P::kEgSustain), P::Eg(3, P::kEgSustain), P::kSpectrumKeyTrack, P::CustomWave(0) + 1,
      P::CustomWave(1) + 1, P::CustomWave(2) + 1, P::kUserShape, P::kUserShape + 1}},
    {48, {P::kCoarseTune, P::kOsc1Semitone, P::kOsc2Semitone, P::kOsc3Semitone, P::kWaveguideSemitone,
          P::kSpectrumSemitone}},
    {50, {P::kFineTune, P::kOsc1Tune, P::kOsc2Tune, P::kOsc3Tune, P::kWaveguideTune}},
    {20, {P::Eg(0, P::kEgAttack), P::Eg(0, P::kEgRelease), P::Eg(1, P::kEgAttack), P::Eg(1, P::kEgRelease),
          P::Eg(2, P::kEgAttack), P::Eg(2, P::kEgDecay), P::Eg(2, P::kEgRelease)}},
    {5, {P::ModSource(0)}},
    {6, {P::ModSource(19), P::kMixerInputSource1 + 3}},
    {22, {P::ModDestination(0)}},
    {18, {P::ModDestination(19)}},
    {2, {P::kBendRange, P::kOsc3FmInput, P::kRingInputB, P::kMixerInputSource1 + 1}},
    {1, {P::kOsc2FmInput, P::kRingInputA, P::kMixerInputSource1, P::kArpeggioRange, P::kSpectrumModAll,
         P::kMegLoopStart, P::MegOwn(1, P::kMegOwnLoopStart), P::MegOwn(2, P::kMegOwnLoopStart),
         P::MegOwn(3, P::kMegOwnLoopStart)}},
    {3, {P::kMixerInputSource1 + 2, P::kMegLoopEnd, P::MegOwn(1, P::kMegOwnLoopEnd), P::MegOwn(2, P::kMegOwnLoopEnd),
         P::MegOwn(3, P::kMegOwnLoopEnd)}},
    {5, {P::kMixerInputSource1 + 4, P::kMegCount, P::MegOwn(1, P::kMegOwnCount), P::MegOwn(2, P::kMegOwnCount),
         P::MegOwn(3, P::kMegOwnCount)}},
    {7, {P::kFilter1Input}},
    {9, {P::kAmpInputA}},
    {4, {P::kArpeggioClock}},
    // Every MEG starts as five points at times 0, 0.1, 0.2, 0.3, 1; MEG 1's
    // levels are 0, 1, 0.5, 0.5, 0.
    {0.1f, {P::MegTimes(0) + 1, P::MegTimes(1) + 1, P::MegTimes(2) + 1, P::MegTimes(3) + 1}},
    {0.2f, {P::MegTimes(0) + 2, P::MegTimes(1) + 2, P::MegTimes(2) + 2, P::MegTimes(3) + 2}},
    {0.3f, {P::MegTimes(0) + 3, P::MegTimes(1) + 3, P::MegTimes(2) + 3, P::MegTimes(3) + 3}},
    {1.0f, {P::MegTimes(0) + 4, P::MegLevels(0) + 1, P::MegTimes(1) + 4, P::MegTimes(2) + 4, P::MegTimes(3) + 4}},
    {0.5f, {P::MegLevels(0) + 2, P::MegLevels(0) + 3}},
};

// One group of RandomizeProgram: the id ranges copied together from one
// drawn program, and the oscillator whose sample reference follows it.
struct RandomGroup {
  // Both ends of a range are included. Unlisted ranges are zero, and a first id of 0 ends the
  // list, so no range can begin at id 0.
  int Ranges[10][2];
  int Oscillator;  // 0-2, or -1
};

// The order matters: kRandomCurveGroup finds the spectrum group by its position, so adding or
// removing a group above that one means changing the constant too. The order also fixes which
// random number picks the source of which group.
const RandomGroup kRandomGroups[] = {
    // Envelopes: EGs (without their engine words), MEG settings, times, levels and slopes.
    {{{P::Eg(0, P::kEgDelay), P::Eg(0, P::kEgRelease)},
      {P::Eg(0, P::kEgTrigger), P::Eg(1, P::kEgRelease)},
      {P::Eg(1, P::kEgTrigger), P::Eg(2, P::kEgRelease)},
      {P::Eg(2, P::kEgTrigger), P::Eg(3, P::kEgRelease)},
      {P::Eg(3, P::kEgTrigger), P::Eg(3, P::kEgTrigger)},
      {P::kMegEditMode, P::kMegLoopSlope + P::kMegs - 1},
      {P::MegOwn(1, P::kMegOwnSwitch), P::MegOwn(3, P::kMegOwnLoopEnd)},
      {P::MegTimes(0), P::MegSlopes(P::kMegs - 1) + P::kMegPoints - 1},
      {P::MegTimes(1), P::kPartParameterIds - 1}},
     -1},
    {{{P::kOsc1WaveMod, P::kOsc1FmIndex},
      {P::kCoarseTune, P::kFineTune},
      {P::kOsc1KeyTrack, P::kOsc1Pulse},
      {P::kOsc1Unison, P::kOsc1UnisonSpread},
      {P::CustomWave(0), P::CustomWaveLast(0)}},
     0},
    {{{P::kOsc2WaveMod, P::kOsc2FmIndex},
      {P::kOsc2KeyTrack, P::kOsc2Pulse},
      {P::kOsc2Sync, P::kOsc2Sync},
      {P::CustomWave(1), P::CustomWaveLast(1)}},
     1},
    {{{P::kOsc3WaveMod, P::kOsc3FmIndex},
      {P::kOsc3KeyTrack, P::kOsc3Pulse},
      {P::kOsc3Sync, P::kOsc3Sync},
      {P::CustomWave(2), P::CustomWaveLast(2)}},
     2},
    {{{P::kMixerInput1, P::kMixerInput1 + P::kMixerInputs - 1}}, -1},
    {{{P::kAmpCrossfade, P::kAmpCrossfade}, {P::kAmpOverdrive, P::kAmpOverdrive}, {P::kBitReduction, P::kDecimation}},
     -1},
    {{{P::kFilter1Cutoff, P::kFilter1Shift}, {P::kFilter1Type, P::kFilter1Type}}, -1},
    {{{P::kFilter2Cutoff, P::kFilter2Shift}, {P::kFilter2Type, P::kFilter2Type}}, -1},
    {{{P::kFormantFrequency1, P::kFormantDepth}}, -1},
    {{{P::kSpectrum2, P::kSpectrum2},
      {P::kSpectrumMorph, P::kSpectrumMorph},
      {P::kSpectrum1, P::kSpectrumDetune},
      {P::kSpectrumKeyTrack, P::kSpectrumSemitone},
      {P::kSpectrumPartial, P::kSpectrumWaveA},
      {P::kSpectrumWaveB, P::kSpectrumModAll},
      {P::kDrawnSpectrumA, P::kDrawnSpectrumB + P::kDrawnSpectrumValues - 1},
      {P::kPartialsA, P::kPartialsBLast}},
     -1},
    {{{P::kArpeggioType, P::kArpeggioMode}}, -1},
    {{{P::kTerrainCutoff, P::kTerrainSetB}}, -1},
    {{{P::kGlide, P::kBendRange},
      {P::kPhaseReset, P::kPhaseReset},
      {P::kFingeredGlide, P::kPriority},
      {P::kUnison, P::kUnisonSpread},
      {P::kVoices, P::kVoices}},
     -1},
    {{{P::kShaperLevel, P::kShaperLevel}, {P::kUserShape, P::kUserShape + P::kUserShapeValues - 1}}, -1},
    {{{P::Lfo(0, P::kLfoWave), P::Lfo(0, P::kLfoSync)}}, -1},
    {{{P::Lfo(1, P::kLfoWave), P::Lfo(3, P::kLfoSync)}}, -1},
    {{{P::kDistortionType, P::kDistortionDrive}, {P::kDistortionOn, P::kDistortionOn}}, -1},
    {{{P::kModFxType, P::kModFxLevel}, {P::kModFxOn, P::kModFxOn}}, -1},
    {{{P::kDelayType, P::kDelaySync}, {P::kDelayOn, P::kDelayOn}}, -1},
};
constexpr int kRandomCurveGroup = 9;  // the tenth group: the curves follow it

static_assert(kSampleRefCount == 3);  // one sample reference per oscillator wave, P::kOscWave
// From this wave value upwards, RandomizeProgram takes the oscillator's sample reference along
// with its parameters.
constexpr float kSampleWave = 65.0f;

// A random curve between 0 and 127 by midpoint subdivision, in place:
// curve[0] and curve[n] are the end points (curve[n] is only read), curve[1..n-1]
// are drawn, then curve[0..n-1] are shifted so that the peak lands on 127.
// Each midpoint is the mean of its ends plus a random offset whose scale
// shrinks (or alternates) by one random factor per level.
void GenerateRandomCurve(float* curve, int n, CRandom& random) {
  const float lower = 0.0f, upper = 127.0f;
  float scale[16];
  // Maps a draw linearly to -1..1: 0 gives -1 and 32767 gives 1. A negative rho makes the sign of
  // the scale alternate from level to level; a small one makes the deeper levels almost straight
  // lines between their ends.
  double rho = (random.Next() - 16383.5) * 2.0 / 32767.0;
  // The first offset can reach half the range, 63.5. With rho 0.5 the next levels get 31.75 and
  // 15.875.
  scale[0] = (upper - lower) / 2;
  for (int k = 1; k < 16; ++k) scale[k] = static_cast<float>(rho * scale[k - 1]);

  struct Span {
    int Level, Left, Right;
  };
  // Depth-first: the left half of an interval is finished before the right
  // half, and both halves use the next level's scale.
  Span stack[64];
  int top = 0;
  stack[top++] = {0, 0, n};
  while (top > 0) {
    Span s = stack[--top];
    // Neighbouring points have no midpoint between them, which ends the subdivision; an n of 1 or
    // less draws nothing.
    if (s.Left + 1 >= s.Right) continue;
    int mid = (s.Left + s.Right) >> 1;
    // Levels deeper than the table share its last scale.
    int level = s.Level < 15 ? s.Level : 15;
    // Example: ends 20 and 60, scale 63.5 and a draw of 32767 give 40 + 63.5 = 103.5.
    float v = static_cast<float>((curve[s.Left] + curve[s.Right]) * 0.5 +
                                 (random.Next() - 16383.5) * 2.0 / 32767.0 * scale[level]);
    // The limit is applied before the point is stored, because the point becomes an end of both
    // halves and later midpoints are computed from it.
    if (v > upper) v = upper;
    if (v < lower) v = lower;
    curve[mid] = v;
    // The right half is pushed first so that the left half is popped first. Swapping the two lines
    // would hand the same random numbers to different points and change the curve.
    stack[top++] = {s.Level + 1, mid, s.Right};
    stack[top++] = {s.Level + 1, s.Left, mid};
  }
  // The search stops before curve[n], which belongs to whatever follows the curve and must not
  // influence or receive the shift.
  float peak = 0.0f;
  for (int i = 0; i < n; ++i)
    if (curve[i] > peak) peak = curve[i];
  // Subtracting peak - 127 raises the whole curve: with a peak of 100 every point gains 27, so a
  // point at 0 ends at 27.
  for (int i = 0; i < n; ++i) curve[i] -= peak - upper;
}

// These three checks guard the array accesses below. Most setters ignore a bad index and most
// getters return a neutral value, while PartEntry falls back to the current part.
bool ValidPart(int part) { return part >= 0 && part < kProgramParts; }
bool ValidProgram(int n) { return n >= 0 && n < kBankPrograms; }
bool ValidSlot(int slot) { return slot >= 0 && slot < kBankSlots; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction and defaults

void CProgram::SetProgramDefaults(ProgramRecord* record) {
  // Ids missing from the table keep the 0 written here.
  memset(record, 0, sizeof(*record));
  for (const DefaultRow& row : kDefaultRows) {
    int previous = 0;
    for (int i = 0; i < 20; ++i) {
      int id = row.Ids[i];
      if (id == 0) break;
      // The positive id before a negative entry has already been set, so filling starts one above
      // it: the entries 10, -13 set 10 first, then 11, 12 and 13.
      if (id < 0) {
        for (int k = previous + 1; k <= -id; ++k) record->Values[k] = row.Value;
      } else {
        record->Values[id] = row.Value;
        previous = id;
      }
    }
  }
}

int CProgram::ClampSynthType(float value) {
  // Truncation comes before the limit: 6.9 gives 6, 9 gives 6 and -3 gives 0. The result can thus
  // index the templates directly.
  return Clamp(TruncToInt(value), 0, kSynthTypes - 1);
}

CProgram::CProgram() {
  ProgramRecord defaults;
  SetProgramDefaults(&defaults);

  for (int p = 0; p < kProgramParts; ++p) {
    PartBankSlot[p] = 0;
    // -1 means that no program is chosen yet; PartEntry then uses program 0, while
    // FormatPartProgram shows "none".
    PartProgram[p] = -1;
  }
  // All parts point to slot 0, yet no slot is marked as in use, so the first AssignBankSlot finds
  // slot 0 free and takes it.
  memset(SlotInUse, 0, sizeof(SlotInUse));
  // The names begin with a three-digit number and a space, as in "001 empty bank"; SelectBankSlot
  // relies on this four-character prefix.
  for (int n = 0; n < kBankNameEntries; ++n)
    snprintf(BankNames[n], kListTextSize, "%03d %s", n + 1, "empty bank");

  // Clearing the entry first leaves its labels and sample paths as empty strings; only the name
  // and the record get other contents.
  auto initBank = [&defaults](ProgramBank* bank) {
    memset(bank->Header, 0, sizeof(bank->Header));
    bank->Type = kBankTypeNormal;
    for (int n = 0; n < kBankPrograms; ++n) {
      ProgramEntry& e = bank->Programs[n];
      memset(&e, 0, sizeof(e));
      snprintf(e.Name, kProgramNameSize, "Preset %0d", n + 1);
      e.Record = defaults;
    }
  };
  for (ProgramBank& bank : Banks) initBank(&bank);
  initBank(&SongBank);

  memset(ListingText, 0, sizeof(ListingText));
  memset(BankText, 0, sizeof(BankText));
  memset(ListedFileEntries, 0, sizeof(ListedFileEntries));
  memset(CurrentSlotEntries, 0, sizeof(CurrentSlotEntries));

  memset(Templates, 0, sizeof(Templates));
  // Only template 0 receives the default values. The other six are all zeros until something fills
  // them.
  Templates[0] = defaults;
  memset(TemplateName, 0, sizeof(TemplateName));
  memset(&DefaultLabels, 0, sizeof(DefaultLabels));
  memset(&DefaultSamplePaths, 0, sizeof(DefaultSamplePaths));

  memset(PartSettings, 0, sizeof(PartSettings));
  for (int p = 0; p < kProgramParts; ++p) {
    PartSettings[p][2] = 92;  // volume
    PartSettings[p][3] = 64;  // pan
    PartSettings[p][4] = static_cast<float>(p);  // MIDI channel
  }
  PartSettings[0][10] = 4;  // voices
  memset(MasterSettings, 0, sizeof(MasterSettings));
  MasterSettings[6] = 100;
  MasterSettings[7] = 64;

  // ClipboardFull starts at 0, so the zeroed clipboard can't be pasted before a CopyProgram.
  memset(&Clipboard, 0, sizeof(Clipboard));
  memset(ReadScratch, 0, sizeof(ReadScratch));
}

// ---------------------------------------------------------------------------
// Selection and access

ProgramEntry* CProgram::PartEntry(int part) {
  // Shares the lookup of the const version. Casting the const away is valid because this overload
  // is only reached through a non-const object.
  return const_cast<ProgramEntry*>(static_cast<const CProgram*>(this)->PartEntry(part));
}

// The slot is used as an index without a check, so whatever writes PartBankSlot must keep it
// within 0-15. The result is never null: a bad part gives the current part's entry, and a missing
// program gives program 0.
const ProgramEntry* CProgram::PartEntry(int part) const {
  if (!ValidPart(part)) part = GetCurrentPart();
  // The audio thread changes a part's program (MIDI) while other threads
  // read it.
  int slot = LoadShared(PartBankSlot[part]);
  // The number is loaded once into a local, so the value that was checked is also the one that
  // indexes the bank, even if another thread changes it meanwhile.
  int n = LoadShared(PartProgram[part]);
  if (!ValidProgram(n)) n = 0;
  return &Banks[slot].Programs[n];
}

ProgramEntry* CProgram::CurrentEntry() { return PartEntry(GetCurrentPart()); }
const ProgramEntry* CProgram::CurrentEntry() const { return PartEntry(GetCurrentPart()); }

void CProgram::SetCurrentPart(int part) {
  if (ValidPart(part)) StoreShared(CurrentPart, static_cast<int32_t>(part));
}

void CProgram::SetCurrentPartProgram(int n) { SetPartProgram(GetCurrentPart(), n); }

void CProgram::SetPartProgram(int part, int n) { SetPartProgramChecked(part, n); }

// Changes the part's slot alone and leaves the SlotInUse flags as they are, unlike
// MovePartToBankSlot and AssignBankSlot.
void CProgram::SetPartBankSlot(int part, int slot) {
  if (ValidPart(part) && ValidSlot(slot)) StoreShared(PartBankSlot[part], static_cast<int32_t>(slot));
}

// Both arguments are checked before anything is stored, so a return of 0 means the part still has
// its previous program. SetPartProgram does the same but drops the result.
int CProgram::SetPartProgramChecked(int part, int n) {
  if (!ValidPart(part) || !ValidProgram(n)) return 0;
  StoreShared(PartProgram[part], static_cast<int32_t>(n));
  return 1;
}

// The pointer leads into the bank itself: writing through it changes the stored program for all
// parts that play it, and the store keeps ownership.
ProgramRecord* CProgram::GetCurrentProgram() { return &CurrentEntry()->Record; }
ProgramRecord* CProgram::GetPartProgram(int part) { return &PartEntry(part)->Record; }
const ProgramRecord* CProgram::GetPartProgram(int part) const { return &PartEntry(part)->Record; }

int CProgram::GetPartSynthType(int part) const {
  return ClampSynthType(PartEntry(part)->Record.Values[P::kSynthType]);
}

int CProgram::GetPartProgramNumber(int part) const {
  return ValidPart(part) ? LoadShared(PartProgram[part]) : -1;
}

int CProgram::GetPartBankSlot(int part) const { return ValidPart(part) ? LoadShared(PartBankSlot[part]) : 0; }

int CProgram::GetPartSettingInt(int part) const {
  return ValidPart(part) ? TruncToInt(PartSettings[part][7]) : 0;
}

// ---------------------------------------------------------------------------
// Bank slots

bool CProgram::SlotUsedByOtherPart(int slot, int part) const {
  for (int p = 0; p < kProgramParts; ++p)
    if (p != part && PartBankSlot[p] == slot) return true;
  return false;
}

// Puts the part on the slot that already holds the named bank, or else on the lowest free slot. It
// neither stores the name nor loads programs; for a newly taken slot that is left to the caller.
void CProgram::AssignBankSlot(int part, const char* bankName) {
  if (!ValidPart(part) || bankName == nullptr) return;
  int old = PartBankSlot[part];
  for (int s = 0; s < kBankSlots; ++s) {
    // Unused slots are skipped because their old names remain in BankNames. Stored names are cut
    // to 31 characters, so comparing 31 lets a longer name still match its shortened copy.
    if (SlotInUse[s] && strncmp(BankNames[s], bankName, kListTextSize - 1) == 0) {
      // Leaving here keeps the slot marked; going on would clear the flag of the slot the part
      // continues to play.
      if (s == old) return;
      if (!SlotUsedByOtherPart(old, part)) SlotInUse[old] = 0;
      PartBankSlot[part] = s;
      return;
    }
  }
  // The old slot is released before the search so that it can be chosen again. If the part was
  // alone on slot 3 and slots 0-2 are in use, it gets slot 3 back. When other parts hold the old
  // slot and no slot is free, the part stays where it is.
  if (!SlotUsedByOtherPart(old, part)) SlotInUse[old] = 0;
  for (int s = 0; s < kBankSlots; ++s) {
    if (!SlotInUse[s]) {
      PartBankSlot[part] = s;
      SlotInUse[s] = 1;
      return;
    }
  }
}

bool CProgram::MovePartToBankSlot(int part, int slot) {
  if (!ValidPart(part) || slot < 0 || slot >= kBankSlots || !SlotInUse[slot]) return false;
  const int old = PartBankSlot[part];
  PartBankSlot[part] = slot;
  // Without the old != slot test, moving a part to the slot it already plays alone would mark that
  // slot as free.
  if (old != slot && !SlotUsedByOtherPart(old, part)) SlotInUse[old] = 0;
  return true;
}

// Switches the bank between normal and combination. Switching on gathers the part's block of four
// on one slot; switching off changes only the type, and the parts stay on their slots.
void CProgram::ToggleCombinationBank(int part) {
  if (!ValidPart(part)) return;
  int slot = PartBankSlot[part];
  if (Banks[slot].Type == kBankTypeCombination) {
    Banks[slot].Type = kBankTypeNormal;
    return;
  }
  // The part plays this slot, so it counts as in use: the other three parts
  // then find it by its name instead of taking the lowest free slot.
  SlotInUse[slot] = 1;
  char name[kListTextSize];
  CopyText(name, sizeof(name), BankNames[slot]);
  // Blocks begin at multiples of four: part 6 gives 4, so parts 4-7 are moved.
  int first = (part / 4) * 4;
  for (int q = first; q < first + 4; ++q) AssignBankSlot(q, name);
  // The slot is read again because the loop also reassigns `part`: if a lower slot in use has the
  // same name, all four parts land there and not on `slot`.
  Banks[PartBankSlot[part]].Type = kBankTypeCombination;
}

bool CProgram::IsSlotInUse(int slot) const { return ValidSlot(slot) && SlotInUse[slot] != 0; }

void CProgram::SetSlotInUse(int slot, bool inUse) {
  if (ValidSlot(slot)) SlotInUse[slot] = inUse ? 1 : 0;
}

int32_t CProgram::GetBankType(int slot) const { return ValidSlot(slot) ? Banks[slot].Type : 0; }

void CProgram::SetBankType(int slot, int32_t type) {
  // Any value other than the combination type is stored as normal, so a bank's type stays one of
  // the two.
  if (ValidSlot(slot)) Banks[slot].Type = type == kBankTypeCombination ? kBankTypeCombination : kBankTypeNormal;
}

bool CProgram::IsPartInCombinationBank(int part) const {
  return ValidPart(part) && Banks[PartBankSlot[part]].Type == kBankTypeCombination;
}

ProgramBank* CProgram::GetBank(int slot) { return ValidSlot(slot) ? &Banks[slot] : nullptr; }
const ProgramBank* CProgram::GetBank(int slot) const { return ValidSlot(slot) ? &Banks[slot] : nullptr; }

void CProgram::SetBankName(int slot, const char* name) {
  if (ValidSlot(slot)) CopyText(BankNames[slot], kListTextSize, name);
}

// Replaces slot 0 with the song bank and sends all parts there. The parts keep their program
// numbers, and the header of slot 0 is not copied.
void CProgram::InstallSongBank() {
  ProgramBank& slot0 = Banks[0];
  for (int n = 0; n < kBankPrograms; ++n) slot0.Programs[n] = SongBank.Programs[n];
  CopyText(BankNames[0], kListTextSize, "Song Bank");
  for (int p = 0; p < kProgramParts; ++p) PartBankSlot[p] = 0;
  int32_t type = SongBank.Type == kBankTypeCombination ? kBankTypeCombination : kBankTypeNormal;
  // The other slots keep their programs and names, but without the flag AssignBankSlot no longer
  // finds them by name and may reuse them. All slots take the song bank's type.
  for (int s = 0; s < kBankSlots; ++s) {
    SlotInUse[s] = 0;
    Banks[s].Type = type;
  }
  // This must follow the loop, which has just cleared the flag of slot 0 as well.
  SlotInUse[0] = 1;
}

// ---------------------------------------------------------------------------
// Names and labels

const char* CProgram::GetCurrentProgramName() const { return CurrentEntry()->Name; }

const char* CProgram::GetProgramName(int part, int n) const {
  if (!ValidPart(part) || n >= kBankPrograms) return "";
  if (n < 0) return PartEntry(part)->Name;
  return Banks[GetPartBankSlot(part)].Programs[n].Name;
}

bool CProgram::CopyProgramName(int n, char* buffer) const {
  if (buffer == nullptr) return false;
  if (!ValidProgram(n)) {
    buffer[0] = '\0';
    return false;
  }
  CopyText(buffer, kProgramNameSize, Banks[GetCurrentBankSlot()].Programs[n].Name);
  return true;
}

void CProgram::SetProgramName(int n, const char* text) {
  if (!ValidProgram(n)) return;
  CopyText(Banks[GetCurrentBankSlot()].Programs[n].Name, kProgramNameSize, text);
}

const char* CProgram::GetPartBankName(int part) const {
  return ValidPart(part) ? BankNames[PartBankSlot[part]] : "";
}

const char* CProgram::GetCurrentBankName() const { return BankNames[GetCurrentBankSlot()]; }

const char* CProgram::GetBankSlotName(int n) const {
  return (n >= 0 && n < kBankNameEntries) ? BankNames[n] : "error";
}

void CProgram::FormatBankEntry(int slot, int n, char* buffer, size_t size) const {
  if (buffer == nullptr || size == 0) return;
  if (!ValidSlot(slot) || !ValidProgram(n)) {
    buffer[0] = '\0';
    return;
  }
  const char* name = Banks[slot].Programs[n].Name;
  // A combination counts in fours: program 5 is shown as "02-2", since 5 / 4 + 1 = 2 and 5 % 4 + 1
  // = 2. In a normal bank it is "006".
  if (Banks[slot].Type == kBankTypeCombination)
    snprintf(buffer, size, "%02d-%1d %.31s", n / 4 + 1, n % 4 + 1, name);
  else
    snprintf(buffer, size, "%03d %.31s", n + 1, name);
}

void CProgram::FormatPartProgram(int part, char* buffer, size_t size) const {
  if (buffer == nullptr || size == 0) return;
  if (!ValidPart(part)) {
    snprintf(buffer, size, "%.31s", ListedFileEntries[SelectedListedEntry]);
    return;
  }
  const int program = GetPartProgramNumber(part);
  if (!ValidProgram(program)) {
    snprintf(buffer, size, "none");
    return;
  }
  FormatBankEntry(GetPartBankSlot(part), program, buffer, size);
}

const char* CProgram::GetListedProgramText(int n) const {
  return ValidProgram(n) ? CurrentSlotEntries[n] : "";
}

const char* CProgram::GetListedFileText(int n) const {
  return ValidProgram(n) ? ListedFileEntries[n] : "";
}

void CProgram::SetListedFileText(int n, const char* text) {
  if (ValidProgram(n)) CopyText(ListedFileEntries[n], kListTextSize, text);
}

const char* CProgram::GetLabel(int k) const {
  if (k < 0 || k >= kProgramLabelCount) return "";
  return CurrentEntry()->Labels.Text[k];
}

void CProgram::SetLabel(int k, const char* text) {
  if (k < 0 || k >= kProgramLabelCount) return;
  CopyText(CurrentEntry()->Labels.Text[k], kProgramLabelSize, text);
}

const char* CProgram::GetSamplePath(int k) const { return GetPartSamplePath(CurrentPart, k); }

const char* CProgram::GetPartSamplePath(int part, int k) const {
  if (!ValidPart(part) || k < 0 || k >= kSampleRefCount) return "";
  return PartEntry(part)->Paths.Path[k];
}

void CProgram::SetSamplePath(int k, const char* text) {
  if (k < 0 || k >= kSampleRefCount) return;
  CopyText(CurrentEntry()->Paths.Path[k], kSampleRefSize, text);
}

void CProgram::SelectBankSlot(int n) {
  if (n < 0 || n >= kBankNameEntries) return;
  ListedBank = n;
  const char* name = BankNames[n];
  // Skips the number prefix, so "001 empty bank" lists as "empty bank". A name of four characters
  // or fewer gives an empty text, which keeps name + 4 from passing the terminator.
  CopyText(ListingText, kListTextSize, strnlen(name, kListTextSize) > 4 ? name + 4 : "");
}

void CProgram::SetSelectedListedEntry(int n) {
  if (ValidProgram(n)) SelectedListedEntry = n;
}

void CProgram::SetBankText(const char* text) { CopyText(BankText, kListTextSize, text); }

// ---------------------------------------------------------------------------
// Settings and templates

float CProgram::GetPartSetting(int part, int n) const {
  if (!ValidPart(part) || n < 0 || n >= kPartSettingCount) return 0.0f;
  return LoadShared(PartSettings[part][n]);
}

void CProgram::SetPartSetting(int part, int n, float v) {
  if (ValidPart(part) && n >= 0 && n < kPartSettingCount) StoreShared(PartSettings[part][n], v);
}

float CProgram::GetMasterSetting(int n) const {
  return (n >= 0 && n < kMasterSettingCount) ? LoadShared(MasterSettings[n]) : 0.0f;
}

void CProgram::SetMasterSetting(int n, float v) {
  if (n >= 0 && n < kMasterSettingCount) StoreShared(MasterSettings[n], v);
}

// Access through this pointer bypasses the index check and the shared load and store of
// GetPartSetting and SetPartSetting.
float* CProgram::GetPartSettings(int part) { return ValidPart(part) ? PartSettings[part] : nullptr; }

ProgramRecord* CProgram::GetTemplate(int t) { return &Templates[Clamp(t, 0, kSynthTypes - 1)]; }

// ---------------------------------------------------------------------------
// Editing commands

void CProgram::CopyIds(ProgramRecord* to, const ProgramRecord& from, int first, int last) {
  memcpy(&to->Values[first], &from.Values[first], sizeof(float) * static_cast<size_t>(last - first + 1));
}

void CProgram::InitProgramFromTemplate(int t) {
  t = Clamp(t, 0, kSynthTypes - 1);
  ProgramEntry* e = CurrentEntry();
  e->Record = Templates[t];
  int number = GetCurrentProgramNumber();
  // Numbers are shown from 1. A part without a program gets "Preset 1", matching the program 0
  // that PartEntry selected.
  snprintf(e->Name, kProgramNameSize, "Preset %0d", (ValidProgram(number) ? number : 0) + 1);
  memset(&e->Labels, 0, sizeof(e->Labels));
  memset(&e->Paths, 0, sizeof(e->Paths));
  // Comes after the record copy, which would overwrite it. The type is set from t because the
  // template may hold another one; a template still zeroed would say 0.
  e->Record.Values[P::kSynthType] = static_cast<float>(t);
}

void CProgram::CopyProgram() {
  Clipboard = *CurrentEntry();
  ClipboardFull = 1;
}

// Replaces the whole entry, including name, labels and sample paths, with one exception: a target
// of type Profi stays Profi whatever type was copied.
void CProgram::PasteProgram() {
  if (!ClipboardFull) return;
  ProgramEntry* e = CurrentEntry();
  // Has to be read before the assignment below overwrites the target's type.
  bool wasProfi = ClampSynthType(e->Record.Values[P::kSynthType]) == kSynthTypeProfi;
  *e = Clipboard;
  if (wasProfi) e->Record.Values[P::kSynthType] = 0.0f;
}

// Uses the exception in PasteProgram: the template step makes the current program Profi, and the
// paste brings back everything else. A type 3 program keeps its values and name but ends with type
// 0. The previous clipboard contents are lost.
void CProgram::ConvertToProfi() {
  CopyProgram();
  InitProgramFromTemplate(kSynthTypeProfi);
  PasteProgram();
}

// Takes the ids from kAssignmentFirst up to the one before the drawn spectra, together with the
// labels. Unlike PasteModulation, it doesn't compare the synthesis types.
void CProgram::PasteAssignments() {
  if (!ClipboardFull) return;
  ProgramEntry* e = CurrentEntry();
  CopyIds(&e->Record, Clipboard.Record, P::kAssignmentFirst, P::kDrawnSpectrumA - 1);
  e->Labels = Clipboard.Labels;
}

void CProgram::PasteModulation() {
  if (!ClipboardFull) return;
  ProgramEntry* e = CurrentEntry();
  // Both types are limited before the comparison, so out-of-range values compare as the types they
  // are treated as elsewhere.
  if (ClampSynthType(Clipboard.Record.Values[P::kSynthType]) != ClampSynthType(e->Record.Values[P::kSynthType])) return;
  CopyIds(&e->Record, Clipboard.Record, P::ModAmount(0), P::ModAmount(P::kModSlots - 1));
  // One copy covers everything from the first modulation source to the last offset, including
  // whatever ids lie between them.
  CopyIds(&e->Record, Clipboard.Record, P::kModSourceFirst, P::kModOffsetFirst + P::kModSlots - 1);
}

// Returns the index of the first program whose name begins with "new program", not a true count:
// if program 5 is the first such one, the result is 5 even when program 6 has a real name.
int CProgram::CountUsedPrograms() const {
  const ProgramBank& bank = Banks[GetCurrentBankSlot()];
  for (int n = 0; n < kBankPrograms; ++n)
    if (strncmp(bank.Programs[n].Name, "new program", 11) == 0) return n;
  return kBankPrograms;
}

void CProgram::RandomizeProgram(CRandom& random) {
  int used = CountUsedPrograms();
  // A source other than the current program is needed, so fewer than two used programs leave
  // everything unchanged.
  if (used <= 1) return;
  ProgramBank& bank = Banks[GetCurrentBankSlot()];
  ProgramEntry* e = CurrentEntry();
  // Taking the index from the entry, not from the part's program number, also gives 0 for a part
  // without a program.
  int current = static_cast<int>(e - bank.Programs);
  ProgramRecord& rec = e->Record;

  int groupIndex = 0;
  for (const RandomGroup& group : kRandomGroups) {
    int d = random.Next() % used;
    // Steps to the next used program, wrapping at the end: with 5 used and the current one 4, a
    // draw of 4 becomes 0. As at least two are used, the result always differs from the current
    // program.
    if (d == current) d = (d + 1) % used;
    const ProgramEntry& from = bank.Programs[d];
    for (const auto& range : group.Ranges) {
      if (range[0] == 0) break;
      CopyIds(&rec, from.Record, range[0], range[1]);
    }
    int osc = group.Oscillator;
    // The test comes after the ranges are copied, so it sees the wave the program now has. Below
    // the limit the previous sample reference stays.
    if (osc >= 0 && rec.Values[P::kOscWave[osc]] >= kSampleWave)
      memcpy(e->Paths.Path[osc], from.Paths.Path[osc], kSampleRefSize);

    // Runs after the group's own copy, which would otherwise replace the new curves.
    if (groupIndex == kRandomCurveGroup) {
      rec.Values[P::kSpectrum1] = static_cast<float>(random.Next() % 128);
      rec.Values[P::kSpectrum2] = static_cast<float>(random.Next() % 128);
      // Each curve ends on the first value after it, which is only read.
      GenerateRandomCurve(&rec.Values[P::kDrawnSpectrumA], P::kDrawnSpectrumValues, random);
      GenerateRandomCurve(&rec.Values[P::kDrawnSpectrumB], P::kDrawnSpectrumValues, random);
      GenerateRandomCurve(&rec.Values[P::kPartialsA], P::kPartialValues, random);
      GenerateRandomCurve(&rec.Values[P::kPartialsB], P::kPartialValues, random);
    }
    ++groupIndex;
  }
}
