// kivo-render: the command-line host. Renders a Standard MIDI File (or the
// built-in demo phrase) through the instrument into a 32-bit float stereo
// wave file at 44100 Hz. It loads the plug-in module libkivo.so and drives it
// only through the module's entry points, as a host does: create an instance
// at the sample rate, then for every block deliver the block's MIDI packets
// with their frame offsets and render, and delete the instance.
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "demo_phrase.h"
#include "render_loop.h"
#include "hostlib/plugin_host.h"
#include "midi/midi_file.h"

namespace {

constexpr uint32_t kSampleRate = 44100;
constexpr int kDefaultBlock = 256;
constexpr double kDefaultTail = 2.0;
constexpr double kMaxTail = 600.0;
constexpr const char* kDemoOutput = "kivo-demo.wav";
constexpr const char* kModuleName = "libkivo.so";
// Renders longer than this show a progress line.
constexpr double kProgressSeconds = 5.0;

struct Options {
  int Block = kDefaultBlock;
  int Threads = 0;  // every core
  double Tail = kDefaultTail;
  const char* Song = nullptr;
  std::string Output;
  std::string Module;
};

// The temporary file being written, removed when the render is interrupted.
char gTemporaryPath[4096];

void RemoveTemporaryAndExit(int signal) {
  if (gTemporaryPath[0]) unlink(gTemporaryPath);
  _exit(128 + signal);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kivo-render: %s\n", message.c_str());
  return 1;
}

void PrintHelp() {
  std::printf(
      "Usage: kivo-render [options] [song.mid] [out.wav]\n"
      "\n"
      "Renders a Standard MIDI File (format 0 or 1) through the KIVO instrument into a\n"
      "32-bit float stereo wave file at 44100 Hz. MIDI channel n plays part n.\n"
      "\n"
      "  song.mid        the MIDI file to play. Without it a built-in demo phrase of\n"
      "                  %.0f seconds plays (nine parts of the factory set on channels 2-14).\n"
      "  out.wav         the wave file to write. Default: the MIDI file's name with\n"
      "                  the extension .wav, beside it; for the demo \"%s\" in the\n"
      "                  current folder. An existing file is replaced only when the\n"
      "                  render succeeds.\n"
      "\n"
      "Options:\n"
      "  --block N       frames per host block, 1 to 32768 (default %d). The instrument\n"
      "                  renders in 32-frame ticks whatever the block length.\n"
      "  --tail SECONDS  time rendered after the song's end so that notes can ring\n"
      "                  out, 0 to %.0f (default %.0f).\n"
      "  --threads N     threads that render the parts side by side, 1 to 16, or 0\n"
      "                  for one per core (default 0). The sound is the same for any\n"
      "                  number.\n"
      "  --module PATH   the plug-in module to load (default: %s beside this\n"
      "                  program). kivo-render plays the instrument through it, as a\n"
      "                  host does.\n"
      "  -h, --help      show this text and exit.\n"
      "\n"
      "The output lasts the song (up to its last event or end of track) plus the tail.\n"
      "On any error (a missing, unreadable or damaged MIDI file, a file that cannot be\n"
      "written) kivo-render prints one line on standard error, exits with status 1\n"
      "and leaves no output file.\n",
      kDemoSeconds, kDemoOutput, kDefaultBlock, kMaxTail, kDefaultTail, kModuleName);
}

bool ParseInt(const char* text, long lo, long hi, int* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ParseSeconds(const char* text, double lo, double hi, double* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (errno || *end || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The MIDI file's path with its extension replaced by ".wav".
std::string DefaultOutputFor(const std::string& song) {
  const size_t slash = song.find_last_of('/');
  const size_t dot = song.find_last_of('.');
  std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                         ? song.substr(0, dot)
                         : song;
  std::string out = stem + ".wav";
  if (out == song) out += ".wav";
  return out;
}

// Returns 0 to go on, 1 for an error, -1 after --help.
int ParseArguments(int argc, char** argv, Options* options) {
  std::vector<const char*> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back(argv[i]);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      PrintHelp();
      return -1;
    } else if (arg == "--block" || arg.rfind("--block=", 0) == 0) {
      const char* value = arg == "--block" ? (i + 1 < argc ? argv[++i] : nullptr) : argv[i] + 8;
      if (!ParseInt(value, 1, kOutputBufferFrames, &options->Block)) {
        return Fail("--block needs a whole number of frames from 1 to 32768");
      }
    } else if (arg == "--threads" || arg.rfind("--threads=", 0) == 0) {
      const char* value = arg == "--threads" ? (i + 1 < argc ? argv[++i] : nullptr) : argv[i] + 10;
      if (!ParseInt(value, 0, 16, &options->Threads))
        return Fail("--threads needs a whole number from 0 to 16");
    } else if (arg == "--tail" || arg.rfind("--tail=", 0) == 0) {
      const char* value = arg == "--tail" ? (i + 1 < argc ? argv[++i] : nullptr) : argv[i] + 7;
      if (!ParseSeconds(value, 0.0, kMaxTail, &options->Tail)) {
        return Fail("--tail needs a number of seconds from 0 to 600");
      }
    } else if (arg == "--module" || arg.rfind("--module=", 0) == 0) {
      const char* value = arg == "--module" ? (i + 1 < argc ? argv[++i] : nullptr) : argv[i] + 9;
      if (!value || !*value) return Fail("--module needs the path of a plug-in module");
      options->Module = value;
    } else {
      return Fail("unknown option '" + arg + "' (see --help)");
    }
  }
  if (positional.size() > 2) return Fail("too many arguments (see --help)");
  if (!positional.empty()) options->Song = positional[0];
  if (positional.size() == 2) {
    options->Output = positional[1];
  } else {
    options->Output = options->Song ? DefaultOutputFor(options->Song) : kDemoOutput;
  }
  return 0;
}

// The module beside this program.
std::string ModuleBesideProgram() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return kModuleName;
  const std::string program(path, static_cast<size_t>(length));
  const size_t slash = program.find_last_of('/');
  return slash == std::string::npos ? std::string(kModuleName) : program.substr(0, slash + 1) + kModuleName;
}

// Renders into an open wave file through an instance of the module. Returns
// an empty text on success, else the error.
std::string Render(const CPlugInModule& module, SNDFILE* file, const std::vector<MidiFileEvent>& events,
                   uint64_t totalFrames, int block, int threads) {
  CPlugInInstance instance(module, kSampleRate, block, threads);
  if (!instance.IsValid()) {
    return "the plug-in module made no instance (error " + std::to_string(instance.GetCreateResult()) + ")";
  }

  std::vector<float> interleaved(2 * static_cast<size_t>(block));
  const bool showProgress = totalFrames > kProgressSeconds * kSampleRate;
  const bool interactive = isatty(STDERR_FILENO) != 0;
  int shownPercent = -1;
  uint64_t written = 0;
  std::string error;
  const bool rendered = DriveModule(instance, events, totalFrames, block,
                  [&](const float* left, const float* right, int n) {
                    for (int i = 0; i < n; ++i) {
                      interleaved[2 * i] = left[i];
                      interleaved[2 * i + 1] = right[i];
                    }
                    if (sf_writef_float(file, interleaved.data(), n) != n) {
                      error = std::string("cannot write the wave file: ") + sf_strerror(file);
                      return false;
                    }
                    written += static_cast<uint64_t>(n);
                    if (showProgress) {
                      // On a terminal one line counts up; in a log a line
                      // every 25 percent.
                      const int step = interactive ? 1 : 25;
                      const int percent = static_cast<int>(written * 100 / totalFrames) / step * step;
                      if (percent != shownPercent) {
                        shownPercent = percent;
                        std::fprintf(stderr, "%skivo-render: rendering %3d%% (%.1f of %.1f s)%s",
                                     interactive ? "\r" : "", percent,
                                     static_cast<double>(written) / kSampleRate,
                                     static_cast<double>(totalFrames) / kSampleRate,
                                     interactive && written < totalFrames ? "" : "\n");
                      }
                    }
                    return true;
                  });
  if (!rendered && error.empty()) error = "the plug-in module refused to render";
  return error;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int parsed = ParseArguments(argc, argv, &options);
  if (parsed < 0) return 0;
  if (parsed > 0) return 1;

  std::vector<MidiFileEvent> events;
  uint64_t endFrame = 0;
  if (options.Song) {
    CMIDIFile song;
    if (!song.Load(options.Song, kSampleRate)) {
      return Fail(std::string(options.Song) + ": " + song.GetError());
    }
    events = song.GetEvents();
    endFrame = song.GetEndFrame();
  } else {
    events = BuildDemoPhrase(kSampleRate, &endFrame);
  }
  const uint64_t totalFrames = endFrame + static_cast<uint64_t>(std::llround(options.Tail * kSampleRate));

  CPlugInModule module;
  if (!module.Load(options.Module.empty() ? ModuleBesideProgram() : options.Module)) return Fail(module.GetError());

  const std::string& output = options.Output;
  struct stat existing;
  if (stat(output.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    return Fail("cannot write '" + output + "': it is a folder");
  }
  // Written under a temporary name beside the target, renamed when complete.
  const std::string temporary = output + ".XXXXXX";
  if (temporary.size() >= sizeof(gTemporaryPath)) return Fail("output file name is too long");
  std::memcpy(gTemporaryPath, temporary.c_str(), temporary.size() + 1);
  signal(SIGINT, RemoveTemporaryAndExit);
  signal(SIGTERM, RemoveTemporaryAndExit);
  const int fd = mkstemp(gTemporaryPath);
  if (fd < 0) {
    gTemporaryPath[0] = 0;
    return Fail("cannot write '" + output + "': " + std::strerror(errno));
  }
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  SF_INFO info = {};
  info.samplerate = static_cast<int>(kSampleRate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  std::string error;
  if (!file) {
    close(fd);
    error = std::string("cannot write '") + output + "': " + sf_strerror(nullptr);
  } else {
    error = Render(module, file, events, totalFrames, options.Block, options.Threads);
    if (sf_close(file) != 0 && error.empty()) error = "cannot write '" + output + "'";
  }
  if (error.empty() && std::rename(gTemporaryPath, output.c_str()) != 0) {
    error = "cannot write '" + output + "': " + std::strerror(errno);
  }
  if (!error.empty()) {
    unlink(gTemporaryPath);
    gTemporaryPath[0] = 0;
    return Fail(error);
  }
  gTemporaryPath[0] = 0;
  std::fprintf(stderr, "kivo-render: wrote %s (%.2f s)\n", output.c_str(),
               static_cast<double>(totalFrames) / kSampleRate);
  return 0;
}
