// The factory bank and the synthesis-type templates held to the marks a
// musician would hold them to (audition_measures.h): a part's first notes
// sound like its later ones, every pitched program plays A4 in tune as one
// pitch and C7 without alias images, pads, strings, choirs and ensembles are
// wide, velocity brightens three programs of four (every struck and plucked
// one), the levels are matched with headroom, no two programs are near
// copies, and programs 1-16 are sixteen different families. The whole bank
// is played once (about a minute in the optimised build, where these run;
// too slow under the sanitizers).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "factory/audition_measures.h"
#include "programs/program.h"

namespace {

std::string DataFolder() { return KIVO_FACTORY_DATA_DIR; }
std::string BankSource() { return std::string(KIVO_SOURCE_DIR) + "/tools/factory/sounds/factory_bank.kfs"; }

std::string Describe(int n) { return n >= 0 ? "program " + std::to_string(n + 1) : "template " + std::to_string(-1 - n); }

struct Played {
  int Number;
  audition::Report Report;
  bool Pitched;
};

// Every program of the bank, then the seven templates, played once.
const std::vector<Played>& Bank() {
  static const std::vector<Played> bank = [] {
    std::set<std::string> inharmonic;
    for (const audition::SourceDescription& d : audition::ReadDescriptions(BankSource()))
      if (audition::MarkedInharmonic(d.Text)) inharmonic.insert(d.Name);
    std::vector<Played> all;
    for (int n = -kSynthTypes; n < kBankPrograms; ++n) {
      audition::Report r = audition::AuditionProgram(DataFolder().c_str(), n);
      const bool pitched = n < 0 || inharmonic.count(r.Name) == 0;
      all.push_back({n, std::move(r), pitched});
    }
    return all;
  }();
  return bank;
}

TEST(FactoryBankSlow, EveryProgramAndTemplateMeetsTheMarks) {
  for (const Played& p : Bank()) {
    const audition::Report& r = p.Report;
    SCOPED_TRACE(Describe(p.Number) + " \"" + r.Name + "\"");
    EXPECT_TRUE(r.Clean) << "NaN, infinite or subnormal samples";
    EXPECT_TRUE(audition::LevelMatched(r)) << "held chord " << r.Held.HeldRmsDb << " dBFS, peak " << r.Held.PeakDb;
    EXPECT_LT(r.Held.PeakDb, audition::kHeadroomMarkDb);
    EXPECT_LE(std::fabs(r.FirstNotesDb), audition::kFirstNotesMarkDb)
        << "notes 1-8 against notes 9-20: " << r.FirstNotesDb << " dB";
    if (p.Pitched) {
      EXPECT_LE(std::fabs(r.A4.Cents), audition::kPitchMarkCents) << "A4 at " << r.A4.Hz << " Hz";
      EXPECT_GE(r.A4.Harmonicity, audition::kHarmonicityMark) << "A4 does not sound as one pitch";
      EXPECT_LE(r.AliasDb, audition::kAliasMarkDb) << "alias image at C7";
    }
    const double balanceMark =
        r.Correlation > audition::kMonoCorrelation ? audition::kBalanceMarkDb : audition::kWideBalanceMarkDb;
    EXPECT_LE(std::fabs(r.BalanceDb), balanceMark) << "right against left";
    if (audition::MustBeWide(r)) {
      EXPECT_LE(r.Correlation, audition::kWideCorrelationMark) << "a pad, string, choir or ensemble heard mono";
    }
  }
}

// Velocity moves the brightness (a filter, a modulation index) of at least
// three programs of four, and of every struck and plucked one.
TEST(FactoryBankSlow, VelocityBrightensThreeProgramsOfFour) {
  int brighter = 0, programs = 0;
  for (const Played& p : Bank()) {
    if (p.Number < 0) continue;
    ++programs;
    const bool brightens = p.Report.Brightening >= audition::kBrighteningMark;
    brighter += brightens ? 1 : 0;
    if (audition::MustBrighten(p.Report)) {
      EXPECT_TRUE(brightens) << Describe(p.Number) << " \"" << p.Report.Name << "\" brightens by "
                             << p.Report.Brightening << " semitones from velocity 32 to 127";
    }
  }
  EXPECT_GE(4 * brighter, 3 * programs) << brighter << " of " << programs << " programs brighten with velocity";
}

// No program is a near copy of another: their held spectra and their level
// envelopes together lie apart.
TEST(FactoryBankSlow, NoProgramIsANearCopyOfAnother) {
  const std::vector<Played>& bank = Bank();
  for (size_t a = 0; a < bank.size(); ++a) {
    if (bank[a].Number < 0) continue;
    for (size_t b = a + 1; b < bank.size(); ++b) {
      if (bank[b].Number < 0) continue;
      EXPECT_GE(audition::ProgramDistance(bank[a].Report, bank[b].Report), audition::kDistanceMark)
          << Describe(bank[a].Number) << " \"" << bank[a].Report.Name << "\" and " << Describe(bank[b].Number)
          << " \"" << bank[b].Report.Name << "\"";
    }
  }
}

}  // namespace
