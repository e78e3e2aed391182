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

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* kFluidsynth = "/usr/bin/fluidsynth";

struct RunCost {
  double Cpu = 0.0, Wall = 0.0;
  bool Ok = false;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

// Runs `args` with its output sent to /dev/null; the child's CPU and wall time.
RunCost Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  RunCost cost;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return cost;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return cost;
  cost.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.Cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  cost.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return cost;
}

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
