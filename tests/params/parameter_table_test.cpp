// The parameter descriptor table and the caption overrides.
#include "params/parameter_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

namespace {

// Each row's key is put in a set, which refuses a duplicate, and is then looked up again. The
// lookup must return the address of that same row, so a second row with an equal key would also
// fail there, because one of the two could not be reached.
TEST(ParameterTable, HoldsEachKeyOnceAndFindsEveryRow) {
  std::set<std::tuple<int32_t, int32_t, int32_t>> keys;
  int perClass[10] = {};
  for (const CIParameter& p : gParameterTable) {
    EXPECT_TRUE(keys.insert({p.Class, p.Index, p.Subindex}).second)
        << "duplicate key " << p.Class << "/" << p.Index << "/" << p.Subindex;
    // The class indexes perClass just below. Both limits are assertions so that a bad class ends
    // the test before it can write outside the ten counters.
    ASSERT_GE(p.Class, 0);
    ASSERT_LT(p.Class, 10);
    ++perClass[p.Class];
    EXPECT_EQ(FindParameter(p.Class, p.Index, p.Subindex), &p);
  }
  // The nine class counts below add up to 815, so the one counter they leave out must be zero.
  // Adding or removing a row means changing both this total and the count of its class.
  EXPECT_EQ(keys.size(), 815u);
  EXPECT_EQ(perClass[kParamClassPart], 350);
  EXPECT_EQ(perClass[kParamClassMix], 176);
  EXPECT_EQ(perClass[kParamClassGlob], 19);
  EXPECT_EQ(perClass[kParamClassSys], 100);
  EXPECT_EQ(perClass[kParamClassDlg], 33);
  EXPECT_EQ(perClass[kParamClassPage], 16);
  EXPECT_EQ(perClass[kParamClassTransport], 12);
  EXPECT_EQ(perClass[kParamClassSampler], 104);
  EXPECT_EQ(perClass[kParamClassRecorder], 5);
}

// Expected rows are looked up by class, index and subindex, and every attribute is compared. The
// list picks samples from the classes, including rows that depart from their neighbours in
// default, step, flags or availability.
TEST(ParameterTable, RowsCarryTheirAttributes) {
  struct Row {
    // These three form the key. The subindex counts as much as the other two: the amount row with
    // index 47 is stored under 1011, so it has to be named here in full.
    int32_t Class, Index, Subindex;
    int32_t Target, Kind, Flags;
    float Min, Range, Default, Step;
    int32_t ValueList, ContextMenu;
    const char *Short, *Medium, *Long;
    uint8_t Available;
  };
  constexpr int32_t F = kParameterFlagMidiBox;
  constexpr int32_t M = kParameterFlagMomentary;
  // Mixer rows pack part and value into one index as part * 1024 + value, with parts counted from
  // zero. So 2 * 1024 + 2 is captioned "Part 3", and 15 * 1024 + 10 is value 10 of the sixteenth
  // part.
  const Row rows[] = {
      {0, 1, 0, 0, 2, F, 0, 128, 0.5f, 0.1f, 0, 0, "WM", "Osc1 WM", "Osc 1 wave modulation", 1},
      {0, 20, 0, 0, 3, F, 0, 128, 0.5f, 0.1f, 0, 0, "Volume", "Amp volume", "Main volume", 1},
      {0, 22, 0, 0, 9, F, 0, 128, 0.5f, 0.1f, 0, 0, "Frq 1", "FF frq1", "Formant 1 frequency", 1},
      {0, 9, 0, 0, 2, F, 0, 128, 0, 0.1f, 0, 0, "Input 3", "Mix Inp3", "Mixer input 3", 1},
      {0, 47, 1011, 0, 13, F, 0, 128, 0.5f, 0.1f, 0, 0, "", "MdAmnt12", "Modulation 12 amount", 1},
      {0, 56, 0, 0, 13, 0, 0, 128, 0.5f, 0.1f, 0, 0, "", "", "Modulation wheel", 1},
      {0, 286, 0, 0, 13, F, 0.5f, 128, 0, 0.1f, 0, 0, "Delay 1", "DlyTime1", "Delay time 1", 1},
      {0, 146, 0, 0, 8, F, 0, 128, 0.5f, 0.015625f, 274, 0, "Bend", "", "Pitchbend range", 1},
      {0, 324, 0, 0, 8, F, 0, 96, 0.5f, 0.1251f, 0, 0, "", "Spectrum osc semi", "Spectrum osc coarse tuning", 1},
      {0, 171, 0, 0, 6, F, 0, 100, 0.5f, 0.1251f, 0, 0, "Tune", "Osc3 tune", "Osc 3 fine tuning", 1},
      {0, 338, 0, 0, 4, F, 0, 128, 0, 0.1f, 0, 0, "Time", "EG times", "All envelope times", 1},
      {0, 358, 0, 0, 1, F, 0, 1, 0, 0, 0, 0, "HiDamp", "", "Hi damped output", 1},
      {0, 393, 0, 0, 1, F, 0, 1, 0.5f, 0.1f, 0, 0, "Dual", "Dual", "Stereo effect", 1},
      {0, 84, 1001, 0, 12, F, 0, 128, 0.5f, 0.1f, 110, 0, "", "", "Modulation 20 source", 1},
      {0, 104, 0, 0, 12, F, 0, 128, 0.5f, 0.1f, 120, 0, "", "", "Modulation 20 destination", 1},
      {0, 163, 0, 0, 12, F, 0, 128, 0.5f, 0.1f, 100, 0, "Waveform", "Osc2 wave", "Waveform selection", 1},
      {0, 385, 0, 0, 12, F, 0, 128, 0, 0.1f, 270, 0, "aux right", "aux right", "Aux stereo right input selection", 1},
      {0, 340, 0, 0, 12, F, 0, 128, 0, 0, 322, 0, "Unison", "unison", "unison poly/mono", 1},
      {0, 344, 0, 0, 12, F, 0, 128, 0, 0.1f, 272, 0, "#Voices", "#Voices", "Max. number of voices", 1},
      {0, 389, 0, 0, 12, F, 0, 128, 0, 0.1f, 319, 0, "", "", "Morph source selection", 1},
      {0, 2000, 0, 0, 13, F, 0, 128, 0, 0.1f, 0, 0, "", "", "", 1},
      {1, 2 * 1024 + 2, 0, 0, 13, F, 0, 128, 0.725f, 0.1f, 0, 0, "Part 3", "", "", 1},
      {1, 15 * 1024 + 10, 0, 0, 12, F, 0, 128, 0.5f, 0.1f, 272, 0, "Voices", "", "Max. number of voices", 1},
      {1, 2062, 0, 0, 12, F, 0, 128, 0.5f, 0.1f, 279, 0, "", "", "Audio output selection", 0},
      {1, 1024 + 9, 0, 0, 1, 0, 0, 1, 0, 0.1f, 0, 0, "", "", "", 1},
      {2, 6, 0, 0, 13, F, 0, 128, 0.725f, 0.1f, 0, 0, "Master", "", "Master volume", 1},
      {2, 20, 0, 0, 13, F, 0, 128, 0.1f, 0.1f, 0, 0, "Delay", "", "Chorus delay", 1},
      {2, 24, 0, 0, 1, F, 0, 128, 0.5f, 0.1f, 0, 0, "", "", "Chorus on/off", 1},
      {5, 140, 15, 1, 1, 0, 0, 1, 0, 0.1f, 0, 0, "", "", "", 1},
      {4, 0, 2, 1, 1, 0, 0, 1, 0.5f, 0.1f, 0, 0, "Cancel", "", "Cancel changes", 1},
      {4, 1, 3, 1, 14, 0, 0, 4000, 50, 10, 0, 0, "X-Size", "", "X Size in pixels", 1},
      {4, 1, 7, 1, 14, 0, 0, 1000, 0, 10, 0, 0, "Typ", "", "0=Part 1=Mix 2=Glob 3=Sys 4=Dlg", 1},
      {4, 1, 115, 1, 15, 0, 0, 0, 0, 0, 0, 0, "Image 16", "", "Image ID for image 16", 1},
      {3, 3, 0, 0, 12, 0, 0, 128, 0, 0.1f, 10000, 0, "Audio input", "", "select audio driver for input", 0},
      {3, 55, 0, 0, 12, 0, 0, 128, 0, 0.1f, 10060, 0, "", "", "select program for part 16", 1},
      {3, 102, 0, 0, 1, 0, 0, 1, 0, 0.1f, 280, 0, "", "", "main menu", 1},
      {3, 25, 0, 0, 12, 0, 0, 128, 0, 0.1f, 10010, 0, "16", "", "select part 16", 1},
      {3, 146, 0, 0, 15, 0, 0, 128, 0, 0.1f, 0, 0, "2-Y", "", "", 1},
      {3, 158, 0, 0, 1, 0, 0, 1, 0, 0.1f, 0, 0, "4y", "", "Assign parameter to 8D 4Y ", 1},
      {3, 136, 4, 0, 1, M, 0, 1, 0, 0.1f, 0, 0, "", "", "8D pad 4", 1},
      {3, 96, 0, 0, 13, F, 0, 128, 0, 0.1f, 0, 0, "Latency", "", "DirectX Latency", 0},
      {3, 95, 0, 0, 13, 0, 0, 1, 0.5f, 0.1f, 0, 0, "", "", "", 1},
      {3, 113, 0, 0, 1, M, 0, 1, 0.5f, 0.1f, 0, 0, "", "", "Open the modulation effect editor", 1},
      {7, 46, 3, 0, 1, M, 0, 1, 0, 0.1f, 0, 0, "", "", "play", 1},
      {7, 37, 0, 0, 13, F, 0, 100, 0.5f, 0.1f, 0, 0, "", "", "Shuffle [%]", 1},
      {7, 29, 0, 0, 12, F, 0, 1, 0.5f, 0.1f, 316, 0, "", "", "Step bars: velocity or controller", 1},
      {8, 23, 0, 0, 15, 0, 0, 128, 0, 0.1f, 0, 0, "", "", "", 1},
      {8, 3, 0, 0, 1, M, 0, 1, 0.5f, 0.1f, 0, 0, "Save", "", "Save multi sample", 1},
      {8, 6, 15, 0, 12, 0, 0, 128, 0.5f, 0.1f, 0, 320, "", "", "Open right sample", 1},
      {8, 8, 7, 0, 12, 0, 0, 1, 0.5f, 0.1f, 317, 0, "", "", "hi key limit", 1},
      {8, 14, 0, 0, 2, 0, 0, 100, 0.5f, 0.1f, 0, 0, "", "", "loop end", 1},
      {9, 0, 0, 0, 15, 0, 0, 128, 0, 0.1f, 0, 0, "", "", "Select wave file for recording", 1},
      {9, 4, 0, 0, 1, 0, 0, 1, 0.5f, 0.1f, 0, 0, "", "", "Recording status", 1},
  };
  for (const Row& r : rows) {
    const CIParameter* p = FindParameter(r.Class, r.Index, r.Subindex);
    // The pointer is used by all the checks that follow, so a missing row must end the test here.
    ASSERT_NE(p, nullptr) << r.Class << "/" << r.Index << "/" << r.Subindex;
    // The trace adds the key to each failure until the end of this pass. Without it a failed
    // comparison would not tell which row it belongs to.
    SCOPED_TRACE(testing::Message() << r.Class << "/" << r.Index << "/" << r.Subindex);
    EXPECT_EQ(p->Target, r.Target);
    EXPECT_EQ(p->DisplayKind, r.Kind);
    EXPECT_EQ(p->Flags, r.Flags);
    EXPECT_FLOAT_EQ(p->Min, r.Min);
    EXPECT_FLOAT_EQ(p->Range, r.Range);
    EXPECT_FLOAT_EQ(p->Default, r.Default);
    EXPECT_FLOAT_EQ(p->PageStep, r.Step);
    EXPECT_EQ(p->ValueList, r.ValueList);
    EXPECT_EQ(p->ContextMenu, r.ContextMenu);
    EXPECT_STREQ(p->ShortName, r.Short);
    EXPECT_STREQ(p->MediumName, r.Medium);
    // LongName is the one text that a default descriptor leaves null. A table row without a long
    // name must hold an empty string instead, as the row for index 2000 does.
    ASSERT_NE(p->LongName, nullptr);
    EXPECT_STREQ(p->LongName, r.Long);
    EXPECT_EQ(p->Available, r.Available);
  }
}

// Most of these keys lie right beside an existing one. Index 2062 is 2 * 1024 + 14 and has a row,
// while 2063, value 15 of the same part, has none. Subindex 15 of page entry 140 exists and 16
// does not, so a lookup must compare the whole key and not settle for the nearest row.
TEST(ParameterTable, KeysWithoutARowAreNotFound) {
  EXPECT_EQ(FindParameter(1, 2063, 0), nullptr);  // mixer value 15 of part 2
  EXPECT_NE(FindParameter(1, 2062, 0), nullptr);
  EXPECT_EQ(FindParameter(0, 0, 0), nullptr);
  EXPECT_EQ(FindParameter(0, 36, 1), nullptr);
  EXPECT_EQ(FindParameter(6, 0, 0), nullptr);
  EXPECT_EQ(FindParameter(5, 140, 16), nullptr);
}

// A default Range of 1 matters to code that divides a stored value by it, as the fixture's
// SetStored does: the value passes through unchanged, where 0 would be no valid divisor. The short
// and medium names start as empty strings, but the long name starts as null.
TEST(ParameterTable, DefaultDescriptor) {
  const CIParameter p;
  EXPECT_EQ(p.Target, 0);
  EXPECT_EQ(p.Class, 0);
  EXPECT_EQ(p.DisplayKind, 0);
  EXPECT_FLOAT_EQ(p.Range, 1.0f);
  EXPECT_FLOAT_EQ(p.Default, 0.0f);
  EXPECT_FLOAT_EQ(p.PageStep, 0.1f);
  EXPECT_STREQ(p.ShortName, "");
  EXPECT_STREQ(p.MediumName, "");
  EXPECT_EQ(p.LongName, nullptr);
  EXPECT_EQ(p.Available, 1);
  CIParameter copy;
  // Assignment must carry over the key as well as the texts. The lookup result is used without a
  // null check, so this relies on the row for the main volume being in the table.
  copy = *FindParameter(0, 20, 0);
  EXPECT_STREQ(copy.LongName, "Main volume");
  EXPECT_EQ(copy.Index, 20);
}

// The caption belongs to a pair of id and synthesis type. Id 37 reads "Amnt" for type 3 and
// "EnvSens" for type 6, but stays empty for type 0 and for types outside the range, such as -1 and
// 10. An id without a caption for the given type, like 20 with type 4, returns the name stored in
// its row.
TEST(ParameterTable, ShortNamesFollowTheSynthesisType) {
  struct OverrideCase {
    int32_t Class, Index, Type;
    const char* Expected;
  };
  const OverrideCase cases[] = {
      {0, 25, 4, "Frq 2"},   {0, 31, 4, "Depth"},     {0, 37, 6, "EnvSens"}, {0, 40, 6, "EnvSens"},
      {0, 37, 3, "Amnt"},    {0, 37, 0, ""},          {0, 37, 7, ""},        {0, 10, 1, "Noise"},
      {0, 15, 2, "Spectrum"}, {0, 9, 5, "Pink"},      {0, 11, 6, "Pink"},    {0, 60, 6, "F1-F2"},
      {0, 60, 5, "X-fader"}, {0, 20, 4, "Volume"},    {0, 37, 9, ""},        {0, 37, -1, ""},
      {0, 37, 10, ""},       {1, 2 * 1024 + 2, 6, "Part 3"},
      // The formant filter's captions on every synthesis page.
      {0, 25, 0, "Frq 2"},   {0, 30, 2, "Level 3"},   {0, 31, 6, "Depth"},
  };
  for (const OverrideCase& c : cases) {
    // The lookup always uses subindex 0, so a case added here needs an id whose row is stored
    // under that subindex.
    const CIParameter* p = FindParameter(c.Class, c.Index, 0);
    ASSERT_NE(p, nullptr) << c.Index;
    EXPECT_STREQ(p->GetShortName(c.Type), c.Expected) << c.Index << " type " << c.Type;
  }
  // A mixer descriptor whose index coincides with an overridden part id keeps its name.
  const CIParameter mixer(0, kParamClassMix, 37, 0, 13, 0, 0, 128, 0, 0.1f, 0, 0, "Mix", "", "");
  // Type 6 gives part parameter 37 the caption "EnvSens". The override must therefore look at the
  // class as well as the index, or this mixer value would take over a part's caption.
  EXPECT_STREQ(mixer.GetShortName(6), "Mix");
}

}  // namespace
