// kivo-render: the command-line host. Renders a Standard MIDI File (or the
// built-in demo phrase) through the instrument into a 32-bit float stereo
// wave file (44100 Hz unless --rate says otherwise). It loads the plug-in
// module libkivo.so and drives it only through the module's entry points, as
// a host does: create an instance at the sample rate, restore the document
// chunk when there is a set-up (instrument_setup.cpp), then for every block
// deliver the block's MIDI packets with their frame offsets and render, take
// the document chunk when the state is saved, and delete the instance. The
// 16-bit recording (--record) is made here on the host side from the output.
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo_phrase.h"
#include "instrument_setup.h"
#include "render_loop.h"
#include "hostlib/plugin_host.h"
#include "midi/midi_file.h"
#include "platform/safe_file_writer.h"
#include "platform/wave_io.h"

namespace {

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
  InstrumentSetup Setup;
  std::string SaveState;  // the instrument's state chunk after the song
  std::string Record;     // a 16-bit recording of the output
};

// The document chunk that holds the instrument's state.
constexpr OSType kStateChunkId = MakeOSType("kkvo");

// The temporary files being written (the output and the recording), removed
// when the render is interrupted.
char gTemporaryPath[4096];
char gRecordTemporaryPath[4096];

void RemoveTemporaryAndExit(int signal) {
  if (gTemporaryPath[0]) unlink(gTemporaryPath);
  if (gRecordTemporaryPath[0]) unlink(gRecordTemporaryPath);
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
      "32-bit float stereo wave file (44100 Hz unless --rate is given). MIDI channel n\n"
      "plays part n.\n"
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
      "                  program, or the installed one in ../lib/kivo/). kivo-render\n"
      "                  plays the instrument through it, as a host does.\n"
      "  --rate HZ       sample rate, 22050 to 192000 (default 44100): the instrument\n"
      "                  runs at it and the wave files say so.\n"
      "  --load-state FILE\n"
      "                  restore the instrument's whole state, as saved by\n"
      "                  --save-state, before the song.\n"
      "  --project FILE  load a saved project (.kvp): its song bank, part programs,\n"
      "                  mixer and master settings, patterns and song list.\n"
      "  --bank FILE     load a sound bank (.kdb); part n then plays program n of it\n"
      "                  (a MIDI program change picks another).\n"
      "  --preset PART:FILE\n"
      "                  load a preset (.fxp) into part PART (1 to 16). May be given\n"
      "                  for several parts.\n"
      "  --save-state FILE\n"
      "                  save the instrument's whole state after the song (the\n"
      "                  module's document chunk without its 56-byte header).\n"
      "  --record FILE   also write the output as a 16-bit stereo wave file (the\n"
      "                  float output limited to full scale and quantised).\n"
      "  -h, --help      show this text and exit.\n"
      "\n"
      "The set-up is made in this order, each on top of the one before: state,\n"
      "project, bank, presets (in the order given). It reaches the instrument in\n"
      "the module as a restored document, before the song.\n"
      "\n"
      "The output lasts the song (up to its last event or end of track) plus the tail.\n"
      "On any error (a missing, unreadable or damaged MIDI, project, bank, preset or\n"
      "state file, a file that cannot be written) kivo-render prints one line on\n"
      "standard error, exits with status 1 and leaves no output file (no wave, no\n"
      "recording, no state).\n",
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

// The value of "--name VALUE" or "--name=VALUE"; null when missing. `used`
// becomes the number of arguments taken (1 or 2).
const char* OptionValue(const std::string& arg, const char* name, const char* next, int* used) {
  const std::string prefix = std::string(name) + "=";
  if (arg == name) {
    *used = 2;
    return next;
  }
  *used = 1;
  return arg.rfind(prefix, 0) == 0 ? arg.c_str() + prefix.size() : nullptr;
}

bool IsOption(const std::string& arg, const char* name) {
  return arg == name || arg.rfind(std::string(name) + "=", 0) == 0;
}

// The options of the set-up and the files around the song. Returns the
// number of arguments taken (1 or 2), 0 when `arg` is none of them, -1 after
// an error.
int ParseSetupOption(const std::string& arg, const char* next, Options* options) {
  InstrumentSetup* setup = &options->Setup;
  struct FileOption {
    const char* Name;
    std::string* Target;
  };
  const FileOption files[] = {{"--project", &setup->Project},     {"--bank", &setup->Bank},
                              {"--load-state", &setup->LoadState}, {"--save-state", &options->SaveState},
                              {"--record", &options->Record}};
  int used = 0;
  for (const FileOption& f : files) {
    if (!IsOption(arg, f.Name)) continue;
    const char* value = OptionValue(arg, f.Name, next, &used);
    if (value == nullptr || value[0] == 0) return Fail(std::string(f.Name) + " needs a file name"), -1;
    *f.Target = value;
    return used;
  }
  if (IsOption(arg, "--rate")) {
    const char* value = OptionValue(arg, "--rate", next, &used);
    int rate = 0;
    if (!ParseInt(value, kMinRenderRate, kMaxRenderRate, &rate))
      return Fail("--rate needs a whole number of Hz from 22050 to 192000"), -1;
    setup->Rate = static_cast<uint32_t>(rate);
    return used;
  }
  if (IsOption(arg, "--preset")) {
    const char* value = OptionValue(arg, "--preset", next, &used);
    const char* colon = value ? std::strchr(value, ':') : nullptr;
    int part = 0;
    if (colon == nullptr || colon[1] == 0 || !ParseInt(std::string(value, colon).c_str(), 1, 16, &part))
      return Fail("--preset needs PART:FILE with a part from 1 to 16"), -1;
    setup->Presets.emplace_back(part - 1, colon + 1);
    return used;
  }
  return 0;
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
    } else if (int taken = ParseSetupOption(arg, i + 1 < argc ? argv[i + 1] : nullptr, options); taken != 0) {
      if (taken < 0) return 1;
      i += taken - 1;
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

// What goes into the instance before the song and comes out besides the
// output.
struct HostDocument {
  const std::vector<uint8_t>* State = nullptr;  // restored before the song when not empty
  std::vector<uint8_t>* SavedState = nullptr;   // the state after the song, when wanted
  CWaveIO* Recorder = nullptr;                  // fed with the output, when recording
  std::string RecordName;
};

// The instrument's state goes in and out through the document chunk, as a
// host restores and saves a document.
std::string RestoreDocument(CPlugInInstance& instance, const std::vector<uint8_t>& state) {
  return RestoreChunkData(instance, kStateChunkId, state);
}

std::string TakeDocument(const CPlugInInstance& instance, std::vector<uint8_t>* state) {
  return TakeChunkData(instance, kStateChunkId, state);
}

// Renders into an open wave file through an instance of the module. Returns
// an empty text on success, else the error.
std::string Render(const CPlugInModule& module, SNDFILE* file, const std::vector<MidiFileEvent>& events,
                   uint64_t totalFrames, int block, int threads, uint32_t sampleRate, const HostDocument& document) {
  CPlugInInstance instance(module, sampleRate, block, threads);
  if (!instance.IsValid()) {
    return "the plug-in module made no instance (error " + std::to_string(instance.GetCreateResult()) + ")";
  }
  // A render to a file: nothing may depend on how fast the machine is. The
  // instance finishes every load before the block that needs it.
  instance.SetOfflineRender(true);
  if (document.State && !document.State->empty()) {
    if (std::string error = RestoreDocument(instance, *document.State); !error.empty()) return error;
  }
  // The song starts once every load the set-up began is done.
  while (instance.GetPendingLoads() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  CWaveIO* recorder = document.Recorder;

  std::vector<float> interleaved(2 * static_cast<size_t>(block));
  const bool showProgress = totalFrames > kProgressSeconds * sampleRate;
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
                    if (recorder) {
                      // The recorder's ring holds a whole block; it is written
                      // out after every one.
                      recorder->Capture(interleaved.data(), n);
                      recorder->Flush();
                      if (!recorder->IsRecording() || recorder->GetDroppedFrames() > 0) {
                        error = "cannot write '" + document.RecordName + "'";
                        return false;
                      }
                    }
                    if (showProgress) {
                      // On a terminal one line counts up; in a log a line
                      // every 25 percent.
                      const int step = interactive ? 1 : 25;
                      const int percent = static_cast<int>(written * 100 / totalFrames) / step * step;
                      if (percent != shownPercent) {
                        shownPercent = percent;
                        std::fprintf(stderr, "%skivo-render: rendering %3d%% (%.1f of %.1f s)%s",
                                     interactive ? "\r" : "", percent,
                                     static_cast<double>(written) / sampleRate,
                                     static_cast<double>(totalFrames) / sampleRate,
                                     interactive && written < totalFrames ? "" : "\n");
                      }
                    }
                    return true;
                  });
  if (!rendered && error.empty()) error = "the plug-in module refused to render";
  // A host may crowd more events into one block than the instrument takes;
  // what it lost is not the song that was asked for.
  if (const uint32_t dropped = instance.GetDroppedMidiEvents(); dropped > 0 && error.empty()) {
    error = std::to_string(dropped) + " MIDI event" + (dropped == 1 ? " was" : "s were") +
            " lost: the instrument holds at most " + std::to_string(CMIDIQueue::kSlots) +
            " events waiting to play";
  }
  if (error.empty() && document.SavedState) error = TakeDocument(instance, document.SavedState);
  return error;
}

// Makes a temporary file beside `target` into `path` (kept for the signal
// handler) with the usual permissions; false with errno when it cannot.
bool MakeTemporaryBeside(const std::string& target, char* path, size_t size, int* fd) {
  const std::string temporary = target + ".XXXXXX";
  if (temporary.size() >= size) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(path, temporary.c_str(), temporary.size() + 1);
  *fd = mkstemp(path);
  if (*fd < 0) {
    path[0] = 0;
    return false;
  }
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(*fd, 0666 & ~mask);
  return true;
}

void RemoveTemporaries() {
  if (gTemporaryPath[0]) unlink(gTemporaryPath);
  if (gRecordTemporaryPath[0]) unlink(gRecordTemporaryPath);
  gTemporaryPath[0] = 0;
  gRecordTemporaryPath[0] = 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int parsed = ParseArguments(argc, argv, &options);
  if (parsed < 0) return 0;
  if (parsed > 0) return 1;

  const uint32_t sampleRate = options.Setup.Rate;
  options.Setup.Block = options.Block;
  std::vector<MidiFileEvent> events;
  uint64_t endFrame = 0;
  if (options.Song) {
    CMIDIFile song;
    if (!song.Load(options.Song, sampleRate)) {
      return Fail(std::string(options.Song) + ": " + song.GetError());
    }
    events = song.GetEvents();
    endFrame = song.GetEndFrame();
  } else {
    events = BuildDemoPhrase(sampleRate, &endFrame);
  }
  const uint64_t totalFrames = endFrame + static_cast<uint64_t>(std::llround(options.Tail * sampleRate));

  CPlugInModule module;
  if (!module.Load(options.Module.empty() ? FindProgramModule(kModuleName) : options.Module))
    return Fail(module.GetError());

  const std::string& output = options.Output;
  struct stat existing;
  for (const std::string& target : {output, options.Record, options.SaveState}) {
    if (!target.empty() && stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
      return Fail("cannot write '" + target + "': it is a folder");
    }
  }

  // The set-up is prepared (and every input file checked) before anything
  // is written.
  std::vector<uint8_t> state;
  if (!options.Setup.IsEmpty()) {
    if (const std::string error = PrepareInstrumentState(options.Setup, &state); !error.empty()) return Fail(error);
  }
  CSafeFileWriter stateFile;
  if (!options.SaveState.empty() && !stateFile.Open(options.SaveState.c_str())) {
    return Fail("cannot write '" + options.SaveState + "'");
  }
  std::vector<uint8_t> savedState;

  signal(SIGINT, RemoveTemporaryAndExit);
  signal(SIGTERM, RemoveTemporaryAndExit);
  // The recording and the output are written under temporary names beside
  // their targets, renamed when complete.
  std::unique_ptr<CWaveIO> recorder;
  if (!options.Record.empty()) {
    int fd = -1;
    if (!MakeTemporaryBeside(options.Record, gRecordTemporaryPath, sizeof(gRecordTemporaryPath), &fd)) {
      return Fail("cannot write '" + options.Record + "': " + std::strerror(errno));
    }
    close(fd);
    recorder = std::make_unique<CWaveIO>();
    if (!recorder->StartFile(gRecordTemporaryPath, sampleRate)) {
      RemoveTemporaries();
      return Fail("cannot write '" + options.Record + "'");
    }
    recorder->Record();
  }
  int fd = -1;
  if (!MakeTemporaryBeside(output, gTemporaryPath, sizeof(gTemporaryPath), &fd)) {
    const int failure = errno;
    recorder.reset();
    RemoveTemporaries();
    return Fail("cannot write '" + output + "': " + std::strerror(failure));
  }

  SF_INFO info = {};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  std::string error;
  if (!file) {
    close(fd);
    error = std::string("cannot write '") + output + "': " + sf_strerror(nullptr);
  } else {
    HostDocument document;
    document.State = &state;
    document.SavedState = options.SaveState.empty() ? nullptr : &savedState;
    document.Recorder = recorder.get();
    document.RecordName = options.Record;
    error = Render(module, file, events, totalFrames, options.Block, options.Threads, sampleRate, document);
    if (sf_close(file) != 0 && error.empty()) error = "cannot write '" + output + "'";
  }
  if (recorder && !recorder->Stop() && error.empty()) error = "cannot write '" + options.Record + "'";
  recorder.reset();
  if (error.empty() && !options.SaveState.empty() &&
      !(stateFile.Write(savedState.data(), savedState.size()) && stateFile.Commit())) {
    error = "cannot write '" + options.SaveState + "'";
  }
  if (error.empty() && !options.Record.empty() && std::rename(gRecordTemporaryPath, options.Record.c_str()) != 0) {
    error = "cannot write '" + options.Record + "': " + std::strerror(errno);
  }
  if (error.empty()) gRecordTemporaryPath[0] = 0;
  if (error.empty() && std::rename(gTemporaryPath, output.c_str()) != 0) {
    error = "cannot write '" + output + "': " + std::strerror(errno);
  }
  if (!error.empty()) {
    stateFile.Abort();
    RemoveTemporaries();
    return Fail(error);
  }
  gTemporaryPath[0] = 0;
  std::fprintf(stderr, "kivo-render: wrote %s (%.2f s)\n", output.c_str(),
               static_cast<double>(totalFrames) / sampleRate);
  return 0;
}
