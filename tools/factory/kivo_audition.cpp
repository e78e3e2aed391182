// kivo-audition: plays the factory bank and templates of a data folder and
// prints what each sounds like in numbers: level held, peak, ring-out time,
// velocity response, brightness, whether the first notes sound like the later
// ones, pitch and single pitch at A4, alias images at C7, stereo width,
// brightening with velocity and the distance to the nearest other program;
// then how many programs miss each of the bank's marks. Optionally writes
// each take as a wave file to look at and listen to.
//
//   kivo-audition DATA_FOLDER [--wav FOLDER] [--sources BANK.kfs] [all | templates | N...]
//
// --sources names the bank's sound source, whose description lines mark the
// programs that are inharmonic by design (no pitch or alias mark for them).
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "audition_measures.h"

namespace {

void WriteWave(const std::string& path, const audition::Take& take) {
  SF_INFO info{};
  info.samplerate = audition::kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return;
  std::vector<float> frames(take.Left.size() * 2);
  for (size_t i = 0; i < take.Left.size(); ++i) {
    frames[2 * i] = take.Left[i];
    frames[2 * i + 1] = take.Right[i];
  }
  sf_writef_float(f, frames.data(), static_cast<sf_count_t>(take.Left.size()));
  sf_close(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kivo-audition DATA_FOLDER [--wav FOLDER] [--sources BANK.kfs] [all | templates | N...]\n");
    return 2;
  }
  setenv("XDG_CONFIG_HOME", "/proc/kivo-audition-no-settings", 1);
  std::string data = argv[1];
  if (data.back() != '/') data += '/';
  std::string wav, sources;
  std::vector<int> which;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--wav") == 0 && i + 1 < argc) {
      wav = argv[++i];
    } else if (std::strcmp(argv[i], "--sources") == 0 && i + 1 < argc) {
      sources = argv[++i];
    } else if (std::strcmp(argv[i], "all") == 0) {
      for (int n = 0; n < 128; ++n) which.push_back(n);
    } else if (std::strcmp(argv[i], "templates") == 0) {
      for (int t = 0; t < 7; ++t) which.push_back(-1 - t);
    } else {
      which.push_back(std::atoi(argv[i]) - 1);
    }
  }
  std::set<std::string> inharmonic;
  if (!sources.empty())
    for (const audition::SourceDescription& d : audition::ReadDescriptions(sources))
      if (audition::MarkedInharmonic(d.Text)) inharmonic.insert(d.Name);

  std::vector<audition::Report> reports;
  for (int n : which) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of "t" + text.
    std::string base = wav;
    base.append(n >= 0 ? "/" : "/t");
    base.append(std::to_string(n >= 0 ? n + 1 : -1 - n));
    audition::TakeSink keep;
    if (!wav.empty()) keep = [&](const char* label, const audition::Take& take) { WriteWave(base + "_" + label + ".wav", take); };
    reports.push_back(audition::AuditionProgram(data.c_str(), n, keep));
    std::fprintf(stderr, ".");
  }
  std::fprintf(stderr, "\n");

  std::printf("%-4s %-22s %6s %6s %5s %6s %6s %6s %6s %6s %6s %5s %6s %5s %5s %5s %5s %-22s %s\n", "num", "name", "held",
              "peak", "ring", "v32", "stacc", "median", "first", "spread", "A4ct", "harm", "alias", "corr", "bal",
              "brite", "near", "nearest", "ok");
  audition::BankMarks marks;
  for (size_t i = 0; i < reports.size(); ++i) {
    const audition::Report& r = reports[i];
    size_t nearest = i;
    double distance = 1e9;
    for (size_t j = 0; j < reports.size(); ++j) {
      if (j == i) continue;
      const double d = audition::ProgramDistance(r, reports[j]);
      if (d < distance) {
        distance = d;
        nearest = j;
      }
    }
    const bool pitched = inharmonic.count(r.Name) == 0;
    const std::string misses = marks.Count(r, pitched, nearest != i ? distance : 1e9);
    const int n = which[i];
    std::printf("%-4d %-22.22s %6.1f %6.1f %5.2f %6.1f %6.1f %6.0f %6.1f %6.1f %6.1f %5.2f %6.1f %5.2f %5.2f %5.1f %5.1f %-22.22s %s\n",
                n >= 0 ? n + 1 : n, r.Name.c_str(), r.Held.HeldRmsDb, r.Held.PeakDb, r.Held.RingSeconds, r.SoftDb,
                r.StaccatoDb, audition::MedianFrequency(r.Held), r.FirstNotesDb, r.NoteSpreadDb, r.A4.Cents,
                r.A4.Harmonicity, r.AliasDb, r.Correlation, r.BalanceDb, r.Brightening, nearest != i ? distance : 0.0,
                nearest != i ? reports[nearest].Name.c_str() : "-", misses.empty() ? (pitched ? "ok" : "ok inharm") : misses.c_str());
  }
  std::printf("\n%s", marks.Summary(reports.size()).c_str());
  return 0;
}
