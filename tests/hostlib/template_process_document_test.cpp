// The whole instance through the document chunk: what one adaptor instance
// saves, a new one restores exactly, and the same MIDI then sounds the same.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hostlib/adaptor_fixture.h"
#include "platform/random.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_list.h"

namespace {

// GetChunkSize comes first because it sets the size that GetChunk then writes. The buffer is made
// of 32-bit words so that the header is aligned, with the byte count rounded up: 10 bytes would
// take 3 words. The result is cut back to the exact size, so the padding never enters a comparison
// of two documents.
std::vector<uint8_t> SaveDocument(CTemplateProcessAS& process) {
  uint32_t size = 0;
  EXPECT_EQ(process.GetChunkSize(kSettingsChunkId, &size), kPINoErr);
  std::vector<uint32_t> words((size + 3) / 4);
  auto* chunk = reinterpret_cast<ChunkHeader*>(words.data());
  process.FillChunkHeader(kSettingsChunkId, chunk);
  EXPECT_EQ(process.GetChunk(kSettingsChunkId, chunk, size), kPINoErr);
  const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
  return std::vector<uint8_t>(bytes, bytes + size);
}

CStereo Phrase(CAdaptorInstance& a) {
  // Both instances must draw the same random numbers, or equal documents could still sound
  // different.
  a.Engine().Random.Reset();
  a.Send({0x90, 60, 100, 0x92, 64, 100, 0x93, 67, 90, 0x95, 72, 80});
  CStereo out = a.Render(kHostRate / 2, 256);
  // The release is rendered too, so the comparison covers a quarter of a second of note ends as
  // well as the held chord.
  a.Send({0x80, 60, 0, 0x82, 64, 0, 0x83, 67, 0, 0x85, 72, 0});
  out.Append(a.Render(kHostRate / 4, 256));
  return out;
}

TEST(TemplateProcessDocument, ANewInstanceRestoresProgramsEditsMixerSequencerAndSong) {
  CAdaptorInstance source;
  CVSTSynthKIVO& synth = *source.Synth();
  CPIBase& parameters = synth.GetParameterInterface();
  CProgram& programs = synth.GetProgramStore();
  for (int part : {0, 2, 3, 5}) {
    float* program = programs.GetPartProgram(part)->Values;
    parameters.SetPartParameter(program, 0.30f, part, 20, 0, 0);   // volume
    parameters.SetPartParameter(program, 0.123f, part, 16, 0, 0);  // cutoff
  }
  parameters.SetPartMixerParameter(PartMixer::kVolume, 2, 0.25f);
  parameters.SetPartMixerParameter(PartMixer::kMidiChannel, 5, 3.0f / 128);
  parameters.SetMasterParameter(6, 0.8f);
  // All nine values differ, so two fields swapped on the way through the document would show in
  // the step comparison.
  synth.GetSequencer()->SetStep(200, 5, {60, 3, 90, 10, 7, 80, 0, 1, 4});
  synth.GetSequencer()->SetTempo(97.5f);
  synth.GetSongList()->SetEntry(2, 10, 200, 3);
  source.Render(1024);
  const std::vector<uint8_t> document = SaveDocument(source.Adaptor());
  // The size in the header counts the header itself as well as the state behind it.
  ASSERT_EQ(reinterpret_cast<const ChunkHeader*>(document.data())->Size, document.size());

  CAdaptorInstance restored;
  restored.Render(1024);
  // A new instance must save something else, or the equality after SetChunk would prove nothing.
  ASSERT_NE(SaveDocument(restored.Adaptor()), document);
  ASSERT_EQ(restored.Adaptor().SetChunk(kSettingsChunkId, reinterpret_cast<const ChunkHeader*>(document.data()),
                                        static_cast<uint32_t>(document.size())),
            kPINoErr);
  // Saving again and comparing bytes also covers stored values that are not read back one by one
  // below.
  EXPECT_EQ(SaveDocument(restored.Adaptor()), document);
  SequencerStep a, b;
  synth.GetSequencer()->GetStep(200, 5, a);
  restored.Synth()->GetSequencer()->GetStep(200, 5, b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(restored.Synth()->GetSongList()->GetPattern(2, 10), 200);
  // 97.5 has an exact binary form, so equality without a tolerance is fair here.
  EXPECT_EQ(restored.Synth()->GetSequencer()->GetTempo(), 97.5f);

  // The saved instance reopened in place and the new one play the same notes
  // sample for sample.
  ASSERT_EQ(source.Adaptor().SetChunk(kSettingsChunkId, reinterpret_cast<const ChunkHeader*>(document.data()),
                                      static_cast<uint32_t>(document.size())),
            kPINoErr);
  const CStereo x = Phrase(source);
  const CStereo y = Phrase(restored);
  EXPECT_GT(Peak(x.Left), 1e-4);  // quiet and dark after the edits, not silent
  // The sizes must agree first, because memcmp reads x.Size() samples from both sides.
  ASSERT_EQ(x.Size(), y.Size());
  EXPECT_EQ(std::memcmp(x.Left.data(), y.Left.data(), x.Size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(x.Right.data(), y.Right.data(), x.Size() * sizeof(float)), 0);
}

}  // namespace
