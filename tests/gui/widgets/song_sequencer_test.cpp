// The song arranger on the song page of a whole instrument, driven with the
// mouse: patterns dragged from the picker and between cells, the scroll
// arrows, loop drags, tempo and shuffle drags, mute and solo, the transpose
// menu; the song follows and so do the notes it then plays.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/live_state.h"
#include "gui/draw/pixel_kit.h"
#include "gui/draw/unified_dc.h"
#include "gui/editor_fixture.h"
#include "gui/widgets/sequencer_page_fixture.h"
#include "gui/widgets/song_sequencer.h"

using namespace editortest;

namespace {

class SongEditor : public SequencerPageFixture {
 protected:
  void SetUp() override {
    SequencerPageFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenOnPage(11));
    arranger = Find<CUISongSequencer>("SOSQ");
    ASSERT_NE(arranger, nullptr);
    ASSERT_EQ(head->GetPage(), 11);
    ASSERT_TRUE(arranger->IsVisible()) << arranger->PageMask;
  }

  int CellX(int column) const { return arranger->X + 399 + 31 * column + 12; }
  int TrackY(int track) const { return arranger->Y + 29 + 13 * track + 5; }
  void Drag(int x0, int y0, int x1, int y1) {
    HeadlessDriver::MouseDown(window, x0, y0);
    HeadlessDriver::MouseMove(window, (x0 + x1) / 2, (y0 + y1) / 2, kMouseLeftButton);
    HeadlessDriver::MouseMove(window, x1, y1, kMouseLeftButton);
    HeadlessDriver::MouseUp(window, x1, y1);
  }
  // The picker's pattern button i (0-15) of the selected group.
  int ButtonX(int i) const { return arranger->X + 15 + 33 * (i % 2) + 10; }
  int ButtonY(int i) const { return arranger->Y + 118 + 13 * (i / 2) + 5; }
  float Value(int type, int index) { return editor->GetValue(type, index); }
  // The window after two idle ticks (a current-bar change asks for a full
  // repaint that the next tick carries out).
  const CRgbImage& Picture() {
    HeadlessDriver::AdvanceTime(100);
    return *HeadlessDriver::Framebuffer(window);
  }
  bool SameSong(const std::vector<int>& before) {
    for (int c = 0; c < kSongCells; ++c)
      if (seq->GetSongPattern(c) != before[static_cast<size_t>(c)]) return false;
    return true;
  }
  std::vector<int> Song() {
    std::vector<int> out;
    for (int c = 0; c < kSongCells; ++c) out.push_back(seq->GetSongPattern(c));
    return out;
  }

  CUISongSequencer* arranger = nullptr;
};

TEST_F(SongEditor, APickerPatternDraggedIntoTheGridIsPlacedAndPlayed) {
  Click(arranger->X + 14 + 5, arranger->Y + 36);       // bank 1 (index 0)
  Click(arranger->X + 14 + 17 + 5, arranger->Y + 70);  // group B
  EXPECT_EQ(seq->GetEditBank(), 0);
  EXPECT_EQ(seq->GetEditGroup(), 1);
  Drag(ButtonX(2), ButtonY(2), CellX(0), TrackY(0));  // pattern button 2 ("B-3")
  EXPECT_EQ(Value(25, 0), 18.0f);
  EXPECT_EQ(seq->GetEditIndex(), 2);
  // Playing the song plays that pattern: bank 0's notes are 48.
  ExactClock();
  ToHost(0);
  seq->SetLoop(false);
  seq->Start();
  RunBlocks(kTicksPerBar * 8);
  const auto ons = NoteOns();
  ASSERT_FALSE(ons.empty());
  for (const auto& n : ons) EXPECT_EQ(n.Key, 48);
  EXPECT_EQ(ons[0].Block, 0);
}

