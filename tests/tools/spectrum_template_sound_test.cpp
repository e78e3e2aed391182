// The spectrum oscillator as a person plays it: the specKIVO template holds a
// chord while one setting of the oscillator is moved the way the host, a
// controller or the editor moves it, and the heard spectrum must follow.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "factory/audition.h"
#include "params/parameter_class.h"
#include "programs/program.h"

namespace {

constexpr int kSpecTemplate = 2;

struct Edit {
  int Id;
  float Value;  // on the parameter's own scale
};

struct SettingCase {
  const char* Name;
  std::vector<Edit> Edits;
  // false: each edit goes through the parameter road while the part plays
  // (host, controller, editor); true: the edits are stored in the program,
  // which is then loaded (a saved sound).
  bool StoredAndLoaded;
};

float RangeOf(int id) {
  if (id >= 768) return id < 1024 ? 128.0f : 127.0f;  // drawn spectra; partial curves
  switch (id) {
    case 329: return 32.0f;
    default: return 128.0f;
  }
}

// Renders the template's held note with the case's edits made before the
// note, and returns what a listener hears while it is held.
audition::Measures HeldSpectrum(const SettingCase& change) {
  audition::CPlayer player(KIVO_FACTORY_DATA_DIR);
  player.Select(-1 - kSpecTemplate);
  CVSTSynthKIVO& synth = player.Instrument();
  float* program = synth.GetProgramStore().GetPartProgram(0)->Values;
  for (const Edit& e : change.Edits) {
    if (change.StoredAndLoaded)
      program[e.Id] = e.Value;
    else
      synth.SetPartParameterFromMidi(0, kParamClassPart, e.Id, e.Value / RangeOf(e.Id));
  }
  if (change.StoredAndLoaded) synth.LoadPartProgram(0);
  const int key = 48;
  const audition::Take take = player.Play({{0, key, 127}, {audition::kRate, key, 0}}, audition::kRate * 5 / 4);
  return audition::Measure(take, 4096, audition::kRate);
}

// A curve of `count` points from `first` on: every other point off.
std::vector<Edit> Comb(int first, int count, float level) {
  std::vector<Edit> edits;
  for (int k = 0; k < count; ++k) edits.push_back({first + k, k % 2 == 0 ? level : 0.0f});
  return edits;
}

std::vector<Edit> Then(std::vector<Edit> a, const std::vector<Edit>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const audition::Measures& Reference() {
  static const audition::Measures reference = HeldSpectrum({"none", {}, false});
  return reference;
}

class SpectrumSettings : public ::testing::TestWithParam<SettingCase> {};

// Every setting of the spectrum oscillator's sound changes the rendered
// spectrum audibly (band powers several dB apart), and the sound stays clean.
TEST_P(SpectrumSettings, ChangeTheHeardSpectrum) {
  const SettingCase& change = GetParam();
  const audition::Measures changed = HeldSpectrum(change);
  ASSERT_TRUE(changed.Finite);
  EXPECT_GT(changed.HeldRmsDb, -60.0) << change.Name << " silenced the oscillator";
  EXPECT_GT(audition::SpectrumDistance(Reference(), changed), 3.0) << change.Name << " did not change the sound";
}

// The template plays Spectrum 1 = Spectrum 2 = 36 with ModAll on, morph 0
// (set A), raster 0, additive partials, and two different spectra A and B.
const std::vector<Edit> kMorphToB = {{61, 127}};
INSTANTIATE_TEST_SUITE_P(
    Template, SpectrumSettings,
    ::testing::Values(
        SettingCase{"Spec1Brighter", {{63, 10}}, false}, SettingCase{"Spec1Duller", {{63, 120}}, false},
        SettingCase{"Spec2", {{58, 10}}, false}, SettingCase{"Morph", kMorphToB, false},
        SettingCase{"Raster", {{329, 3}}, false}, SettingCase{"WaveAWalsh", {{330, 1}}, false},
        SettingCase{"WaveAOperator", {{330, 3}}, false},
        SettingCase{"WaveBWavelet", Then(kMorphToB, {{342, 2}}), false},
        SettingCase{"PartialsA", Comb(1840, 80, 127), false},
        SettingCase{"PartialsB", Then(kMorphToB, Comb(1920, 80, 127)), false},
        // Stored in a program (with ModAll on both spectra hold one value, as
        // the editor keeps them); the drawn spectra and the raster are built
        // at the load.
        SettingCase{"StoredSpec", {{58, 10}, {63, 10}}, true}, SettingCase{"StoredRaster", {{329, 3}}, true},
        SettingCase{"StoredDrawnSpectrumA", Comb(768, 128, 127), true},
        SettingCase{"StoredDrawnSpectrumB", Then(kMorphToB, Comb(896, 128, 127)), true}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.Name); });

// The sources set Spectrum 1 or 2 alone where ModAll joins them; the bank
// holds both at the value set, as the editor would, so that a program plays
// the spectrum its source names (a load takes Spectrum 2 into Spectrum 1
// first).
TEST(FactoryBankSpectra, ModAllProgramsHoldOneSpectrumValue) {
  auto store = std::make_unique<CProgram>();
  const std::string bank = std::string(KIVO_FACTORY_DATA_DIR) + "Bank/KivoFactory.kdb";
  ASSERT_TRUE(store->LoadBankFile(bank.c_str(), "KivoFactory"));
  store->SetPartProgram(0, 0);
  int spectral = 0;
  for (int n = 0; n < kBankPrograms; ++n) {
    store->SetPartProgram(0, n);
    const float* v = store->GetPartProgram(0)->Values;
    if (static_cast<int>(v[0]) != kSpecTemplate) continue;
    ++spectral;
    if (v[343] != 0.0f) {
      EXPECT_EQ(v[58], v[63]) << "program " << n + 1;
    }
  }
  EXPECT_GT(spectral, 4);
}

}  // namespace
