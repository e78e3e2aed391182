// A fresh instance with an empty data folder, as a host first sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/master_record.h"
#include "factory/audition.h"
#include "integration/instrument_host.h"
#include "programs/program.h"

namespace {

TEST(InstrumentStartUp, NamesTheDefaultPrograms) {
  CInstrumentHost host;
  CVSTSynthKIVO& synth = host.Instrument();
  char name[64];
  for (int n = 0; n < 128; ++n) {
    ASSERT_TRUE(synth.getProgramNameIndexed(0, n, name));
    EXPECT_EQ(std::string(name), "Preset " + std::to_string(n + 1));
  }
  EXPECT_FALSE(synth.getProgramNameIndexed(0, 128, name));
  synth.getProgramName(name);
  EXPECT_STREQ(name, "Preset 1");
  EXPECT_STREQ(synth.GetProgramStore().GetCurrentBankName(), "001 empty bank");

  // Part p plays program p; the host's MIDI program lists say so.
  MidiProgramName current;
  for (int part : {0, 5, 15}) {
    EXPECT_EQ(synth.getCurrentMidiProgram(part, &current), part);
    EXPECT_EQ(std::string(current.name), "Preset " + std::to_string(part + 1));
    EXPECT_EQ(current.midiBankLsb, 0);
  }
  MidiProgramName listed;
  listed.thisProgramIndex = 127;
  EXPECT_EQ(synth.getMidiProgramName(3, &listed), 128);
  EXPECT_STREQ(listed.name, "Preset 128");
  EXPECT_TRUE(synth.hasMidiProgramsChanged(0));
  EXPECT_FALSE(synth.hasMidiProgramsChanged(0));
}

TEST(InstrumentStartUp, HostReadsTheDefaultProgramAtItsAutomationIndexes) {
  CInstrumentHost host;
  CVSTSynthKIVO& synth = host.Instrument();
  CPIBase& parameters = synth.GetParameterInterface();
  const ProgramRecord& stored = *synth.GetProgramStore().GetPartProgram(0);
  for (int id = 0; id < kProgramParameters; ++id) {
    const int index = id < kAutomationSize ? parameters.GetAutomationIndex(id) : id;
    // The stored value over its range; a host reads its indexes within 0..1,
    // over the id's host range.
    const float range = parameters.GetParameterInfo(id)->Range;
    const HostValueRange host = parameters.GetHostRange(id);
    // (An id that holds one value only reads 0.)
    const float expected = index >= kInstrumentParameters ? stored[id] / range
                           : host.High > host.Low         ? (stored[id] - host.Low) / (host.High - host.Low)
                                                          : 0.0f;
    ASSERT_NEAR(synth.getParameter(index), index < kInstrumentParameters ? std::clamp(expected, 0.0f, 1.0f) : expected,
                1e-6f * std::max(1.0f, std::fabs(expected)))
        << "id " << id << " at index " << index;
  }
  // The stored values are the default program's, as loading makes them: the
  // voice count 0 becomes 8, a switch stored as 127 is on (its maximum, 1),
  // and the FM switch stays as stored (off) although the part held no FM
  // input before: a program plays the same on its first load as later.
  ProgramRecord defaults;
  CProgram::SetProgramDefaults(&defaults);
  const struct {
    int Id;
    float Stored;
  } cases[] = {{20, defaults[20]},     {36, defaults[36]},     {65, defaults[65]},   {85, defaults[85]},
               {186, defaults[186]},   {213, defaults[213]},   {1025, defaults[1025]}, {2000, defaults[2000]},
               {2271, defaults[2271]}, {344, 8.0f},            {151, 1.0f},          {160, 0.0f}};
  for (const auto& c : cases) {
    const int index = c.Id < kAutomationSize ? parameters.GetAutomationIndex(c.Id) : c.Id;
    const HostValueRange host = parameters.GetHostRange(c.Id);
    const float stored = index < kInstrumentParameters
                             ? host.Low + synth.getParameter(index) * (host.High - host.Low)
                             : synth.getParameter(index) * parameters.GetParameterInfo(c.Id)->Range;
    EXPECT_NEAR(stored, c.Stored, 1e-4) << c.Id;
  }
  // A few values by their own indexes: ids 1-55 keep their number.
  EXPECT_NEAR(synth.getParameter(20), 64.0f / 128, 1e-6);         // volume
  EXPECT_NEAR(synth.getParameter(36), 127.0f / 128, 1e-6);        // slot 1 amount
  EXPECT_NEAR(synth.getParameter(1025), 0.1f, 1e-6);              // an envelope time, range 1
  EXPECT_EQ(synth.getParameter(-1), 0.0f);
  char name[64] = "unchanged";
  synth.getParameterName(20, name);
  EXPECT_STREQ(name, parameters.GetParameterName(false, 20));
  synth.getParameterName(-5, name);
  EXPECT_STREQ(name, parameters.GetParameterName(false, 20));  // nothing written
}

TEST(InstrumentStartUp, SetParameterReachesTheCurrentPartsProgramAndEngine) {
  CInstrumentHost host;
  CVSTSynthKIVO& synth = host.Instrument();
  CPIBase& parameters = synth.GetParameterInterface();
  // An index above 511 is the id itself (700: a value stored as set).
  synth.setParameter(700, 0.5f);
  EXPECT_NEAR(synth.GetProgramStore().GetPartProgram(0)->Values[700], 0.5f * parameters.GetParameterInfo(700)->Range,
              1e-6);
  // An index below 512 goes through the automation map.
  const int index = parameters.GetAutomationIndex(213);  // LFO 1 wave
  ASSERT_NE(index, 213);
  synth.setParameter(index, 3.0f / parameters.GetHostRange(213).High);  // wave 3 of its list
  EXPECT_FLOAT_EQ(synth.GetProgramStore().GetPartProgram(0)->Values[213], 3.0f);
  EXPECT_EQ(host.Engine().Data.PartRecord[0][213].i, 3);
  EXPECT_NE(synth.GetProgramStore().GetPartProgram(1)->Values[213], 3.0f) << "other parts keep their programs";
  synth.setParameter(-3, 1.0f);  // ignored
}

TEST(InstrumentStartUp, EveryPartSoundsOnKeyOn) {
  CInstrumentHost host;
  EXPECT_EQ(host.Engine().Data.VoiceCount, 128);
  for (int part = 0; part < 16; ++part) {
    host.NoteOn(part, 60);
    const CStereo out = host.Render(4096);
    EXPECT_GT(Rms(out.Left, 0, out.Size()), 0.01) << "part " << part;
    EXPECT_EQ(host.HeldKeys(part), std::vector<int>{60}) << "part " << part;
    host.NoteOff(part, 60);
    host.Render(256);
  }
}

TEST(InstrumentStartUp, ProgramChangeOfAPartLoadsItsProgram) {
  CInstrumentHost host;
  CVSTSynthKIVO& synth = host.Instrument();
  // Program 9 of the slot gets a different LFO 1 wave; part 3 switches to it.
  synth.GetProgramStore().GetBank(0)->Programs[9].Record[213] = 4;
  synth.ProgramChange(3, 9);
  EXPECT_EQ(synth.GetProgramStore().GetPartProgramNumber(3), 9);
  EXPECT_EQ(host.Engine().Data.PartRecord[3][213].i, 4);
  EXPECT_EQ(host.Engine().PartMuted[3], 0);
  // The host's program change of the current part does the same for part 0.
  synth.setProgram(9);
  EXPECT_EQ(synth.GetProgramStore().GetPartProgramNumber(0), 9);
  EXPECT_EQ(host.Engine().Data.PartRecord[0][213].i, 4);
  char name[64];
  synth.getProgramName(name);
  EXPECT_STREQ(name, "Preset 10");
  host.NoteOn(0, 60);
  EXPECT_GT(Rms(host.Render(4096).Left, 0, 4096), 0.01);
}

TEST(InstrumentStartUp, MidiProgramChangeLoadsAndTellsTheHost) {
  CInstrumentHost host;
  CVSTSynthKIVO& synth = host.Instrument();
  synth.GetProgramStore().GetBank(0)->Programs[5].Record[213] = 2;
  for (int channel = 0; channel < 16; ++channel) synth.hasMidiProgramsChanged(channel);
  host.Send(0xC2, 5, 0);
  host.Render(64);
  EXPECT_EQ(synth.GetProgramStore().GetPartProgramNumber(2), 5);
  EXPECT_EQ(host.Engine().Data.PartRecord[2][213].i, 2);
  EXPECT_TRUE(synth.hasMidiProgramsChanged(2));
  EXPECT_FALSE(synth.hasMidiProgramsChanged(2));
  EXPECT_FALSE(synth.hasMidiProgramsChanged(1));
  host.NoteOn(2, 60);
  EXPECT_GT(Rms(host.Render(4096).Left, 0, 4096), 0.01) << "the part plays its new program";
}

TEST(InstrumentStartUp, CombinationProgramFillsFourPartsOnTheFirstChannel) {
  CInstrumentHost host;
  CVSTSynthKIVO& synth = host.Instrument();
  CProgram& programs = synth.GetProgramStore();
  for (int n = 8; n < 12; ++n) {
    programs.GetBank(0)->Programs[n].Record[359] = static_cast<float>(n == 8 ? 0 : 10 * n);
    programs.GetBank(0)->Programs[n].Record[360] = static_cast<float>(n == 8 ? 0 : 10 * n + 9);
  }
  programs.ToggleCombinationBank(5);
  synth.LoadCombination(5, 9);
  const int slot = programs.GetPartBankSlot(5);
  for (int k = 0; k < 4; ++k) {
    const int part = 4 + k;
    EXPECT_EQ(programs.GetPartBankSlot(part), slot);
    EXPECT_EQ(programs.GetPartProgramNumber(part), 8 + k);
    EXPECT_EQ(host.Engine().Data.PartMixerRecord[part][PartMixer::kMidiChannel].i, 4);
    EXPECT_EQ(host.Engine().PartMuted[part], 0);
  }
  EXPECT_EQ(host.Engine().Data.PartMixerRecord[5][PartMixer::kKeyLow].i, 90);
  EXPECT_EQ(host.Engine().Data.PartMixerRecord[5][PartMixer::kKeyHigh].i, 99);
  // Channel 5 now plays part 4 (every key) and the part whose range holds 95.
  host.NoteOn(4, 95);
  host.Render(512);
  EXPECT_EQ(host.HeldKeys(4), std::vector<int>{95});
  EXPECT_EQ(host.HeldKeys(5), std::vector<int>{95});
  EXPECT_TRUE(host.HeldKeys(6).empty());
}

}  // namespace