TEST_F(SongEditor, DragsReleasedOutsideTheGrid) {
  song->SetEntry(2, 3, 40, 0);
  head->PaintAll();
  const auto before = Song();
  // From the picker: nothing changes.
  Drag(ButtonX(4), ButtonY(4), arranger->X + 200, arranger->Y + 250);
  EXPECT_TRUE(SameSong(before));
  // Out of a cell: the pattern leaves its cell (it was picked up).
  Drag(CellX(3), TrackY(2), arranger->X + 200, arranger->Y + 250);
  EXPECT_EQ(seq->GetSongPattern(2 * 256 + 3), -1);
  EXPECT_EQ(seq->GetEditedPattern(), 40);
  // Out of a cell into another: moved.
  song->SetEntry(2, 3, 40, 0);
  head->PaintAll();
  Drag(CellX(3), TrackY(2), CellX(5), TrackY(7));
  EXPECT_EQ(seq->GetSongPattern(2 * 256 + 3), -1);
  EXPECT_EQ(seq->GetSongPattern(7 * 256 + 5), 40);
  // The drag image leaves nothing behind.
  const CRgbImage after = Picture();
  head->PaintAll();
  EXPECT_EQ(Picture().Pixels, after.Pixels);
}

TEST_F(SongEditor, CellsNameTheirPatternsAndRepeatsShowDots) {
  song->SetEntry(0, 0, 5, 0);
  song->SetEntry(0, 1, 5, 0);
  song->SetEntry(0, 2, 5 + 128, 0);  // same letter and number, bank 2
  song->SetEntry(0, 3, 5 + 128, 3);
  char text[16];
  struct Case {
    int bar;
    const char* text;
  };
  const Case cases[] = {{0, "A-6"}, {1, "..."}, {2, "A-6"}, {3, "...*"}, {4, ""}};
  for (const Case& c : cases) {
    arranger->CellText(0, c.bar, text, sizeof(text));
    EXPECT_STREQ(text, c.text) << c.bar;
  }
  char name[16];
  CUISongSequencer::FormatPatternName(511, name, sizeof(name));
  EXPECT_STREQ(name, "H-16");
}

TEST_F(SongEditor, ScrollArrowsStopAtTheEnds) {
  const int y = arranger->Y + 7;
  for (int k = 0; k < 30; ++k) Click(arranger->X + 905, y);
  EXPECT_EQ(arranger->GetFirstBar(), 240);
  Click(arranger->X + 905, y);
  EXPECT_EQ(arranger->GetFirstBar(), 240);
  // Cells of the last bars are reachable: bar 255 is column 15.
  Click(CellX(15), TrackY(1), kMouseLeftButton | kMouseShift);
  EXPECT_EQ(seq->GetSongPattern(256 + 255), seq->GetEditedPattern());
  for (int k = 0; k < 40; ++k) Click(arranger->X + 392, y);
  EXPECT_EQ(arranger->GetFirstBar(), 0);
}

TEST_F(SongEditor, TempoAndShuffleDragsStayWithinTheirRanges) {
  seq->SetTempo(120.5f);
  const int tx = arranger->X + SongTransportSpots::kTempoLeft + 10;
  const int fx = arranger->X + SongTransportSpots::kTempoSplit + 10;
  const int y = arranger->Y + (SongTransportSpots::kFieldTop + SongTransportSpots::kFieldBottom) / 2;
  Drag(tx, y, tx, y + 100);
  EXPECT_FLOAT_EQ(Value(13, 0), 40.5f);
  Drag(tx, y, tx, y - 500);
  EXPECT_FLOAT_EQ(Value(13, 0), 300.5f);
  // The fraction moves in steps of 0.004 and keeps the integer part.
  seq->SetTempo(120.0f);
  Drag(fx, y, fx, y - 10);
  EXPECT_NEAR(Value(13, 0), 120.04f, 1e-4);
  Drag(fx, y, fx, y - 1000);
  EXPECT_NEAR(Value(13, 0), 120.996f, 1e-4);
  seq->SetShuffle(0.0f);
  const int sx = arranger->X + SongTransportSpots::kShuffleLeft + 10;
  Drag(sx, y, sx, y - 150);
  EXPECT_FLOAT_EQ(Value(37, 0), 1.0f);
  Drag(sx, y, sx, y + 500);
  EXPECT_FLOAT_EQ(Value(37, 0), 0.0f);
}

