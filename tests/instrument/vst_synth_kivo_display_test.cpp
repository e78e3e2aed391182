// The host's parameter display texts come from the parameter interface.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "instrument/vst_synth_kivo.h"

namespace {

// The index is looked up from parameter id 20, and a negative result stops the test before it is
// used. The two ends of the normalised range show the mapping: 1.0 reads "+40 dB" and 0.0 reads
// "-100 dB".
TEST(InstrumentParameterDisplay, ShowsTheCurrentPartsValue) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  CPIBase& parameters = synth->GetParameterInterface();
  const int volume = parameters.GetAutomationIndex(20);
  ASSERT_GE(volume, 0);
  synth->setParameter(volume, 1.0f);
  char text[64];
  // With no zero byte in the buffer beforehand, the comparison holds only if the call writes its
  // own terminator.
  std::memset(text, 'z', sizeof(text));
  synth->getParameterDisplay(volume, text);
  EXPECT_STREQ(text, "+40 dB");
  synth->setParameter(volume, 0.0f);
  synth->getParameterDisplay(volume, text);
  EXPECT_STREQ(text, "-100 dB");
  // Indexes above 511 address the id of the same number.
  synth->GetProgramStore().GetCurrentProgram()->Values[1600] = 64.0f;
  // The value went straight into the program's store, not through setParameter, so the text must
  // be read from there.
  synth->getParameterDisplay(1600, text);
  EXPECT_STREQ(text, "64");
}

TEST(InstrumentParameterDisplay, IndexesWithoutAParameterGiveAnEmptyText) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  char text[64];
  for (VstInt32 index : {-1, 2272, 5000}) {
    // The old text must be replaced by an empty string, not merely left alone.
    std::strcpy(text, "old");
    synth->getParameterDisplay(index, text);
    EXPECT_STREQ(text, "") << index;
  }
  synth->getParameterDisplay(0, nullptr);  // no buffer: nothing written, no crash
}

TEST(InstrumentParameterDisplay, NeverWritesPastThirtyTwoBytes) {
  auto synth = std::make_unique<CVSTSynthKIVO>(NullHostCallback);
  char text[64];
  for (VstInt32 index = 0; index < 2272; ++index) {
    std::memset(text, 'z', sizeof(text));
    synth->getParameterDisplay(index, text);
    // A length below 32 leaves room for the terminator within 32 bytes; the byte at 40 shows a
    // longer write.
    ASSERT_LT(std::strlen(text), 32u) << index;
    ASSERT_EQ(text[40], 'z') << index;
  }
}

}  // namespace
