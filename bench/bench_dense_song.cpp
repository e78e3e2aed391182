// Whole-process cost of rendering the dense 16-channel song
// (tools/dense_song.py): this build's kivo-render against fluidsynth with
// the General MIDI sound font, and against another kivo-render (say, the main
// branch's build) named by KIVO_BASE_RENDER. Each iteration runs the two
// programs one after the other, so that both see the same machine; the
// counters give each one's CPU seconds (user + system, from the child's
// resource usage) and wall seconds per run, and the ratios this / other.
//
//   KIVO_DENSE_SECONDS  song length in seconds (default 60)
//   KIVO_BASE_RENDER    the other kivo-render (the "against base" runs are
//                       skipped without it)
//
// Benchmarks whose names hold "DenseSong" take minutes: run them on purpose
// (--benchmark_filter=DenseSong).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* kFluidsynth = "/usr/bin/fluidsynth";

// The song, written once into a temporary folder.
struct DenseSong {
  std::filesystem::path Folder;
  std::string Midi;
  bool Ok = false;
  DenseSong() {
    const char* seconds = std::getenv("KIVO_DENSE_SECONDS");
    char pattern[] = "/tmp/kivo-dense-XXXXXX";
    if (!mkdtemp(pattern)) return;
    Folder = pattern;
    Midi = (Folder / "dense.mid").string();
    Ok = Run({"/usr/bin/python3", KIVO_SOURCE_DIR "/tools/dense_song.py", Midi, seconds ? seconds : "60"}).Ok;
  }
  ~DenseSong() {
    std::error_code error;
    std::filesystem::remove_all(Folder, error);
  }
  std::string Out(const char* name) const { return (Folder / name).string(); }
};

const DenseSong& Song() {
  static DenseSong song;
  return song;
}

std::vector<std::string> KivoRender(const std::string& program, int threads, const std::string& out) {
  return {program, "--threads", std::to_string(threads), Song().Midi, out};
}

// range(0): this kivo-render's threads (0 = every core). The other program:
// fluidsynth (other = 0) or the base kivo-render with the same threads (1).
void Compare(benchmark::State& state, int other) {
  if (!Song().Ok) return state.SkipWithError("could not write the dense song");
  const int threads = static_cast<int>(state.range(0));
  std::vector<std::string> otherArgs;
  if (other == 0) {
    if (access(kFluidsynth, X_OK) != 0 || access(kSoundFont, R_OK) != 0)
      return state.SkipWithError("fluidsynth or its General MIDI sound font is not installed");
    otherArgs = {kFluidsynth, "-ni", "-F", Song().Out("fluid.wav"), "-r", "44100", kSoundFont, Song().Midi};
  } else {
    const char* base = std::getenv("KIVO_BASE_RENDER");
    if (!base || access(base, X_OK) != 0) return state.SkipWithError("KIVO_BASE_RENDER names no program");
    otherArgs = KivoRender(base, threads, Song().Out("base.wav"));
  }
  RunCost kivo, peer;
  for (auto _ : state) {
    const RunCost a = Run(KivoRender(KIVO_RENDER_PATH, threads, Song().Out("kivo.wav")));
    const RunCost b = Run(otherArgs);
    if (!a.Ok || !b.Ok) return state.SkipWithError("a render failed");
    kivo.Cpu += a.Cpu;
    kivo.Wall += a.Wall;
    peer.Cpu += b.Cpu;
    peer.Wall += b.Wall;
    state.SetIterationTime(a.Wall);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["kivo_cpu_s"] = kivo.Cpu / n;
  state.counters["kivo_wall_s"] = kivo.Wall / n;
  state.counters["other_cpu_s"] = peer.Cpu / n;
  state.counters["other_wall_s"] = peer.Wall / n;
  state.counters["cpu_ratio"] = kivo.Cpu / peer.Cpu;
  state.counters["wall_ratio"] = kivo.Wall / peer.Wall;
}

void BM_DenseSongAgainstFluidsynth(benchmark::State& state) { Compare(state, 0); }
void BM_DenseSongAgainstBase(benchmark::State& state) { Compare(state, 1); }

BENCHMARK(BM_DenseSongAgainstFluidsynth)->Arg(1)->Arg(0)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_DenseSongAgainstBase)->Arg(1)->Arg(0)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
