/*
 * Exercises the song grid of 16 tracks by 256 bars, first directly and then through a sequencer
 * working on the same list. A cell without a pattern reads as -1, and so does a position outside
 * the grid. The sequencer names a cell by one number, track * 256 + bar, so what it places can be
 * read back from the list by track and bar.
 */
#include "sequencer/song_list.h"

#include <gtest/gtest.h>

#include <memory>

#include "sequencer/sequencer.h"

namespace {

TEST(SongList, ClearedAndCellsOutsideAreEmpty) {
  CSongList song;
  EXPECT_EQ(song.GetPattern(0, 0), -1);
  song.SetEntry(15, 255, 9, 3);
  EXPECT_EQ(song.GetPattern(15, 255), 9);
  EXPECT_EQ(song.GetTranspose(15, 255), 3);
  for (auto [t, b] : {std::pair{16, 0}, {-1, 0}, {0, 256}, {0, -1}}) {
    song.SetEntry(t, b, 1, 1);
    EXPECT_EQ(song.GetPattern(t, b), -1);
    EXPECT_EQ(song.GetTranspose(t, b), 0);
  }
  song.SetEntry(1, 1, 512, 0);  // no such pattern: empty
  EXPECT_EQ(song.GetPattern(1, 1), -1);
  song.ClearEntry(15, 255);
  EXPECT_EQ(song.GetPattern(15, 255), -1);
  song.SetEntry(0, 0, 3, 0);
  song.SetLoopEnd(5);
  song.Clear();
  EXPECT_EQ(song.GetPattern(0, 0), -1);
  EXPECT_EQ(song.GetLoopEnd(), 0);
}

TEST(SongList, LoopEndsFollowEachOther) {
  CSongList song;
  // The loop is never left inverted: the bound being set wins and pulls the other along. Start 10
  // lifts the end to 10, and end 4 later pulls the start from 15 down to 4.
  song.SetLoopStart(10);
  EXPECT_EQ(song.GetLoopEnd(), 10);
  song.SetLoopEnd(20);
  song.SetLoopStart(15);
  EXPECT_EQ(song.GetLoopEnd(), 20);
  song.SetLoopEnd(4);
  EXPECT_EQ(song.GetLoopStart(), 4);
  song.SetLoopEnd(300);
  EXPECT_EQ(song.GetLoopEnd(), 255);
}

TEST(SongList, CurrentPatternEmptyAfterTheLoopEnd) {
  CSongList song;
  song.SetEntry(2, 4, 8, 0);
  song.SetEntry(2, 6, 9, 0);
  song.SetLoopStart(4);
  song.SetLoopEnd(5);
  song.Rewind();
  EXPECT_EQ(song.GetCurrentBar(), 4);
  EXPECT_EQ(song.GetCurrentPattern(2), 8);
  // Bar 6 does hold pattern 9, but it lies behind the loop end at 5 and so reads as empty.
  song.SetCurrentBar(6);
  EXPECT_EQ(song.GetCurrentPattern(2), -1);
}

TEST(SongList, SequencerPlacesPicksAndTransposesCells) {
  auto seq = std::make_unique<CSequencer>(nullptr);
  CSongList song;
  seq->SetSongList(&song);
  // The three parts combine as 2 * 128 + 5 * 16 + 9 = 345.
  seq->SetEditSelection(2, 5, 9);  // pattern 345
  seq->SetEditTranspose(-3);
  const int cell = 7 * 256 + 12;
  seq->PlaceCurrentPattern(cell);
  EXPECT_EQ(seq->GetSongPattern(cell), 345);
  EXPECT_EQ(song.GetTranspose(7, 12), -3);
  seq->SelectSongCell(cell);
  seq->SetCellTranspose(5);
  EXPECT_EQ(seq->GetCellTranspose(), 5);

  // Resets the edit state so that 345 and 5 can only come from the picked cell. Picking moves the
  // cell: its pattern and transpose become the edit state and the cell is left empty.
  seq->SetEditSelection(0, 0, 0);
  seq->SetEditTranspose(0);
  seq->PickPattern(cell);
  EXPECT_EQ(seq->GetEditedPattern(), 345);
  EXPECT_EQ(seq->GetEditTranspose(), 5);
  EXPECT_EQ(seq->GetSongPattern(cell), -1);
  // An empty cell picks nothing.
  seq->PickPattern(cell);
  EXPECT_EQ(seq->GetEditedPattern(), 345);
  // Cells outside the list are ignored.
  seq->PlaceCurrentPattern(kSongCells);
  seq->PlaceCurrentPattern(-1);
  EXPECT_EQ(seq->GetSongPattern(kSongCells), -1);

  seq->SetLoopStartBar(8);
  seq->SetLoopEndBar(3);
  EXPECT_EQ(seq->GetLoopStartBar(), 3);
  EXPECT_EQ(seq->GetLoopEndBar(), 3);
}

}  // namespace
