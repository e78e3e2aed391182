// Display texts of part parameters, part mixer values and master values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "params/pi_base.h"
#include "part_conversion_fixture.h"

namespace {

// A stored program value, or an engine value of the part (T: PartTargetRecord,
// R: PartRecord), set before the text is read.
struct Preset {
  char Kind;  // 'x' program, 'T' target record, 'R' part record
  int Id;
  float Value;
};

struct DisplayCase {
  int Id;
  float X;
  std::vector<Preset> Presets;
  const char* Expected;
};

class ParameterDisplayTest : public PartConversionTest {
 protected:
  // Presets are written before X, so X wins if a preset names the same id. Engine values go
  // straight into the records without a conversion, which lets a case choose exactly what the
  // formatter reads. The returned string is a copy and survives the next call.
  std::string Display(const DisplayCase& c) {
    float* program = Program(0);
    for (const Preset& p : c.Presets) {
      if (p.Kind == 'x') program[p.Id] = p.Value;
      else if (p.Kind == 'T') Targets(0)[p.Id] = p.Value;
      else Record(0)[p.Id].f = p.Value;
    }
    program[c.Id] = c.X;
    return Parameters->GetParameterDisplay(program, 0, c.Id);
  }
};

// Program and engine values stay set from one case to the next, because the fixture is built once
// for the whole list. A case whose text depends on another parameter must therefore preset that
// parameter itself instead of counting on a default.
TEST_F(ParameterDisplayTest, TextsById) {
  // Some texts come from the stored value: id 148 shows it minus 48, so 48 reads +0, and id 180
  // turns 60 into +12. Others come from the engine value: id 60 turns 0.75 into 2 * 0.75 - 1 =
  // +0.50. Others again depend on a second parameter: id 153 is a ratio while id 152 is 1 and a
  // frequency while it is 0. Id 5 cuts 70.7 to 70 instead of rounding it, and id 344 reads both 0
  // and 40 as 8 voices.
  const std::vector<DisplayCase> cases = {
      {1, 127, {}, " 50.39"},
      {3, 63, {}, "  0.00"},
      {58, 127, {}, "100.00"},
      {4, 20, {}, " 2.50"},
      {7, 0, {{'T', 7, 0.5f}}, "0.50"},
      {13, 0, {{'T', 13, -0.25f}}, "-0.250"},
      {14, 0, {{'T', 14, -0.5f}}, "-3.200"},
      {16, 127, {}, "20.00 kHz"},
      {16, 63.5f, {}, "640.0 Hz"},
      {22, 0, {}, "20.00 Hz"},
      {18, 127, {}, "+30 dB"},
      {18, 1, {}, "-10 dB"},
      {19, 0, {}, "0.000"},
      {20, 127, {}, "+40 dB"},
      {20, 1, {}, "-40 dB"},
      {20, 0, {}, "-100 dB"},
      {20, 64, {}, " +0 dB"},
      {21, 64, {}, "+0"},
      {21, 0, {}, "-64"},
      {23, 0, {{'T', 23, 0.5f}}, "   32"},
      {24, 127, {}, "+20 dB"},
      {27, 0, {}, "-50 dB"},
      {31, 0, {{'T', 31, 0.25f}}, "0.25"},
      {59, 0, {{'T', 59, 0.001f}}, "0.00100"},
      {60, 0, {{'T', 60, 0.75f}}, "+0.50"},
      {62, 0, {}, "Off"},
      {62, 127, {}, "+64 dB"},
      {85, 0, {{'x', 65, 0}}, ""},
      {85, 0, {{'x', 65, 1}}, "Pitch"},
      {145, 0, {}, " 0.0 ms"},
      {187, 100, {}, "7.58 s"},
      {148, 48, {}, " +0"},
      {180, 60, {}, "+12"},
      {153, 12, {{'x', 152, 1}}, "1:3"},
      {153, 0, {{'x', 152, 0}, {'x', 151, 0}, {'R', 153, 0.25f}, {'R', 148, 0.25f}}, "86.13 Hz"},
      {161, 50, {{'x', 160, 0}, {'x', 159, 1}}, " +2"},
      {324, 50, {{'x', 323, 1}}, " +2"},
      {324, 0, {{'x', 323, 0}, {'R', 324, 0.25f}, {'R', 148, 0.25f}}, "86.13 Hz"},
      {154, 100, {{'x', 152, 0}}, "+100.0 ct"},
      {154, 50, {{'x', 152, 0}}, "+0.00 ct"},
      {171, 40, {{'x', 169, 0}}, "-4.00 ct"},
      {162, 0, {{'x', 160, 1}, {'R', 162, 0.0625f}}, "2.0000"},
      {149, 0, {}, "-100.0 ct"},
      {188, 0, {{'R', 188, 0.5f}}, "0.500"},
      {214, 127, {}, "1.000"},
      {282, 0, {}, "0.000"},
      {215, 64, {{'x', 216, 4}}, "1/4-   "},
      {223, 64, {{'x', 224, 1}}, "1/4-   "},
      {219, 127, {{'x', 220, 0}}, "689.06"},
      {230, 0, {{'R', 230, 0.5f}}, "1.00"},
      {279, 0, {{'R', 279, 0.5f}}, "2.692"},
      {280, 127, {}, " 0.10"},
      {281, 0, {{'T', 281, 0.001f}}, "0.1 ms"},
      {281, 0, {{'T', 281, 0.5f}}, " 46 ms"},
      {283, 0, {{'T', 283, 0.5f}}, "0.50"},
      {286, 127, {{'x', 291, 1}}, "1/4    "},
      {287, 127, {{'x', 291, 0}}, " 728 ms"},
      {290, 0, {{'R', 290, 500}}, "500 Hz"},
      {293, 0, {{'R', 293, 2500}}, " 2.5 k"},
      {294, 0, {{'T', 294, 0.5f}}, "0.500"},
      {295, 127, {}, " +0 dB"},
      {295, 0, {}, "-20 dB"},
      {296, 127, {}, "+48 dB"},
      {298, 64, {}, "1.00"},
      {298, 96, {}, "10.00"},
      {338, 0, {{'R', 338, -0.25f}}, "-0.50"},
      {341, 0, {{'R', 341, 0.5f}}, "96.000"},
      {390, 0, {}, "-1.00"},
      {155, 2, {}, "Square"},
      {344, 4, {}, "4 v"},
      {344, 0, {}, "8 v"},
      {344, 40, {}, "8 v"},
      {5, 70.7f, {}, "70"},
  };
  for (const DisplayCase& c : cases) {
    EXPECT_EQ(Display(c), c.Expected) << "id " << c.Id << " x " << c.X;
  }
}

// The same amount needs different units depending on what the slot connects. An amount of 96 is
// (96 - 64) / 64 = +0.50 on a plain route and +30 dB from velocity to a mixer input. Key tracking
// shows a quarter of that per octave: 0.125, rounded to +0.13, and 7.5 dB.
TEST_F(ParameterDisplayTest, ModulationAmountTextsFollowTheSlotsRoute) {
  struct AmountCase {
    int Source, Destination;
    float X;
    const char* Expected;
  };
  const AmountCase cases[] = {
      {0, 2, 96, ""},                    // no source: empty
      {5, 2, 96, "+0.50"},               // plain amount
      {1, 2, 96, "+0.13/Oct"},           // key track on a level: per octave
      {3, 8, 96, "+30.0 dB"},            // velocity on a mixer input
      {1, 8, 96, "+7.5 dB/Oct"},         // key track on a mixer input
      {5, 0, 87, "+0:01:00"},            // pitch step: one semitone
      {5, 0, 19, "-3:08:00"},            // pitch step: three octaves and eight semitones down
      {1, 0, 65, "+00:00:005/Oct"},      // key track on pitch: half a cent per octave
      {1, 0, 116, "+1:00:00/Oct"},       // one octave per octave
  };
  float* program = Program(0);
  for (const AmountCase& c : cases) {
    // Slot 3 is spread over three ids: source 68, destination 88 and amount 39. Only the amount's
    // text is read, so all three have to be set before the call.
    program[65 + 3] = static_cast<float>(c.Source);
    program[85 + 3] = static_cast<float>(c.Destination);
    program[36 + 3] = c.X;
    EXPECT_STREQ(Parameters->GetParameterDisplay(program, 0, 39), c.Expected)
        << "source " << c.Source << " destination " << c.Destination << " x " << c.X;
  }
}

// The return value is the note's length and the text its name. With 24 for 1/16 a whole note is
// 384 and 4/1 is 1536; half as much again is 2304, the dotted length that the dash marks. Numbers
// below or above the list give the same 24 as entry 4.
TEST_F(ParameterDisplayTest, SyncNotesAndFormatters) {
  char text[16];
  EXPECT_EQ(Parameters->FormatSyncNote(4.2f, text), 24);
  EXPECT_STREQ(text, "1/16   ");
  EXPECT_EQ(Parameters->FormatSyncNote(23.0f, text), 2304);
  EXPECT_STREQ(text, "4/1-   ");
  EXPECT_EQ(Parameters->FormatSyncNote(-5.0f, text), 24);
  EXPECT_EQ(Parameters->FormatSyncNote(1e30f, text), 24);

  const struct {
    float Value;
    int32_t Unit;
    const char* Expected;
  } values[] = {
      {25000, CPIBase::kUnitHz, "20.00 kHz"}, {1500, CPIBase::kUnitHz, " 1.50 kHz"},
      {150, CPIBase::kUnitHz, "150.0 Hz"},    {15, CPIBase::kUnitHz, "15.00 Hz"},
      {1.5f, CPIBase::kUnitHz, "1.500 Hz"},   {150, CPIBase::kUnitSeconds, "150 s"},
      {15, CPIBase::kUnitSeconds, "15.0 s"},  {1.5f, CPIBase::kUnitSeconds, "1.50 s"},
      {0.5f, CPIBase::kUnitSeconds, "0.500 s"}, {0.05f, CPIBase::kUnitSeconds, "50.0 ms"},
  };
  // Unit and size together choose the format. 0.05 s becomes 50.0 ms, larger values lose decimals,
  // and 25000 Hz is held at 20.00 kHz.
  for (const auto& v : values) {
    CPIBase::FormatValue(v.Value, v.Unit, text, sizeof(text));
    EXPECT_STREQ(text, v.Expected) << v.Value;
  }
  // The scale is centred on 50 and grows with the square of the distance, keeping the sign. For 55
  // that is (5 / 50)^2 * 100 = +1.00 ct, and 0 reaches the full -100 ct.
  CPIBase::FormatCents(0, text, sizeof(text));
  EXPECT_STREQ(text, "-100.0 ct");
  CPIBase::FormatCents(55, text, sizeof(text));
  EXPECT_STREQ(text, "+1.00 ct");
  // A text longer than the given buffer is cut, never written past it.
  char small[6];
  // The array is larger than the size of 4 passed below, so a write past the limit would replace
  // the marker in the last byte. Three characters and the terminating zero fill the four bytes.
  std::memset(small, 'z', sizeof(small));
  CPIBase::FormatValue(1500, CPIBase::kUnitHz, small, 4);
  EXPECT_STREQ(small, " 1.");
  EXPECT_EQ(small[5], 'z');
}

// EXPECT_EQ on two char pointers compares addresses, which is what shows that the buffer is
// shared. Part texts and master texts use the same one, so a caller who needs a text after the
// next call must copy it.
TEST_F(ParameterDisplayTest, OneSharedBufferOverwrittenByTheNextCall) {
  float* program = Program(0);
  program[20] = 127;
  program[148] = 60;
  const char* first = Parameters->GetParameterDisplay(program, 0, 20);
  EXPECT_STREQ(first, "+40 dB");
  const char* second = Parameters->GetParameterDisplay(program, 0, 148);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "+12");
  Programs->SetMasterSetting(12, 127);
  EXPECT_EQ(Parameters->GetMasterText(12), first);
  EXPECT_STREQ(first, "endless");
}

