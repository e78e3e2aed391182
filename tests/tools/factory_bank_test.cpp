// The factory bank and the synthesis-type templates as the build installs
// them: every sound played the way a person tries a new instrument (a held
// chord, a quick line, a run of velocities), measured for what a listener
// would notice, and the bank as a whole: matched levels, distinct sounds,
// every synthesis type, effect kind and the modulation matrix in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "factory/audition.h"
#include "factory/audition_measures.h"
#include "programs/program.h"

namespace {

namespace fs = std::filesystem;

const char* const kTemplateFiles[kSynthTypes] = {"DEFprofiKIVO.fxp", "DEFmicroKIVO.fxp", "DEFspecKIVO.fxp",
                                                 "DEFfmKIVO.fxp",    "DEFformanKIVO.fxp", "DEFwaveKIVO.fxp",
                                                 "DEFanaKIVO.fxp"};

// The level the bank is matched to: RMS of the held chord at full velocity,
// with the mixer and master at their start values (part volume 92, master
// 100: +0.7 dB and +3.7 dB of gain).
constexpr double kBankLevelDb = -20.0;
// Longest ring after the keys are let go: the longest release of the bank
// (a few seconds with its echoes) is well inside.
constexpr double kLongestRingSeconds = 10.0;

std::string DataFolder() { return KIVO_FACTORY_DATA_DIR; }

// The installed bank in a program store of its own.
std::unique_ptr<CProgram> LoadInstalledBank() {
  auto store = std::make_unique<CProgram>();
  const std::string bank = DataFolder() + "Bank/KivoFactory.kdb";
  EXPECT_TRUE(store->LoadBankFile(bank.c_str(), "KivoFactory"));
  return store;
}

// A program of the bank (0-127) or a template (-1 - t).
std::string Describe(int n) { return n >= 0 ? "program " + std::to_string(n + 1) : "template " + std::to_string(-1 - n); }

// Programs are played in shards of eight with one instrument per shard; the
// eighteenth shard holds the seven templates.
constexpr int kShardSize = 8;
constexpr int kShards = kBankPrograms / kShardSize + 1;

std::vector<int> ShardPrograms(int shard) {
  std::vector<int> programs;
  if (shard == kShards - 1) {
    for (int t = 0; t < kSynthTypes; ++t) programs.push_back(-1 - t);
  } else {
    for (int k = 0; k < kShardSize; ++k) programs.push_back(shard * kShardSize + k);
  }
  return programs;
}

// A run of four short notes rising in velocity: the line and the sweep.
std::vector<audition::Note> VelocityLine() {
  std::vector<audition::Note> notes;
  const int velocities[] = {1, 64, 100, 127};
  const int keys[] = {60, 64, 67, 72};
  for (int i = 0; i < 4; ++i) {
    const int at = i * audition::kRate * 12 / 100;
    notes.push_back({at, keys[i], velocities[i]});
    notes.push_back({at + audition::kRate * 8 / 100, keys[i], 0});
  }
  return notes;
}

class FactorySounds : public ::testing::TestWithParam<int> {};

// Each program: the quick line of rising velocities, then the held chord of
// four voices at full velocity right after it (one second), then the keys let
// go and the take runs on until it has stayed below -80 dBFS for 50 ms.
TEST_P(FactorySounds, SoundWithoutClippingAndFallSilent) {
  audition::CPlayer player(DataFolder().c_str());
  const int lineFrames = audition::kRate / 2;
  constexpr double kHold = 1.0;
  const int holdFrames = static_cast<int>(kHold * audition::kRate);
  const int cap = holdFrames + static_cast<int>((kLongestRingSeconds + 1) * audition::kRate);
  for (int n : ShardPrograms(GetParam())) {
    SCOPED_TRACE(Describe(n));
    player.Select(n);
    const audition::Take line = player.Play(VelocityLine(), lineFrames, lineFrames);
    const audition::Measures quick = audition::Measure(line, 0, lineFrames);
    EXPECT_TRUE(quick.Finite);
    EXPECT_FALSE(quick.Subnormal);
    EXPECT_GT(quick.HeldRmsDb, -50.0);
    EXPECT_LT(quick.PeakDb, 0.0);

    const audition::Take chord = player.Play(audition::HeldChord(127, kHold), cap, audition::kRate / 20, 1e-4f);
    const audition::Measures held = audition::Measure(chord, 0, holdFrames);
    EXPECT_TRUE(held.Finite);
    EXPECT_FALSE(held.Subnormal);
    EXPECT_GT(held.HeldRmsDb, -40.0);
    EXPECT_LT(held.PeakDb, 0.0);
    // The bank is matched to this level (kivo-audition shows it), but for a
    // percussive sound, whose peaks set how loud it may be.
    if (held.PeakDb < -6.0) {
      EXPECT_NEAR(held.HeldRmsDb, kBankLevelDb, 8.0);
    }
    EXPECT_LT(held.RingSeconds, kLongestRingSeconds);
    EXPECT_LT(chord.Left.size(), static_cast<size_t>(cap)) << "still sounding at the end of the take";
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, FactorySounds, ::testing::Range(0, kShards));

// The whole bank side by side: one note of each program, a quarter of a second
// long, each program on the next of the 16 parts with the others muted so
// that no tail reaches the next take. No two programs have the same average
// spectrum: the spectra are compared in third-octave bands after normalising
// each to its own total power, and two sounds count as the same when their
// bands differ by less than 1.5 dB RMS.
TEST(FactoryBank, EverySoundDistinct) {
  constexpr double kSameSpectrumDb = 1.5;
  constexpr int kTake = audition::kRate / 4;
  audition::CPlayer player(DataFolder().c_str());
  CEngineData& engine = player.Instrument().GetEngine().Data;
  std::vector<audition::Measures> measures;
  for (int n = 0; n < kBankPrograms; ++n) {
    const int part = n % kEngineParts;
    for (int p = 0; p < kEngineParts; ++p) engine.PartMixerRecord[p][PartMixer::kMute].i = p == part ? 0 : 1;
    player.Select(n, part);
    const audition::Take take = player.Play({{0, 60, 127}, {kTake, 60, 0}}, kTake, kTake);
    measures.push_back(audition::Measure(take, kTake - 8192, kTake));
  }
  for (int a = 0; a < kBankPrograms; ++a) {
    for (int b = a + 1; b < kBankPrograms; ++b) {
      EXPECT_GT(audition::SpectrumDistance(measures[a], measures[b]), kSameSpectrumDb)
          << Describe(a) << " and " << Describe(b);
    }
  }
}

TEST(FactoryBank, UsesEverySynthesisTypeEffectKindAndTheModulationMatrix) {
  auto store = LoadInstalledBank();
  const ProgramBank* bank = store->GetBank(0);
  std::set<int> types, distortions, delays, modulations, sources;
  std::set<std::string> names;
  for (const ProgramEntry& e : bank->Programs) {
    const ProgramRecord& r = e.Record;
    names.insert(e.Name);
    types.insert(CProgram::ClampSynthType(r[0]));
    if (r[315] != 0) distortions.insert(static_cast<int>(r[292]));
    if (r[316] != 0) delays.insert(static_cast<int>(r[285]));
    if (r[317] != 0) modulations.insert(static_cast<int>(r[278]));
    for (int k = 0; k < 20; ++k) {
      if (r[65 + k] != 0 && r[36 + k] != 64) sources.insert(static_cast<int>(r[65 + k]));
    }
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(kBankPrograms)) << "every program has a name of its own";
  EXPECT_EQ(names.count("new program"), 0u);
  EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(distortions, (std::set<int>{0, 1, 2, 3}));  // distortion, soft, tape, tube
  EXPECT_EQ(delays, (std::set<int>{0, 1, 2}));          // stereo, mono, cross
  EXPECT_EQ(modulations, (std::set<int>{0, 1, 2}));     // phaser, flanger, chorus
  // Envelopes, LFOs, velocity and the modulation wheel all modulate something.
  for (int source : {5, 6, 9, 3, 13, 17}) EXPECT_EQ(sources.count(source), 1u) << "source " << source;
}

TEST(FactoryBank, TemplatesAreSoundsOfTheirOwnType) {
  auto store = std::make_unique<CProgram>();
  const std::string saved = gGlobalData.InstallPath;
  std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s", DataFolder().c_str());
  ProgramRecord defaults;
  CProgram::SetProgramDefaults(&defaults);
  for (int t = 0; t < kSynthTypes; ++t) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(store->LoadTemplate(t, kTemplateFiles[t]));
    const ProgramRecord& r = *store->GetTemplate(t);
    EXPECT_EQ(CProgram::ClampSynthType(r[0]), t);
    int changed = 0;
    for (int id = 1; id < kProgramParameters; ++id) changed += r[id] != defaults[id];
    EXPECT_GT(changed, 10) << "a designed sound, not the default program";
  }
  std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s", saved.c_str());
}

// Every program says in its source what it is for; programs 1-16, the set a
// fresh instance starts with, are sixteen different families ("family:" in
// their descriptions), so that every part of the start-up set plays
// something else.
TEST(FactoryBank, TheStartUpSetIsSixteenFamilies) {
  const std::vector<audition::SourceDescription> programs =
      audition::ReadDescriptions(std::string(KIVO_SOURCE_DIR) + "/tools/factory/sounds/factory_bank.kfs");
  ASSERT_EQ(programs.size(), static_cast<size_t>(kBankPrograms));
  std::set<std::string> families;
  for (size_t n = 0; n < programs.size(); ++n) {
    SCOPED_TRACE(programs[n].Name);
    EXPECT_GT(programs[n].Text.size(), 20u) << "a program without a description";
    if (n >= static_cast<size_t>(kEngineParts)) continue;
    const size_t at = programs[n].Text.find("family:");
    ASSERT_NE(at, std::string::npos) << "program " << n + 1 << " names no family";
    std::string family = programs[n].Text.substr(at + 7);
    family = family.substr(family.find_first_not_of(' '));
    EXPECT_TRUE(families.insert(family).second) << "a second program of the family " << family;
  }
}

// A template as a person tries it: one key held; the spectrum of each half
// second after the first.
std::vector<audition::Measures> HeldWindows(int synthType, int key, int seconds) {
  audition::CPlayer player(DataFolder().c_str());
  player.Select(-1 - synthType);
  const audition::Take take = player.Play({{0, key, 100}, {seconds * audition::kRate, key, 0}}, seconds * audition::kRate, 0);
  std::vector<audition::Measures> windows;
  for (int k = 2; k < 2 * seconds; ++k)
    windows.push_back(audition::Measure(take, k * audition::kRate / 2, (k + 1) * audition::kRate / 2));
  return windows;
}

double Movement(const std::vector<audition::Measures>& windows) {
  double most = 0;
  for (size_t a = 0; a < windows.size(); ++a)
    for (size_t b = a + 1; b < windows.size(); ++b) most = std::max(most, audition::SpectrumDistance(windows[a], windows[b]));
  return most;
}

// The wave-table template sweeps its table while a key is held: its spectrum
// keeps changing, far more than the classic poly synth's, which settles.
TEST(FactoryBank, TheWaveTemplateSweepsItsTable) {
  constexpr int kWave = 5, kProfi = 0;
  const double sweep = Movement(HeldWindows(kWave, 60, 4)), settled = Movement(HeldWindows(kProfi, 60, 4));
  EXPECT_GT(sweep, 8.0) << "third-octave bands of the held note change by " << sweep << " dB RMS";
  EXPECT_GT(sweep, 2 * settled);
}

// The formant template's vowel reads "ah": on A2 (110 Hz, harmonics every
// 110 Hz) its strongest harmonics lie around an open vowel's first formant
// (600-900 Hz) and second (1000-1400 Hz), not an "o"'s (about 450 and 850).
TEST(FactoryBank, TheFormantTemplateSaysAh) {
  constexpr int kFormant = 4;
  audition::CPlayer player(DataFolder().c_str());
  player.Select(-1 - kFormant);
  const audition::Take take = player.Play({{0, 45, 100}, {audition::kRate * 3 / 2, 45, 0}}, audition::kRate * 3 / 2, 0);
  const std::vector<double> power = audition::PowerSpectrum(audition::Mono(take), audition::kRate / 4, audition::kRate * 3 / 2, 32768);
  auto strongestHarmonic = [&](double lo, double hi) {
    double best = 0, at = 0;
    for (const audition::Peak& p : audition::FindPeaks(power, lo, hi, 60))
      if (p.Power > best) {
        best = p.Power;
        at = p.Hz;
      }
    return at;
  };
  const double f1 = strongestHarmonic(300, 950), f2 = strongestHarmonic(950, 1800);
  EXPECT_GE(f1, 600.0);
  EXPECT_LE(f1, 900.0);
  EXPECT_GE(f2, 1000.0);
  EXPECT_LE(f2, 1400.0);
}

// The spectral template is bright: its partials reach up the spectrum, their
// centroid at C4 (262 Hz) beyond the fourth harmonic.
TEST(FactoryBank, TheSpectralTemplateIsBright) {
  constexpr int kSpectral = 2;
  auto centroid = [](int synthType) {
    audition::CPlayer player(DataFolder().c_str());
    player.Select(-1 - synthType);
    const audition::Take take = player.Play({{0, 60, 100}, {2 * audition::kRate, 60, 0}}, 2 * audition::kRate, 0);
    return audition::Centroid(take, audition::kRate);
  };
  EXPECT_GT(centroid(kSpectral), 1200.0);
}

// The generator runs as part of the build: the installed files are never
// older than the sound sources they are made from.
TEST(FactoryBank, BuiltFromTheCurrentSources) {
  const fs::path sources = fs::path(KIVO_SOURCE_DIR) / "tools/factory/sounds";
  std::vector<fs::path> outputs = {fs::path(DataFolder()) / "Bank/KivoFactory.kdb"};
  for (const char* name : kTemplateFiles) outputs.push_back(fs::path(DataFolder()) / name);
  for (const fs::path& out : outputs) {
    ASSERT_TRUE(fs::exists(out)) << out;
    for (const auto& source : fs::directory_iterator(sources)) {
      EXPECT_GE(fs::last_write_time(out), fs::last_write_time(source.path())) << out << " " << source.path();
    }
  }
}

}  // namespace
