// The instance state chunk as a host and a plug-in validator use it: what one
// instance saves, a fresh instance restores exactly, and a damaged chunk
// changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "integration/instrument_host.h"
#include "midi/controller_map.h"
#include "midi/midi.h"
#include "programs/hostile_values.h"
#include "platform/random.h"
#include "sequencer/arpeggiator.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_list.h"

namespace {

std::vector<uint8_t> SavedChunk(CVSTSynthKIVO& synth) {
  void* data = nullptr;
  const VstInt32 size = synth.getChunk(&data, false);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  return size > 0 && bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
}

void Restore(CVSTSynthKIVO& synth, std::vector<uint8_t> chunk) {
  synth.setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), false);
}

// The learned controllers are process-wide: each test leaves the built-in map.
class StateChunk : public ::testing::Test {
 protected:
  void TearDown() override {
    gControllerMap.SetBuiltIn();
    gAssignAxis = -1;
  }
};

// What a person does to an instance in a session: every automatable
// parameter of part 0 moved, programs of other parts edited and renamed, pads
// assigned and moved, patterns and a song programmed, a controller learned,
// the mixer and master changed, tempo and clock sync set.
void EditSession(CInstrumentHost& host) {
  CVSTSynthKIVO& synth = host.Instrument();
  CPIBase& parameters = synth.GetParameterInterface();
  CProgram& programs = synth.GetProgramStore();
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int index = 0; index < kAutomationSize; ++index) synth.setParameter(index, unit(random));

  for (int part : {3, 5, 9}) {
    float* program = programs.GetPartProgram(part)->Values;
    parameters.SetPartParameter(program, 0.30f, part, 20, 0, 0);
    parameters.SetPartParameter(program, 0.123f, part, 16, 0, 0);
    programs.SetCurrentPart(part);
    programs.SetProgramName(programs.GetPartProgramNumber(part), "Edited");
    programs.SetLabel(2, "Lead");
  }
  parameters.SetAssignAxis(0, true);
  parameters.SetAssignment(3, 16, 32);
  parameters.SetAssignAxis(5, true);
  parameters.SetAssignment(3, 16, -20);
  parameters.SetAssignment(5, 224, 63);
  parameters.SetAssignAxis(0, false);
  float* program3 = programs.GetPartProgram(3)->Values;
  parameters.SetPartParameter(program3, 0.9f, 3, 299, 1, 0);

  CSequencer& sequencer = *synth.GetSequencer();
  sequencer.SetStep(200, 5, {60, 3, 90, 10, 7, 80, 0, 1, 4});
  sequencer.SetPatternRange(200, 2, 40);
  sequencer.SetStep(511, 63, {30, 0, 127, 127, 2, 255, 1, 0, 9});
  sequencer.SetEditSelection(1, 2, 3);
  sequencer.SetTempo(97.5f);
  sequencer.SetShuffle(12.5f);
  CSongList& song = *synth.GetSongList();
  song.SetEntry(2, 10, 200, 3);
  song.SetEntry(15, 255, 511, -5);
  song.SetFlag(15, 255, true);
  song.SetLoopEnd(20);
  song.SetLoopStart(4);
  synth.GetMidi()->AssignController(kParamClassPart, 16, 74);
  synth.GetArpeggiator()->SetTempo(133.0f);
  synth.GetMidi()->SetClockSync(true);

  parameters.SetPartMixerParameter(PartMixer::kVolume, 4, 0.25f);
  parameters.SetPartMixerParameter(PartMixer::kMute, 6, 1.0f / 128);
  parameters.SetPartMixerParameter(PartMixer::kMidiChannel, 7, 2.0f / 128);
  parameters.SetMasterParameter(6, 0.8f);
  programs.SetCurrentPart(3);
}