TEST_F(ParameterDisplayTest, IdsAndNumbersOutsideTheirRangesGiveAnEmptyText) {
  float* program = Program(0);
  for (int id : {-1, -1000, 2272, 100000}) {
    // Without a text left behind, a call that returned early and did not clear the buffer could
    // still look right.
    Parameters->GetParameterDisplay(program, 0, 20);  // leaves a text behind
    EXPECT_STREQ(Parameters->GetParameterDisplay(program, 0, id), "") << id;
  }
  EXPECT_STREQ(Parameters->GetParameterDisplay(nullptr, 0, 20), "");
  EXPECT_STREQ(Parameters->GetPartMixerText(32, 0), "");
  EXPECT_STREQ(Parameters->GetPartMixerText(-1, 0), "");
  EXPECT_STREQ(Parameters->GetPartMixerText(2, 16), "");
  EXPECT_STREQ(Parameters->GetPartMixerText(2, -1), "");
  EXPECT_STREQ(Parameters->GetMasterText(128), "");
  EXPECT_STREQ(Parameters->GetMasterText(-1), "");
  // A part outside 0-15 has no engine values, and nothing is read for it.
  program[13] = 5;
  // The text of id 13 comes from the target record and not from the program, so the stored 5 must
  // not show up. With no record to read, the value counts as zero.
  EXPECT_STREQ(Parameters->GetParameterDisplay(program, 99, 13), "+0.000");
  // Huge and non-finite stored values stay inside the buffer and do not overflow.
  for (float x : {3e38f, -3e38f, std::numeric_limits<float>::quiet_NaN()}) {
    // These ids take different routes to a text: decibels, semitones, ratios, voice counts and a
    // plain number. Converting such floats to an integer without a limit is undefined in C++, and
    // NaN fails every ordered comparison, so a limit has to catch it explicitly.
    for (int id : {18, 20, 148, 153, 295, 296, 344, 2000}) {
      program[id] = x;
      const char* text = Parameters->GetParameterDisplay(program, 0, id);
      // The length must be strictly below the buffer size, because the terminating zero needs a
      // byte as well.
      EXPECT_LT(std::strlen(text), static_cast<size_t>(kDisplayTextSize)) << id;
    }
  }
}

