// The 8D pads and the custom wave as a listener hears them.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/part_record.h"
#include "integration/instrument_host.h"
#include "platform/random.h"

namespace {

// Magnitude of the component at `hz` over [from, to) (Goertzel).
double Magnitude(const std::vector<float>& s, size_t from, size_t to, double hz) {
  const double w = 2.0 * M_PI * hz / kHostRate;
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = from; i < to; ++i) {
    const double s0 = s[i] + 2.0 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::sqrt(s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2) / static_cast<double>(to - from);
}

TEST(ControllerPads, AnAssignedCutoffFollowsThePadWithin128Ticks) {
  CInstrumentHost host;
  CPIBase& parameters = host.Instrument().GetParameterInterface();
  host.SetStored(16, 20.0f);  // a dark filter
  parameters.SetAssignAxis(0, true);
  parameters.SetAssignment(0, 16, 63);
  parameters.SetAssignAxis(0, false);
  host.SetStored(299, 0.0f);  // pad X1 at the left
  host.NoteOn(0, 48);
  const CStereo before = host.RenderSeconds(0.5);
  const float darkTarget = host.Engine().Data.PartTargetRecord[0][16];

  host.SetStored(299, 127.0f);  // pad X1 to the right
  const CStereo after = host.Render(128 * kFramesPerBlock + kHostRate / 2);
  const float brightTarget = host.Engine().Data.PartTargetRecord[0][16];
  EXPECT_GT(brightTarget, darkTarget + 0.3f);
  // The stored cutoff is what the person set.
  EXPECT_FLOAT_EQ((*host.Instrument().GetProgramStore().GetPartProgram(0))[16], 20.0f);

  // The low-pass opens: the note's harmonics come through, far louder.
  const size_t window = kHostRate / 5;
  const double f = KeyFrequency(48);
  for (int h : {2, 4}) {
    EXPECT_GT(Magnitude(after.Left, after.Size() - window, after.Size(), f * h),
              10.0 * Magnitude(before.Left, before.Size() - window, before.Size(), f * h))
        << "harmonic " << h;
  }
  // ... and within 128 ticks of the pad's move.
  const size_t soon = 128 * kFramesPerBlock;
  EXPECT_GT(Rms(after.Left, soon - kFramesPerBlock * 16, soon), 10.0 * Rms(before.Left, before.Size() - window, before.Size()));
  ExpectCleanSignal(after.Left);
}

TEST(CustomWave, ChosenByAutomationSoundsLikeTheLoadedProgram) {
  CInstrumentHost automated;
  automated.SetStored(155, 64.0f);  // Osc 1: custom wave, through host automation

  CInstrumentHost loaded;
  CVSTSynthKIVO& synth = loaded.Instrument();
  (*synth.GetProgramStore().GetPartProgram(0))[155] = 64.0f;
  synth.LoadPartProgram(0);

  const int key = 57;
  const double f = KeyFrequency(key);
  std::vector<double> spectra[2];
  int i = 0;
  for (CInstrumentHost* host : {&automated, &loaded}) {
    host->Engine().Random.Reset();
    host->NoteOn(0, key);
    const CStereo out = host->RenderSeconds(0.5);
    const size_t from = out.Size() / 2;
    ASSERT_GT(Rms(out.Left, from, out.Size()), 1e-3);
    for (int h = 1; h <= 6; ++h) spectra[i].push_back(Magnitude(out.Left, from, out.Size(), f * h));
    ++i;
  }
  for (int h = 0; h < 6; ++h)
    EXPECT_NEAR(spectra[0][h], spectra[1][h], 0.05 * spectra[1][0] + 1e-6) << "harmonic " << h + 1;
}

}  // namespace