void ExpectSameInstance(CVSTSynthKIVO& a, CVSTSynthKIVO& b) {
  CProgram& pa = a.GetProgramStore();
  CProgram& pb = b.GetProgramStore();
  EXPECT_EQ(pa.GetCurrentPart(), pb.GetCurrentPart());
  for (int part = 0; part < kProgramParts; ++part) {
    SCOPED_TRACE(part);
    EXPECT_EQ(pa.GetPartProgramNumber(part), pb.GetPartProgramNumber(part));
    EXPECT_EQ(pa.GetPartBankSlot(part), pb.GetPartBankSlot(part));
    EXPECT_STREQ(pa.GetProgramName(part, -1), pb.GetProgramName(part, -1));
    for (int id = 0; id < kProgramParameters; ++id)
      EXPECT_EQ((*pa.GetPartProgram(part))[id], (*pb.GetPartProgram(part))[id]) << "id " << id;
    for (int n = 0; n < kPartSettingCount; ++n) EXPECT_EQ(pa.GetPartSetting(part, n), pb.GetPartSetting(part, n)) << n;
  }
  for (int n = 0; n < kMasterSettingCount; ++n) EXPECT_EQ(pa.GetMasterSetting(n), pb.GetMasterSetting(n)) << n;
  for (int index = 0; index < kInstrumentParameters; ++index)
    ASSERT_EQ(a.getParameter(index), b.getParameter(index)) << index;
  CSequencer& sa = *a.GetSequencer();
  CSequencer& sb = *b.GetSequencer();
  for (int p = 0; p < kSequencerPatterns; ++p) {
    ASSERT_EQ(sa.GetPattern(p).StartStep, sb.GetPattern(p).StartStep) << p;
    ASSERT_EQ(sa.GetPattern(p).EndStep, sb.GetPattern(p).EndStep) << p;
    for (int s = 0; s < kPatternSteps; ++s) {
      SequencerStep x, y;
      sa.GetStep(p, s, x);
      sb.GetStep(p, s, y);
      ASSERT_EQ(x, y) << p << " step " << s;
    }
  }
  EXPECT_EQ(sa.GetTempo(), sb.GetTempo());
  EXPECT_EQ(sa.GetShuffle(), sb.GetShuffle());
  for (int t = 0; t < kSongTracks; ++t)
    for (int bar = 0; bar < kSongBars; ++bar) {
      ASSERT_EQ(a.GetSongList()->GetPattern(t, bar), b.GetSongList()->GetPattern(t, bar));
      ASSERT_EQ(a.GetSongList()->GetTranspose(t, bar), b.GetSongList()->GetTranspose(t, bar));
      ASSERT_EQ(a.GetSongList()->GetFlag(t, bar), b.GetSongList()->GetFlag(t, bar));
    }
  EXPECT_EQ(a.GetSongList()->GetLoopStart(), b.GetSongList()->GetLoopStart());
  EXPECT_EQ(a.GetSongList()->GetLoopEnd(), b.GetSongList()->GetLoopEnd());
  EXPECT_EQ(a.GetArpeggiator()->GetTempo(), b.GetArpeggiator()->GetTempo());
  EXPECT_EQ(a.GetMidi()->GetClockSync(), b.GetMidi()->GetClockSync());
}

// The same notes on several parts, from the same random state.
CStereo PlayPhrase(CInstrumentHost& host) {
  gRandom.Reset();
  for (int channel : {0, 2, 3, 5, 9}) host.NoteOn(channel, 60 + channel, 100, 40 * channel);
  CStereo out = host.RenderSeconds(0.4);
  for (int channel : {0, 2, 3, 5, 9}) host.NoteOff(channel, 60 + channel);
  out.Append(host.RenderSeconds(0.3));
  return out;
}