// Each setting goes through the program store for part 1 and is read back by its number. Number 3
// is shown around 64, so 64 reads +0 and 0 reads -64.
TEST_F(ParameterDisplayTest, PartMixerTexts) {
  struct MixerCase {
    int N;
    float S;
    const char* Expected;
  };
  const MixerCase cases[] = {
      {0, 0.5f, "   0.500"}, {1, 127, "   1.000"}, {2, 0, " off"},  {2, 127, " +11 dB"},
      {3, 64, "+0"},         {3, 0, "-64"},        {7, 3, "MIDI ch 3"}, {12, 5, "5"},
  };
  for (const MixerCase& c : cases) {
    Programs->SetPartSetting(1, c.N, c.S);
    EXPECT_STREQ(Parameters->GetPartMixerText(c.N, 1), c.Expected) << c.N;
  }
  // Key split: a text only while the low key is below the high key.
  Programs->SetPartSetting(1, 5, 0);
  Programs->SetPartSetting(1, 6, 127);
  EXPECT_STREQ(Parameters->GetPartMixerText(5, 1), "nosplit");
  // Low and high key are now both 127. Equal keys do not count as a range, so the text is a dash.
  Programs->SetPartSetting(1, 5, 127);
  EXPECT_STREQ(Parameters->GetPartMixerText(6, 1), "-");
  // Mute and solo leave the previous text in the buffer.
  Parameters->GetPartMixerText(2, 1);
  // The copy matters: the calls below return the same buffer, and comparing it with a kept pointer
  // would succeed whatever it held.
  const std::string before = Parameters->GetPartMixerText(3, 1);
  EXPECT_EQ(Parameters->GetPartMixerText(9, 1), before);
  EXPECT_EQ(Parameters->GetPartMixerText(11, 1), before);
}

