// kivo-audition: plays the factory bank and templates of a data folder and
// prints what each sounds like in numbers (level held, peak, ring-out time,
// velocity response, brightness); optionally writes each take as a wave file
// to look at and listen to.
//
//   kivo-audition DATA_FOLDER [--wav FOLDER] [all | templates | N...]
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audition.h"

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

// Frequency below which half of the held power lies.
double MedianFrequency(const audition::Measures& m) {
  double total = 0;
  for (double d : m.Bands) total += std::pow(10.0, d / 10);
  double sum = 0;
  for (int b = 0; b < audition::kBands; ++b) {
    sum += std::pow(10.0, m.Bands[b] / 10);
    if (sum >= total / 2) return 25.0 * std::pow(2.0, b / 3.0);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kivo-audition DATA_FOLDER [--wav FOLDER] [all | templates | N...]\n");
    return 2;
  }
  setenv("XDG_CONFIG_HOME", "/proc/kivo-audition-no-settings", 1);
  std::string data = argv[1];
  if (data.back() != '/') data += '/';
  std::string wav;
  std::vector<int> which;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--wav") == 0 && i + 1 < argc) {
      wav = argv[++i];
    } else if (std::strcmp(argv[i], "all") == 0) {
      for (int n = 0; n < 128; ++n) which.push_back(n);
    } else if (std::strcmp(argv[i], "templates") == 0) {
      for (int t = 0; t < 7; ++t) which.push_back(-1 - t);
    } else {
      which.push_back(std::atoi(argv[i]) - 1);
    }
  }
  std::printf("%-4s %-24s %7s %7s %6s %7s %7s %7s %6s\n", "num", "name", "held", "peak", "ring", "v32-127",
              "stacc", "median", "ok");
  std::fflush(stdout);
  for (int n : which) {
    audition::CPlayer player(data.c_str());
    player.Select(n);
    const char* name = n >= 0 ? player.Instrument().GetProgramStore().GetProgramName(0, n) : "template";
    audition::Take chord = player.Play(audition::HeldChord(127, audition::kHoldSeconds), audition::kRate * 14);
    const audition::Measures held = audition::Measure(chord, 0, audition::kHoldFrames);
    audition::CPlayer second(data.c_str());
    second.Select(n);
    audition::Take line = second.Play(audition::StaccatoLine(), audition::kRate * 4);
    const audition::Measures stacc = audition::Measure(line, 0, audition::kRate);
    audition::CPlayer third(data.c_str());
    third.Select(n);
    audition::Take sweep = third.Play(audition::VelocitySweep(), audition::kRate * 5);
    const audition::Measures soft = audition::Measure(sweep, audition::kRate / 2, audition::kRate * 9 / 10);
    const audition::Measures loud = audition::Measure(sweep, audition::kRate * 2, audition::kRate * 24 / 10);
    const bool ok = held.Finite && stacc.Finite && !held.Subnormal;
    std::printf("%-4d %-24s %7.1f %7.1f %6.2f %7.1f %7.1f %7.0f %6s\n", n >= 0 ? n + 1 : n, name, held.HeldRmsDb,
                held.PeakDb, held.RingSeconds, soft.HeldRmsDb - loud.HeldRmsDb, stacc.HeldRmsDb,
                MedianFrequency(held), ok ? "ok" : "BAD");
    std::fflush(stdout);
    if (!wav.empty()) {
      const std::string base = wav + "/" + (n >= 0 ? std::to_string(n + 1) : "t" + std::to_string(-1 - n));
      WriteWave(base + "_chord.wav", chord);
      WriteWave(base + "_line.wav", line);
      WriteWave(base + "_sweep.wav", sweep);
    }
  }
  return 0;
}
