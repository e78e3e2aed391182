// Reading the whole-number settings of a part ("Unison", "Priority", envelope
// triggers, LFO sync modes, "Arpeggio" type) from its PartRecord word.
#pragma once

#include "engine/engine_word.h"
#include "platform/numeric.h"

// The parameter conversion stores some of these settings as integers and some
// as floats holding a whole number. A setting is a small non-negative number,
// so the two are told apart by the exponent bits: an integer of that size
// reads as zero or a subnormal float (exponent 0), a float 1.0 or above never
// does. Small negative integers have every exponent bit set (as a float they
// are NaN or -infinity) and read as themselves.
inline int ReadPartSetting(EngineWord word) {
  if ((word.u & 0x7F800000u) == 0) return word.i;
  if (word.i < 0 && word.i >= -(1 << 23)) return word.i;
  return TruncToInt(word.f);
}