TEST_F(SongEditor, TheTransposeMenuOpensOnlyOnFilledCellsAndTransposesThatCell) {
  HeadlessDriver::RightClick(window, CellX(4), TrackY(4));
  EXPECT_FALSE(head->IsMenuOpen());
  song->SetEntry(1, 2, 7, 0);
  song->SetEntry(3, 5, 9, 0);
  song->SetEntry(6, 0, 11, 0);
  head->PaintAll();
  HeadlessDriver::RightClick(window, CellX(5), TrackY(3));
  EXPECT_EQ(head->GetRequestedMenu(), 307);
  EXPECT_TRUE(head->IsMenuOpen());
  EXPECT_EQ(seq->GetEditedPattern(), 9);
  EXPECT_EQ(seq->GetSongPattern(3 * 256 + 5), 9);  // stays in its cell
  HeadlessDriver::KeyDown(kVkEscape);
  head->PaintAll();  // draws every filled cell, reading their transposes
  head->DispatchMenuCommand(307, 5);
  EXPECT_EQ(song->GetTranspose(3, 5), 5);
  EXPECT_EQ(song->GetTranspose(1, 2), 0);
  EXPECT_EQ(song->GetTranspose(6, 0), 0);
  char text[16];
  arranger->CellText(3, 5, text, sizeof(text));
  EXPECT_STREQ(text, "A-10*");
}

TEST_F(SongEditor, LoopDragsStayOnTheGrid) {
  seq->SetLoopStartBar(4);
  seq->SetLoopEndBar(8);
  const int y = arranger->Y + 21;
  // A press after the start moves the end; at or before the start the start.
  Click(CellX(10), y);
  EXPECT_EQ(seq->GetLoopEndBar(), 10);
  Click(CellX(2), y);
  EXPECT_EQ(seq->GetLoopStartBar(), 2);
  // Dragged left past the grid: the start stops at the first visible bar.
  Drag(CellX(2), y, arranger->X + 10, y);
  EXPECT_EQ(seq->GetLoopStartBar(), 0);
  // From the last page, dragged right past the grid: the end stops at 255.
  for (int k = 0; k < 30; ++k) Click(arranger->X + 905, arranger->Y + 7);
  Drag(CellX(5), y, arranger->X + 950, y);
  EXPECT_EQ(seq->GetLoopEndBar(), 255);
}

TEST_F(SongEditor, MuteSoloCycleAndTransport) {
  Click(arranger->X + 378, TrackY(3));
  EXPECT_GE(Value(1, 3 * 1024 + 9), 0.5f);
  Click(arranger->X + 378, TrackY(3));
  EXPECT_LT(Value(1, 3 * 1024 + 9), 0.5f);
  Click(arranger->X + 391, TrackY(5));
  EXPECT_GE(Value(1, 5 * 1024 + 11), 0.5f);
  const bool cycle = seq->GetLoop();
  Click(arranger->X + SongTransportSpots::kCycleLeft + 5, arranger->Y + SongTransportSpots::kCycleTop + 5);
  EXPECT_NE(seq->GetLoop(), cycle);
  song->SetEntry(0, 0, 0, 0);
  Click(arranger->X + SongTransportSpots::kPlayLeft + 10, arranger->Y + SongTransportSpots::kTop + 10);
  EXPECT_TRUE(seq->IsPlaying());
  Click(arranger->X + SongTransportSpots::kStopLeft + 10, arranger->Y + SongTransportSpots::kTop + 10);
  EXPECT_FALSE(seq->IsPlaying());
}