TEST_F(StateChunk, AFreshInstanceRestoresTheWholeSessionExactly) {
  CInstrumentHost source;
  EditSession(source);
  const std::vector<uint8_t> chunk = SavedChunk(source.Instrument());
  ASSERT_GT(chunk.size(), 12u);
  // The host asks twice per save (size, then data): the same bytes.
  EXPECT_EQ(SavedChunk(source.Instrument()), chunk);
  // Only the bank slots in use travel: far less than 16 banks of 128 programs.
  EXPECT_LT(chunk.size(), 2000000u);

  // The learned controller comes back with the chunk, not from the process.
  gControllerMap.SetBuiltIn();
  CInstrumentHost restored;
  Restore(restored.Instrument(), chunk);
  ExpectSameInstance(source.Instrument(), restored.Instrument());
  EXPECT_EQ(restored.Instrument().GetMidi()->FindController(kParamClassPart, 16), 74);
  EXPECT_STREQ(restored.Instrument().GetProgramStore().GetProgramName(5, -1), "Edited");
  const ProgramRecord& edited = *restored.Instrument().GetProgramStore().GetPartProgram(9);
  EXPECT_FLOAT_EQ(edited[20] / restored.Instrument().GetParameterInterface().GetParameterInfo(20)->Range, 0.30f);
  EXPECT_EQ(SavedChunk(restored.Instrument()), chunk);

  // What sounds: the saved instance, reopened in place, and the fresh one
  // play the same notes sample for sample.
  Restore(source.Instrument(), chunk);
  EXPECT_EQ(SavedChunk(source.Instrument()), chunk);
  const CStereo a = PlayPhrase(source);
  const CStereo b = PlayPhrase(restored);
  ASSERT_GT(Peak(b.Left), 1e-3);
  ExpectCleanSignal(b.Left);
  ASSERT_EQ(a.Size(), b.Size());
  for (size_t i = 0; i < a.Size(); ++i) {
    ASSERT_EQ(a.Left[i], b.Left[i]) << "frame " << i;
    ASSERT_EQ(a.Right[i], b.Right[i]) << "frame " << i;
  }
}

TEST_F(StateChunk, RestoredMixerReachesTheEngine) {
  CInstrumentHost source;
  CPIBase& parameters = source.Instrument().GetParameterInterface();
  parameters.SetPartMixerParameter(PartMixer::kMute, 0, 1.0f / 128);
  parameters.SetPartMixerParameter(PartMixer::kMidiChannel, 1, 9.0f / 128);
  parameters.SetPartMixerParameter(PartMixer::kVolume, 2, 0.0f);
  const std::vector<uint8_t> chunk = SavedChunk(source.Instrument());

  CInstrumentHost restored;
  Restore(restored.Instrument(), chunk);
  const CEngineData& data = restored.Engine().Data;
  EXPECT_EQ(data.PartMixerRecord[0][PartMixer::kMute].i, 1);
  EXPECT_EQ(data.PartMixerRecord[1][PartMixer::kMidiChannel].i, 9);
  EXPECT_EQ(data.PartMixerRecord[2][PartMixer::kVolume].f, data.PartMixerTargets[2][PartMixer::kVolume]);
  // Part 0 (muted) and part 2 (volume 0) are silent; part 1 plays on channel 9.
  restored.NoteOn(0, 60);
  restored.NoteOn(2, 62);
  EXPECT_LT(Peak(restored.RenderSeconds(0.3).Left), 1e-4);
  restored.NoteOn(9, 64);
  EXPECT_GT(Peak(restored.RenderSeconds(0.3).Left), 1e-3);
}

TEST_F(StateChunk, ACombinationBankComesBackOnItsFourParts) {
  CInstrumentHost source;
  CVSTSynthKIVO& synth = source.Instrument();
  synth.GetProgramStore().ToggleCombinationBank(4);
  synth.ProgramChange(4, 9);  // parts 4-7 play programs 8-11
  const std::vector<uint8_t> chunk = SavedChunk(synth);

  CInstrumentHost restored;
  Restore(restored.Instrument(), chunk);
  const CProgram& programs = restored.Instrument().GetProgramStore();
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(programs.IsPartInCombinationBank(4 + k));
    EXPECT_EQ(programs.GetPartProgramNumber(4 + k), 8 + k);
  }
  for (int part = 0; part < kProgramParts; ++part) {
    EXPECT_EQ(programs.IsPartInCombinationBank(part), synth.GetProgramStore().IsPartInCombinationBank(part));
    EXPECT_EQ(programs.GetPartProgramNumber(part), synth.GetProgramStore().GetPartProgramNumber(part));
  }
  EXPECT_EQ(SavedChunk(restored.Instrument()), chunk);
}

