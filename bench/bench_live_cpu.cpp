// CPU time of the instrument playing in real time: kivo-play with no sound
// device (its clock pulls 256-frame blocks at the pace of the audio) and no
// window, measured from the child's resource usage (user + system, all its
// threads). Each measurement is a run of S seconds less a run of 1 second,
// so that start-up and shutdown drop out: the CPU time of S - 1 seconds of
// playing. Each iteration runs this build's kivo-play and another one (say,
// the main branch's build, named by KIVO_BASE_PLAY) one after the other, so
// that both see the same machine.
//
//   BM_LiveSilenceCpu/N   silence (no MIDI at all) with N render threads
//                         (0 = one per core): percent of one core.
//   BM_LiveSongCpu        the dense 16-channel song (tools/dense_song.py)
//                         with --threads 0 and --threads 1 of each build:
//                         CPU seconds and the ratio threads 0 / threads 1.
//
//   KIVO_LIVE_SECONDS  S, seconds of audio per run (default 10)
//   KIVO_BASE_PLAY     the other kivo-play (its runs are left out without it)
//
// Benchmarks whose names hold "Live" run in real time: run them on purpose
// (--benchmark_filter=Live).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

// The child's CPU seconds, or a negative number when it failed.
double CpuOf(const std::vector<std::string>& args) {
  const RunCost cost = Run(args);
  return cost.Ok ? cost.Cpu : -1.0;
}

int LiveSeconds() {
  const char* text = std::getenv("KIVO_LIVE_SECONDS");
  const int seconds = text ? std::atoi(text) : 10;
  return seconds > 1 ? seconds : 10;
}

// The dense song, written once into a temporary folder.
struct LiveSong {
  std::filesystem::path Folder;
  std::string Midi;
  bool Ok = false;
  LiveSong() {
    char pattern[] = "/tmp/kivo-live-XXXXXX";
    if (!mkdtemp(pattern)) return;
    Folder = pattern;
    Midi = (Folder / "dense.mid").string();
    Ok = CpuOf({"/usr/bin/python3", KIVO_SOURCE_DIR "/tools/dense_song.py", Midi,
                std::to_string(LiveSeconds())}) >= 0.0;
  }
  ~LiveSong() {
    std::error_code error;
    std::filesystem::remove_all(Folder, error);
  }
};

const LiveSong& Song() {
  static LiveSong song;
  return song;
}

std::vector<std::string> KivoPlay(const std::string& program, int threads, bool song, int seconds) {
  std::vector<std::string> args = {program,   "--audio", "none", "--no-editor", "--no-midi", "--seconds",
                                   std::to_string(seconds), "--threads", std::to_string(threads)};
  if (song) {
    args.push_back("--play");
    args.push_back(Song().Midi);
  }
  return args;
}

// CPU seconds of LiveSeconds() - 1 seconds of playing; negative on a failure.
double PlayingCpu(const std::string& program, int threads, bool song) {
  const double whole = CpuOf(KivoPlay(program, threads, song, LiveSeconds()));
  const double start = CpuOf(KivoPlay(program, threads, song, 1));
  return whole < 0.0 || start < 0.0 ? -1.0 : std::max(whole - start, 0.0);
}

const char* BasePlay() {
  const char* base = std::getenv("KIVO_BASE_PLAY");
  return base && access(base, X_OK) == 0 ? base : nullptr;
}

void BM_LiveSilenceCpu(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const char* base = BasePlay();
  double own = 0.0, other = 0.0;
  for (auto _ : state) {
    const double a = PlayingCpu(KIVO_PLAY_PATH, threads, false);
    const double b = base ? PlayingCpu(base, threads, false) : 0.0;
    if (a < 0.0 || b < 0.0) return state.SkipWithError("kivo-play failed");
    own += a;
    other += b;
    state.SetIterationTime(a);
  }
  const double audio = static_cast<double>(state.iterations()) * (LiveSeconds() - 1);
  state.counters["core_percent"] = 100.0 * own / audio;
  if (base) state.counters["base_core_percent"] = 100.0 * other / audio;
}

void BM_LiveSongCpu(benchmark::State& state) {
  if (!Song().Ok) return state.SkipWithError("could not write the dense song");
  const char* base = BasePlay();
  double own0 = 0.0, own1 = 0.0, base0 = 0.0, base1 = 0.0;
  for (auto _ : state) {
    const double a0 = PlayingCpu(KIVO_PLAY_PATH, 0, true);
    const double b0 = base ? PlayingCpu(base, 0, true) : 0.0;
    const double a1 = PlayingCpu(KIVO_PLAY_PATH, 1, true);
    const double b1 = base ? PlayingCpu(base, 1, true) : 0.0;
    if (a0 < 0.0 || b0 < 0.0 || a1 < 0.0 || b1 < 0.0) return state.SkipWithError("kivo-play failed");
    own0 += a0;
    own1 += a1;
    base0 += b0;
    base1 += b1;
    state.SetIterationTime(a0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["threads0_cpu_s"] = own0 / n;
  state.counters["threads1_cpu_s"] = own1 / n;
  state.counters["ratio"] = own0 / own1;
  if (base) {
    state.counters["base_threads0_cpu_s"] = base0 / n;
    state.counters["base_threads1_cpu_s"] = base1 / n;
    state.counters["base_ratio"] = base0 / base1;
  }
}

BENCHMARK(BM_LiveSilenceCpu)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LiveSongCpu)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