// Number 12 doubles every ten steps from 0.05 s: step 100 is 0.05 * 2^10 = 51.20 s and step 110 is
// 102.4 s. At 127 the word "endless" replaces the time.
TEST_F(ParameterDisplayTest, MasterTexts) {
  struct MasterCase {
    int N;
    float S;
    const char* Expected;
  };
  const MasterCase cases[] = {
      {6, 0, " off"},        {6, 128, " +12 dB"},    {7, 64, " +0"},      {7, 0, "-64"},
      {8, 128, "   1.000"},  {11, 0, " 0.000 s"},    {12, 127, "endless"}, {12, 0, " 0.05 s"},
      {12, 100, " 51.20 s"}, {12, 110, " 102.4 s"},  {13, 0, "  1.0 m"},   {14, 64, " 0.50"},
      {19, 128, " 0.10"},    {20, 128, "  93 ms"},   {20, 0, " 0.0 ms"},  {22, 128, " 0.99"},
      {3, 5, "5"},
  };
  // The expected texts hold for 44100 Hz, so the rate is fixed here instead of relying on the
  // interface's initial state.
  Parameters->SetSampleRate(44100);
  for (const MasterCase& c : cases) {
    Programs->SetMasterSetting(c.N, c.S);
    EXPECT_STREQ(Parameters->GetMasterText(c.N), c.Expected) << c.N << " " << c.S;
  }
}

}  // namespace