TEST_F(SongEditor, PageElevenShowsASongWithALoopAsItsGolden) {
  for (int bar = 0; bar < 4; ++bar) song->SetEntry(0, bar, 3, 0);
  for (int bar = 2; bar < 6; ++bar) song->SetEntry(1, bar, 130 + bar % 2, bar == 3 ? 7 : 0);
  song->SetEntry(2, 1, 300, 0);
  song->SetEntry(3, 6, 450, -12);
  seq->SetLoopStartBar(1);
  seq->SetLoopEndBar(5);
  seq->SetEditSelection(1, 2, 3);
  head->PaintAll();
  EXPECT_TRUE(pixels::MatchesGolden(Picture(), "song_page11"));
}

TEST_F(SongEditor, WhilePlayingOnlyTheCurrentBarMarkMoves) {
  ExactClock();
  for (int bar = 0; bar < 4; ++bar) song->SetEntry(0, bar, 3, 0);
  seq->SetLoopStartBar(0);
  seq->SetLoopEndBar(3);
  seq->Start();
  RunBlocks(8);
  const CRgbImage first = Picture();
  RunBlocks(kTicksPerBar * 8);  // one bar later
  ASSERT_EQ(seq->GetCurrentBar(), 1);
  const CRgbImage second = Picture();
  const Rect strip{arranger->X + 399, arranger->Y + 16, arranger->X + 895, arranger->Y + 28};
  int changed = 0;
  for (int y = 0; y < first.Height; ++y)
    for (int x = 0; x < first.Width; ++x) {
      if (std::equal(first.At(x, y), first.At(x, y) + 3, second.At(x, y))) continue;
      if (OnLiveStateWidget(head, x, y)) continue;
      ++changed;
      EXPECT_TRUE(x >= strip.left && x < strip.right && y >= strip.top && y < strip.bottom) << x << "," << y;
    }
  EXPECT_GT(changed, 0);
}

TEST_F(SongEditor, ThePlayButtonFollowsTheSpaceKey) {
  song->SetEntry(0, 0, 3, 0);
  const Rect play{arranger->X + SongTransportSpots::kPlayLeft, arranger->Y + SongTransportSpots::kTop,
                  arranger->X + SongTransportSpots::kPlayRight, arranger->Y + SongTransportSpots::kBottom};
  auto button = [&] {
    const CRgbImage& shot = Picture();
    std::vector<uint8_t> out;
    for (int y = play.top; y < play.bottom; ++y)
      for (int x = play.left; x < play.right; ++x) out.insert(out.end(), shot.At(x, y), shot.At(x, y) + 3);
    return out;
  };
  const auto stopped = button();
  HeadlessDriver::KeyDown(kVkSpace);
  ASSERT_TRUE(seq->IsPlaying());
  EXPECT_NE(button(), stopped);
  HeadlessDriver::KeyDown(kVkSpace);
  ASSERT_FALSE(seq->IsPlaying());
  EXPECT_EQ(button(), stopped);
}

TEST_F(SongEditor, AClickOnAnEmptyCellPlacesTheSelectedPatternAndTheLoopFollowsTheSong) {
  Click(arranger->X + 14 + 17 + 5, arranger->Y + 70);  // group B
  Click(ButtonX(2), ButtonY(2));                        // pattern "B-3" (18)
  ASSERT_EQ(seq->GetEditedPattern(), 18);
  // A fresh song loops its first bar: the first clicks build the loop.
  Click(CellX(0), TrackY(0));
  EXPECT_EQ(seq->GetSongPattern(0), 18);
  EXPECT_EQ(seq->GetLoopEndBar(), 0);
  Click(CellX(3), TrackY(1));
  EXPECT_EQ(seq->GetSongPattern(256 + 3), 18);
  EXPECT_EQ(seq->GetLoopStartBar(), 0);
  EXPECT_EQ(seq->GetLoopEndBar(), 3) << "the loop runs to the song's end";
  // A click on a filled cell picks its pattern up and puts it back: no change.
  const auto before = Song();
  Click(CellX(3), TrackY(1));
  EXPECT_TRUE(SameSong(before));
  // Played, the song moves through its four bars.
  ExactClock();
  seq->Start();
  RunBlocks(kTicksPerBar * 8 * 2 + 8);
  EXPECT_EQ(seq->GetCurrentBar(), 2);
  seq->Stop();
  // A loop the user set elsewhere stays where it is.
  seq->SetLoopStartBar(1);
  seq->SetLoopEndBar(2);
  Click(CellX(6), TrackY(2));
  EXPECT_EQ(seq->GetSongPattern(2 * 256 + 6), 18);
  EXPECT_EQ(seq->GetLoopStartBar(), 1);
  EXPECT_EQ(seq->GetLoopEndBar(), 2);
}