TEST_F(StateChunk, VersionOneChunksStillLoad) {
  // A version 1 chunk of today's build: the program number, part programs
  // and part and master settings.
  std::vector<uint8_t> chunk = {'K', 'I', 'V', 'S', 1, 0, 0, 0, 0, 0, 0, 0, 'I', 'N', 'S', 'T', 4, 0, 0, 0, 17, 0, 0, 0,
                                'S', 'E', 'T', 'S', 0x44, 0x0A, 0, 0};
  auto put = [&chunk](uint32_t v) {
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  CInstrumentHost reference;
  CProgram& programs = reference.Instrument().GetProgramStore();
  put(2);
  for (int part = 0; part < kProgramParts; ++part) put(static_cast<uint32_t>(part == 4 ? 40 : part));
  for (int part = 0; part < kProgramParts; ++part)
    for (int n = 0; n < kPartSettingCount; ++n) {
      float v = programs.GetPartSetting(part, n);
      if (part == 3 && n == PartMixer::kMidiChannel) v = 11.0f;
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      put(bits);
    }
  for (int n = 0; n < kMasterSettingCount; ++n) {
    const float v = programs.GetMasterSetting(n);
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put(bits);
  }
  const uint32_t size = static_cast<uint32_t>(chunk.size());
  for (int i = 0; i < 4; ++i) chunk[8 + i] = static_cast<uint8_t>(size >> (8 * i));

  CInstrumentHost restored;
  ASSERT_TRUE(restored.Instrument().RestoreStateChunk(chunk.data(), static_cast<int64_t>(chunk.size())));
  EXPECT_EQ(restored.Instrument().getProgram(), 17);
  EXPECT_EQ(restored.Instrument().GetProgramStore().GetCurrentPart(), 2);
  EXPECT_EQ(restored.Instrument().GetProgramStore().GetPartProgramNumber(4), 40);
  EXPECT_EQ(restored.Engine().Data.PartMixerRecord[3][PartMixer::kMidiChannel].i, 11);
}

// Values no reader may keep (not a number, infinite, a curve point beyond
// its curve) in the bank and song sections are repaired as the program file
// readers repair them: the restored programs (the one loaded, another of its
// bank, one of the song bank) hold what a program load keeps, the host reads
// finite values, and a second save gives the same chunk.
TEST_F(StateChunk, ValuesNoReaderMayKeepAreRepaired) {
  CInstrumentHost source;
  CProgram& programs = source.Instrument().GetProgramStore();
  ProgramRecord* planted[] = {programs.GetPartProgram(0),
                              &programs.GetBank(programs.GetPartBankSlot(0))->Programs[77].Record,
                              &programs.GetSongBank()->Programs[3].Record};
  for (ProgramRecord* r : planted) hostile::Plant(r);
  const std::vector<uint8_t> chunk = SavedChunk(source.Instrument());

  CInstrumentHost restored;
  Restore(restored.Instrument(), chunk);
  CVSTSynthKIVO& synth = restored.Instrument();
  CProgram& got = synth.GetProgramStore();
  const ProgramRecord* read[] = {got.GetPartProgram(0), &got.GetBank(got.GetPartBankSlot(0))->Programs[77].Record,
                                 &got.GetSongBank()->Programs[3].Record};
  ASSERT_EQ(got.GetPartProgramNumber(0), 0);
  for (const ProgramRecord* r : read) hostile::ExpectRepaired(*r, "restored");
  for (const hostile::Value& v : hostile::ProgramValues()) {
    const VstInt32 index = v.Id < 512 ? synth.GetParameterInterface().GetAutomationIndex(v.Id) : v.Id;
    EXPECT_TRUE(std::isfinite(synth.getParameter(index))) << "id " << v.Id;
  }
  EXPECT_EQ(SavedChunk(synth), SavedChunk(synth));
  Restore(source.Instrument(), SavedChunk(synth));
  EXPECT_EQ(SavedChunk(source.Instrument()), SavedChunk(synth)) << "the repaired state is stable";
  restored.NoteOn(0, 60);
  ExpectCleanSignal(restored.RenderSeconds(0.3).Left);
}

// Every way a chunk can be damaged leaves the instance as it was: its own
// chunk is the same before and after.
TEST_F(StateChunk, DamagedChunksAreRefusedAndChangeNothing) {
  CInstrumentHost source;
  EditSession(source);
  const std::vector<uint8_t> good = SavedChunk(source.Instrument());
  gControllerMap.SetBuiltIn();

  auto setUint32 = [](std::vector<uint8_t>& c, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) c[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto fixSize = [&](std::vector<uint8_t>& c) { setUint32(c, 8, static_cast<uint32_t>(c.size())); };
  // The sections of the good chunk, by tag.
  struct Section {
    std::string Tag;
    size_t Body;
    uint32_t Length;
  };
  std::vector<Section> sections;
  for (size_t pos = 12; pos + 8 <= good.size();) {
    const uint32_t length = good[pos + 4] | good[pos + 5] << 8 | good[pos + 6] << 16 | good[pos + 7] << 24;
    sections.push_back({std::string(good.begin() + pos, good.begin() + pos + 4), pos + 8, length});
    pos += 8 + length;
  }
  auto body = [&](const char* tag) {
    for (const Section& s : sections)
      if (s.Tag == tag) return s;
    ADD_FAILURE() << "no section " << tag;
    return Section{};
  };

  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  auto add = [&](std::string name, auto edit) {
    std::vector<uint8_t> c = good;
    edit(c);
    cases.emplace_back(std::move(name), std::move(c));
  };
  add("magic", [](auto& c) { c[0] = 'X'; });
  add("version 0", [&](auto& c) { setUint32(c, 4, 0); });
  add("newer version", [&](auto& c) { setUint32(c, 4, kStateChunkVersion + 1); });
  add("size larger than the data", [&](auto& c) { setUint32(c, 8, static_cast<uint32_t>(c.size() + 4)); });
  add("size smaller than the data", [&](auto& c) { c.push_back(0); });
  add("section length overrun", [&](auto& c) { setUint32(c, body("SETS").Body - 4, 0xFFFFFFF0u); });
  add("program 128", [&](auto& c) { setUint32(c, body("INST").Body, 128); });
  add("current part 16", [&](auto& c) { setUint32(c, body("SETS").Body, 16); });
  add("part program -2", [&](auto& c) { setUint32(c, body("SETS").Body + 4 + 4 * 7, static_cast<uint32_t>(-2)); });
  add("part setting NaN", [&](auto& c) { setUint32(c, body("SETS").Body + 68 + 4 * 40, 0x7FC00000u); });
  add("part bank slot 16", [&](auto& c) { setUint32(c, body("SLOT").Body + 4 * 3, 16); });
  add("in-use flag 2", [&](auto& c) { c[body("SLOT").Body + 64 + 5] = 2; });
  add("a part plays a slot not stored", [&](auto& c) { setUint32(c, body("SLOT").Body + 4 * 3, 15); });
  add("bank slot -1", [&](auto& c) { setUint32(c, body("BANK").Body, static_cast<uint32_t>(-1)); });
  add("bank bitmap bit without a word", [&](auto& c) { c[body("BANK").Body + 36] ^= 0x80; });
  add("bank type 7", [&](auto& c) {
    // The type is word 256 of the bank; a normal bank leaves it out (0), so
    // its bit is set and the word put in behind the header's words.
    const Section bank = body("BANK");
    const size_t bitmap = bank.Body + 36;
    ASSERT_EQ(c[bitmap + 32] & 1, 0);
    size_t before = 0;
    for (int i = 0; i < 256; ++i) before += (c[bitmap + i / 8] >> (i % 8)) & 1;
    c[bitmap + 32] |= 1;
    const size_t at = bitmap + (304385 + 7) / 8 + 4 * before;
    const uint8_t seven[4] = {7, 0, 0, 0};
    c.insert(c.begin() + static_cast<long>(at), seven, seven + 4);
    setUint32(c, bank.Body - 4, bank.Length + 4);
    fixSize(c);
  });
  add("bank twice", [&](auto& c) {
    const Section bank = body("BANK");
    c.insert(c.end(), good.begin() + bank.Body - 8, good.begin() + bank.Body + bank.Length);
    fixSize(c);
  });
  add("sequencer tempo 0", [&](auto& c) { setUint32(c, body("SEQU").Body, 0); });
  add("sequencer track mode 7", [&](auto& c) { c[body("SEQU").Body + 29 + 2] = 7; });
  add("sequencer pattern count", [&](auto& c) { setUint32(c, body("SEQU").Body + 29 + 48, 3); });
  add("sequencer pattern 512", [&](auto& c) {
    const size_t first = body("SEQU").Body + 29 + 48 + 4;
    c[first] = 0;
    c[first + 1] = 2;
  });
  add("sequencer note 128", [&](auto& c) { c[body("SEQU").Body + 29 + 48 + 4 + 4] = 128; });
  add("song loop reversed", [&](auto& c) {
    const Section s = body("SEQU");
    const size_t song = s.Body + s.Length - kSongSectionSize;
    c[song + 1] = 30;
  });
  add("arpeggiator tempo infinite", [&](auto& c) { setUint32(c, body("TIME").Body, 0x7F800000u); });
  add("clock sync 2", [&](auto& c) { c[body("TIME").Body + 4] = 2; });
  add("controller with a bad target", [&](auto& c) { c[body("CTRL").Body + 2 * 20] = 0x55; });
  add("no instance section", [&](auto& c) {
    const Section inst = body("INST");
    c.erase(c.begin() + inst.Body - 8, c.begin() + inst.Body + inst.Length);
    fixSize(c);
  });
  add("header only", [&](auto& c) { c.resize(8); });
  // Every truncation point of the real chunk, with the size made to match.
  std::vector<size_t> cuts;
  for (size_t cut = 12; cut < 120; ++cut) cuts.push_back(cut);
  for (const Section& s : sections)
    for (size_t cut : {s.Body - 8, s.Body - 5, s.Body - 1, s.Body, s.Body + 1, s.Body + s.Length - 1})
      if (cut < good.size()) cuts.push_back(cut);
  for (size_t cut = 120; cut < good.size(); cut += 2999) cuts.push_back(cut);
  for (size_t cut : cuts) {
    add("truncated at " + std::to_string(cut), [&](auto& c) {
      c.resize(cut);
      fixSize(c);
    });
  }
  // Random bytes behind a valid header.
  std::mt19937 random(99);
  for (int k = 0; k < 20; ++k) {
    add("random " + std::to_string(k), [&](auto& c) {
      c.resize(12 + random() % 3000);
      for (size_t i = 12; i < c.size(); ++i) c[i] = static_cast<uint8_t>(random());
      fixSize(c);
    });
  }

  std::vector<size_t> boundaries;
  for (const Section& s : sections) boundaries.push_back(s.Body + s.Length);

  CInstrumentHost target;
  target.Instrument().setProgram(3);
  target.Instrument().GetParameterInterface().SetPartMixerParameter(PartMixer::kVolume, 0, 0.5f);
  const std::vector<uint8_t> before = SavedChunk(target.Instrument());
  for (auto& [name, chunk] : cases) {
    const bool parses = CVSTSynthKIVO::ParseStateChunk(chunk.data(), static_cast<int64_t>(chunk.size())) != nullptr;
    if (parses) {
      // Only a chunk cut at a section boundary, after the sections that must
      // go together, is a valid (shorter) chunk.
      EXPECT_EQ(name.rfind("truncated", 0), 0u) << name;
      EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), chunk.size()), boundaries.end()) << name;
      continue;
    }
    EXPECT_EQ(target.Instrument().setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), false), 0);
    // The named damages are checked one by one; the many cuts and random
    // chunks together, after the last of them.
    const bool series = name.rfind("truncated", 0) == 0 || name.rfind("random", 0) == 0;
    if (!series) {
      ASSERT_EQ(SavedChunk(target.Instrument()), before) << name;
    }
  }
  EXPECT_EQ(SavedChunk(target.Instrument()), before);
  EXPECT_FALSE(target.Instrument().RestoreStateChunk(nullptr, 100));
  EXPECT_FALSE(target.Instrument().RestoreStateChunk(good.data(), -1));
}

}  // namespace