// A fresh instance with the installed data folder: the factory bank is in
// slot 0, part p plays program p, and every one of the 16 parts sounds.
TEST(InstrumentStartUp, PlaysTheFactoryBankOnEveryPart) {
  audition::CPlayer player(KIVO_FACTORY_DATA_DIR);
  CVSTSynthKIVO& synth = player.Instrument();
  CProgram& store = synth.GetProgramStore();
  auto bank = std::make_unique<CProgram>();
  const std::string bankFile = std::string(KIVO_FACTORY_DATA_DIR) + "Bank/KivoFactory.kdb";
  ASSERT_TRUE(bank->LoadBankFile(bankFile.c_str(), "KivoFactory"));
  char name[64];
  for (int part = 0; part < kEngineParts; ++part) {
    SCOPED_TRACE(part);
    EXPECT_EQ(store.GetPartBankSlot(part), 0);
    EXPECT_EQ(store.GetPartProgramNumber(part), part);
    MidiProgramName current;
    EXPECT_EQ(synth.getCurrentMidiProgram(part, &current), part);
    EXPECT_STREQ(current.name, bank->GetProgramName(0, part));
    EXPECT_EQ(store.GetPartSynthType(part), CProgram::ClampSynthType(bank->GetBank(0)->Programs[part].Record[0]));
  }
  ASSERT_TRUE(synth.getProgramNameIndexed(0, 127, name));
  EXPECT_STREQ(name, bank->GetBank(0)->Programs[127].Name);
  EXPECT_STREQ(store.GetPartBankName(0), "KivoFactory");
  EXPECT_STREQ(store.GetPartBankName(15), "KivoFactory");
  // Templates 1-6 are designed sounds, not the zero records of no data.
  for (int t = 1; t < kSynthTypes; ++t) EXPECT_EQ(CProgram::ClampSynthType((*store.GetTemplate(t))[0]), t);
  EXPECT_NE((*store.GetTemplate(6))[20], 0.0f);

  // Channel p + 1 plays part p: a note on each part in turn, the others
  // muted so that only that part's sound is heard (over the note's quarter
  // second: a drum of the start-up set is gone before its end).
  CEngineData& engine = synth.GetEngine().Data;
  for (int part = 0; part < kEngineParts; ++part) {
    SCOPED_TRACE(part);
    for (int p = 0; p < kEngineParts; ++p) engine.PartMixerRecord[p][PartMixer::kMute].i = p == part ? 0 : 1;
    player.UseChannel(part);
    const int frames = audition::kRate / 4;
    const audition::Take take = player.Play({{0, 60, 110}, {frames, 60, 0}}, frames, frames);
    EXPECT_GT(audition::Measure(take, 0, frames).HeldRmsDb, -50.0);
  }
}