// The texts the arranger draws.
class CArrangerTexts : public ITextObserver {
 public:
  void OnText(const CUnifiedDC&, const TextDrawn& t) override { Drawn.push_back(t.Text); }
  bool Has(const std::string& part) const {
    for (const std::string& d : Drawn)
      if (d.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Drawn;
};

TEST_F(SongEditor, AnEmptySongSaysHowToStartOne) {
  CArrangerTexts texts;
  head->GetSurface()->TextObserver = &texts;
  arranger->Draw();
  EXPECT_TRUE(texts.Has("Click a cell to place pattern A-1")) << "the selected pattern is named";
  song->SetEntry(4, 9, 3, 0);
  texts.Drawn.clear();
  arranger->Draw();
  head->GetSurface()->TextObserver = nullptr;
  EXPECT_FALSE(texts.Has("Click a cell")) << "a song with a pattern needs no hint";
}

TEST_F(SongEditor, StopOrPlayIsLitNeverBoth) {
  song->SetEntry(0, 0, 3, 0);
  // The mean brightness of a button's face.
  auto brightness = [&](int32_t left, int32_t right) {
    const CRgbImage& shot = Picture();
    long sum = 0, count = 0;
    for (int y = arranger->Y + SongTransportSpots::kTop + 2; y < arranger->Y + SongTransportSpots::kBottom - 2; ++y)
      for (int x = arranger->X + left + 2; x < arranger->X + right - 2; ++x, ++count)
        sum += shot.At(x, y)[0] + shot.At(x, y)[1] + shot.At(x, y)[2];
    return static_cast<double>(sum) / static_cast<double>(3 * count);
  };
  using S = SongTransportSpots;
  const double stopLit = brightness(S::kStopLeft, S::kStopRight), playDark = brightness(S::kPlayLeft, S::kPlayRight);
  EXPECT_GT(stopLit, playDark + 40) << "standing: Stop is lit";
  HeadlessDriver::KeyDown(kVkSpace);
  ASSERT_TRUE(seq->IsPlaying());
  const double stopDark = brightness(S::kStopLeft, S::kStopRight), playLit = brightness(S::kPlayLeft, S::kPlayRight);
  EXPECT_GT(playLit, stopDark + 40) << "playing: Play is lit, Stop is not";
  EXPECT_LT(stopDark, stopLit - 40);
  HeadlessDriver::KeyDown(kVkSpace);
}

TEST_F(SongEditor, MouseEditsSurviveAProjectSavedAndLoadedIntoANewInstance) {
  // Song cells, transpose, loop, tempo and shuffle with the mouse.
  Click(arranger->X + 14 + 17 * 2 + 5, arranger->Y + 36);  // bank 3
  Click(arranger->X + 14 + 5, arranger->Y + 83);           // group E
  Drag(ButtonX(6), ButtonY(6), CellX(0), TrackY(0));
  Drag(ButtonX(9), ButtonY(9), CellX(1), TrackY(0));
  Drag(ButtonX(9), ButtonY(9), CellX(2), TrackY(1));
  HeadlessDriver::RightClick(window, CellX(1), TrackY(0));
  HeadlessDriver::KeyDown(kVkEscape);
  head->DispatchMenuCommand(307, -5);
  seq->SetLoopStartBar(0);
  seq->SetLoopEndBar(0);
  Click(CellX(2), arranger->Y + 21);  // the loop end at bar 2
  seq->SetTempo(120.0f);
  const int y = arranger->Y + (SongTransportSpots::kFieldTop + SongTransportSpots::kFieldBottom) / 2;
  Drag(arranger->X + SongTransportSpots::kTempoLeft + 5, y, arranger->X + SongTransportSpots::kTempoLeft + 5, y + 20);
  Drag(arranger->X + SongTransportSpots::kShuffleLeft + 5, y, arranger->X + SongTransportSpots::kShuffleLeft + 5,
       y - 30);
  // One step of the placed pattern changed in the step editor's own terms.
  seq->SetEditSelection(2, 4, 9);
  editor->SetValue(10, 2, 62.0f / 128.0f);
  const int p0 = 2 * 128 + 4 * 16 + 6, p1 = 2 * 128 + 4 * 16 + 9;
  ASSERT_EQ(seq->GetSongPattern(0), p0);
  ASSERT_EQ(seq->GetSongPattern(1), p1);
  ASSERT_EQ(seq->GetSongPattern(256 + 2), p1);
  ASSERT_EQ(song->GetTranspose(0, 1), -5);
  ASSERT_EQ(seq->GetLoopEndBar(), 2);
  ASSERT_FLOAT_EQ(seq->GetTempo(), 100.0f);
  ASSERT_FLOAT_EQ(seq->GetShuffle(), 30.0f);

  const std::string path = testing::TempDir() + "seqed_song.kvp";
  ASSERT_TRUE(synth->GetProgramStore().SaveProjectFile(path.c_str(), seq));
  auto owned = std::make_unique<CVSTSynthKIVO>(&SequencerHost::Callback);  // megabytes: on the heap
  CVSTSynthKIVO& other = *owned;
  ASSERT_TRUE(other.LoadProject(path.c_str()));
  std::remove(path.c_str());
  CSequencer* seq2 = other.GetSequencer();
  for (int c = 0; c < kSongCells; ++c) ASSERT_EQ(seq2->GetSongPattern(c), seq->GetSongPattern(c)) << c;
  EXPECT_EQ(other.GetSongList()->GetTranspose(0, 1), -5);
  EXPECT_EQ(seq2->GetLoopStartBar(), seq->GetLoopStartBar());
  EXPECT_EQ(seq2->GetLoopEndBar(), 2);
  EXPECT_FLOAT_EQ(seq2->GetTempo(), 100.0f);
  EXPECT_FLOAT_EQ(seq2->GetShuffle(), 30.0f);
  for (int p : {p0, p1}) {
    const SequencerPattern a = seq->GetPattern(p), b = seq2->GetPattern(p);
    EXPECT_EQ(a.StartStep, b.StartStep);
    EXPECT_EQ(a.EndStep, b.EndStep);
    for (int s = 0; s < kPatternSteps; ++s) {
      SequencerStep x{}, z{};
      ASSERT_TRUE(seq->GetStep(p, s, x));
      ASSERT_TRUE(seq2->GetStep(p, s, z));
      EXPECT_TRUE(x == z) << p << " step " << s;
    }
  }
  SequencerStep edited{};
  ASSERT_TRUE(seq2->GetStep(p1, 2, edited));
  EXPECT_EQ(edited.Note, 62);

  // Both play the same notes at the same times.
  auto play = [&](CVSTSynthKIVO& synthUnderTest) {
    SequencerHost::Sent.clear();
    SequencerHost::Block = 0;
    CEngineData& d = synthUnderTest.GetEngine().Data;
    d.PartMixerRecord[0][PartMixer::kMidiOutput].i = 1;
    d.PartMixerRecord[1][PartMixer::kMidiOutput].i = 1;
    CSequencer* s = synthUnderTest.GetSequencer();
    synthUnderTest.GetEngine().SetSampleRate(48000);
    s->UpdateTempo();
    s->Start();
    for (int i = 0; i < kTicksPerBar * 8 * 3; ++i) {
      s->Clock(synthUnderTest.GetArpeggiator());
      ++SequencerHost::Block;
    }
    s->Stop();
    return SequencerHost::Sent;
  };
  const auto first = play(*synth);
  const auto second = play(other);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

}  // namespace
