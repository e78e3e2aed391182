// Compile-time checks of the engine records' word layouts. Each record header
// lists its named word blocks (first word, count, stride between the words of
// a block) and asserts that they fit the record and share no word. A name
// that deliberately refers into another block (a second name for the same
// words, a sub-range) is left out of the list and asserted to lie inside its
// block instead.
#pragma once

#include <cstddef>

struct WordBlock {
  int First;
  int Count = 1;
  int Stride = 1;
};

// Word i of a block.
constexpr int BlockWord(const WordBlock& b, int i) { return b.First + i * b.Stride; }

// True when every word of every block lies inside a record of `words` words
// and no word belongs to two blocks.
template <int kWords, size_t N>
constexpr bool BlocksFitAndDisjoint(const WordBlock (&blocks)[N]) {
  bool used[kWords] = {};
  for (const WordBlock& b : blocks) {
    if (b.Count < 1 || b.Stride < 1) return false;
    for (int i = 0; i < b.Count; ++i) {
      const int w = BlockWord(b, i);
      if (w < 0 || w >= kWords || used[w]) return false;
      used[w] = true;
    }
  }
  return true;
}

// True when [first, first + count) lies inside block `b` (a contiguous one).
constexpr bool InsideBlock(int first, int count, const WordBlock& b) {
  return b.Stride == 1 && first >= b.First && first + count <= b.First + b.Count;
}

// The check itself: overlaps, interleaved strides and overruns.
namespace RecordLayoutSelfCheck {
inline constexpr WordBlock kApart[] = {{0, 2}, {2}, {4, 2, 2}, {5, 2, 2}};
inline constexpr WordBlock kOverlap[] = {{0, 3}, {2}};
inline constexpr WordBlock kStrideHit[] = {{0, 3, 2}, {4}};
inline constexpr WordBlock kOverrun[] = {{6, 3}};
static_assert(BlocksFitAndDisjoint<8>(kApart));
static_assert(!BlocksFitAndDisjoint<8>(kOverlap));
static_assert(!BlocksFitAndDisjoint<8>(kStrideHit));
static_assert(!BlocksFitAndDisjoint<8>(kOverrun));
}  // namespace RecordLayoutSelfCheck
