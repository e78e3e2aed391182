// kivo-play: the live host. It loads the plug-in module libkivo.so and
// drives it only through the module's entry points, as a host does: it plays
// the instrument in real time through JACK, ALSA or a clock of its own
// (--audio none), takes live MIDI from a JACK MIDI port or the ALSA
// sequencer, plays a MIDI file along (--play), writes what it plays to a wave
// file (--capture), and opens the plug-in's view, the editor, in a window of
// its own on the X display. Closing the window ends it; the state is then
// saved (--save-state).
#include <signal.h>
#include <sndfile.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "alsa_midi_input.h"
#include "audio_backends.h"
#include "capture_writer.h"
#include "host_window.h"
#include "instrument_setup.h"
#include "live_host.h"
#include "hostlib/plugin_host.h"
#include "midi/midi_file.h"
#include "platform/safe_file_writer.h"

namespace {

constexpr const char* kModuleName = "libkivo.so";
constexpr OSType kStateChunkId = MakeOSType("kkvo");
// Seconds of output the capture ring holds while its writer thread is held
// up (a slow disk).
constexpr double kCaptureRingSeconds = 8.0;

volatile sig_atomic_t gStop = 0;
void RequestStop(int) { gStop = 1; }

struct Options {
  std::string Audio;  // jack, alsa, none; empty: JACK when a server runs, else ALSA
  std::string Device = "default";
  std::string MidiFrom;
  bool NoMidi = false;
  bool Connect = true;
  int Block = 256;
  int Threads = -1;
  double Seconds = 0.0;  // 0: until the window closes or an interrupt
  bool Editor = true;
  std::string Module, Song, Capture, SaveState;
  InstrumentSetup Setup;
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "kivo-play: %s\n", message.c_str());
  return 1;
}

void PrintHelp() {
  std::printf(
      "Usage: kivo-play [options]\n"
      "\n"
      "Plays the KIVO instrument live: MIDI channel n plays part n. The editor opens\n"
      "in a window on the X display; closing the window (or Ctrl+C) ends kivo-play.\n"
      "\n"
      "Audio and MIDI:\n"
      "  --audio jack    through a running JACK server: ports out_left, out_right\n"
      "                  (connected to the first playback ports unless --no-connect)\n"
      "                  and midi_in; the server sets the rate and block.\n"
      "  --audio alsa    through an ALSA device (--device, default \"default\"); live\n"
      "                  MIDI comes through the ALSA sequencer port \"KIVO:midi in\".\n"
      "  --audio none    no sound device: a clock pulls the blocks in real time (for\n"
      "                  tests and --capture); MIDI as with alsa.\n"
      "                  Default: jack when a JACK server runs, else alsa.\n"
      "  --device NAME   the ALSA PCM device.\n"
      "  --midi-from CLIENT:PORT\n"
      "                  connect this ALSA sequencer port to ours (see aconnect -l).\n"
      "  --no-midi       no ALSA sequencer input.\n"
      "  --no-connect    leave the JACK outputs unconnected.\n"
      "  --rate HZ       sample rate for alsa and none, 22050 to 192000 (default 44100).\n"
      "  --block N       frames per block for alsa and none, 16 to 8192 (default 256).\n"
      "  --threads N     threads that render the parts, 0 (one per core) to 16;\n"
      "                  default: the instrument's own setting.\n"
      "\n"
      "Songs, files and set-up:\n"
      "  --play FILE     plays a Standard MIDI File along from the start.\n"
      "  --capture FILE  writes what is played to a 32-bit float stereo wave file.\n"
      "  --load-state FILE, --project FILE, --bank FILE, --preset PART:FILE\n"
      "                  set the instrument up first, in that order (as kivo-render).\n"
      "  --save-state FILE\n"
      "                  saves the instrument's whole state when kivo-play ends.\n"
      "  --seconds S     ends after S seconds of sound.\n"
      "  --no-editor     opens no window (no X display needed).\n"
      "  --module PATH   the plug-in module (default: %s beside this program).\n"
      "  -h, --help      shows this text.\n"
      "\n"
      "At the end kivo-play prints the blocks played and the longest time one block\n"
      "took to render, with the editor open and without. On an error it prints one\n"
      "line and exits with status 1.\n",
      kModuleName);
}

bool ParseNumber(const char* text, double lo, double hi, double* out) {
  if (text == nullptr || *text == 0) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (errno != 0 || *end != 0 || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseWhole(const char* text, int lo, int hi, int* out) {
  double v = 0.0;
  if (!ParseNumber(text, lo, hi, &v) || v != std::floor(v)) return false;
  *out = static_cast<int>(v);
  return true;
}

// Returns 0 to go on, 1 after an error, -1 after --help.
int ParseArguments(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    // The value of an option that takes one.
    auto next = [&](const char* what) -> const char* {
      if (hasValue) return value.c_str();
      if (i + 1 < argc) return argv[++i];
      Fail(arg + " needs " + what);
      return nullptr;
    };
    const char* v = nullptr;
    if (arg == "-h" || arg == "--help") {
      PrintHelp();
      return -1;
    } else if (arg == "--no-editor") {
      o->Editor = false;
    } else if (arg == "--no-midi") {
      o->NoMidi = true;
    } else if (arg == "--no-connect") {
      o->Connect = false;
    } else if (arg == "--audio") {
      if (!(v = next("jack, alsa or none"))) return 1;
      o->Audio = v;
      if (o->Audio != "jack" && o->Audio != "alsa" && o->Audio != "none")
        return Fail("--audio takes jack, alsa or none");
    } else if (arg == "--rate") {
      int rate = 0;
      if (!(v = next("a rate")) || !ParseWhole(v, kMinRenderRate, kMaxRenderRate, &rate))
        return Fail("--rate needs a whole number of Hz from 22050 to 192000");
      o->Setup.Rate = static_cast<uint32_t>(rate);
    } else if (arg == "--block") {
      if (!(v = next("a length")) || !ParseWhole(v, 16, 8192, &o->Block))
        return Fail("--block needs a whole number of frames from 16 to 8192");
    } else if (arg == "--threads") {
      if (!(v = next("a number")) || !ParseWhole(v, 0, 16, &o->Threads))
        return Fail("--threads needs a whole number from 0 to 16");
    } else if (arg == "--seconds") {
      if (!(v = next("a time")) || !ParseNumber(v, 0.01, 1e7, &o->Seconds))
        return Fail("--seconds needs a positive number of seconds");
    } else if (arg == "--preset") {
      if (!(v = next("PART:FILE"))) return 1;
      const char* colon = std::strchr(v, ':');
      int part = 0;
      if (colon == nullptr || colon[1] == 0 || !ParseWhole(std::string(v, colon).c_str(), 1, 16, &part))
        return Fail("--preset needs PART:FILE with a part from 1 to 16");
      o->Setup.Presets.emplace_back(part - 1, colon + 1);
    } else {
      struct Text {
        const char* Name;
        std::string* Target;
      };
      const Text texts[] = {{"--device", &o->Device},         {"--midi-from", &o->MidiFrom},
                            {"--module", &o->Module},         {"--play", &o->Song},
                            {"--capture", &o->Capture},       {"--save-state", &o->SaveState},
                            {"--load-state", &o->Setup.LoadState}, {"--project", &o->Setup.Project},
                            {"--bank", &o->Setup.Bank}};
      const Text* found = nullptr;
      for (const Text& t : texts)
        if (arg == t.Name) found = &t;
      if (found == nullptr) return Fail("unknown option '" + std::string(argv[i]) + "' (see --help)");
      if (!(v = next("a value"))) return 1;
      if (*v == 0) return Fail(arg + " needs a value");
      *found->Target = v;
    }
  }
  return 0;
}

std::unique_ptr<CAudioBackend> OpenAudio(const Options& o, std::string* name, std::string* error) {
  std::unique_ptr<CAudioBackend> audio;
  if (o.Audio.empty()) {
    // A running JACK server first, else ALSA.
    audio = MakeJackAudio("kivo-play", o.Connect);
    if (audio->Open(o.Setup.Rate, o.Block).empty()) {
      *name = "jack";
      return audio;
    }
    audio.reset();
    *name = "alsa";
  } else {
    *name = o.Audio;
  }
  if (*name == "jack") audio = MakeJackAudio("kivo-play", o.Connect);
  else if (*name == "alsa") audio = MakeAlsaAudio(o.Device);
  else audio = MakeNullAudio();
  *error = audio->Open(o.Setup.Rate, o.Block);
  if (!error->empty()) audio.reset();
  return audio;
}

int Play(const Options& options) {
  std::string audioName, error;
  std::unique_ptr<CAudioBackend> audio = OpenAudio(options, &audioName, &error);
  if (!audio) return Fail(error);
  const uint32_t rate = audio->GetRate();
  const int32_t block = audio->GetBlock();

  std::vector<MidiFileEvent> song;
  if (!options.Song.empty()) {
    CMIDIFile file;
    if (!file.Load(options.Song.c_str(), rate)) return Fail(options.Song + ": " + file.GetError());
    song = file.GetEvents();
  }
  std::vector<uint8_t> state;
  if (!options.Setup.IsEmpty()) {
    InstrumentSetup setup = options.Setup;
    setup.Rate = rate;
    setup.Block = block;
    if (error = PrepareInstrumentState(setup, &state); !error.empty()) return Fail(error);
  }
  CSafeFileWriter stateFile;
  if (!options.SaveState.empty() && !stateFile.Open(options.SaveState.c_str()))
    return Fail("cannot write '" + options.SaveState + "'");
  SNDFILE* capture = nullptr;
  if (!options.Capture.empty()) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    capture = sf_open(options.Capture.c_str(), SFM_WRITE, &info);
    if (capture == nullptr) return Fail("cannot write '" + options.Capture + "': " + sf_strerror(nullptr));
  }

  CPlugInModule module;
  if (!module.Load(options.Module.empty() ? ModuleBesideProgram(kModuleName) : options.Module))
    return Fail(module.GetError());
  int exitCode = 0;
  {
    CPlugInInstance instance(module, rate, block, options.Threads);
    if (instance.GetCreateResult() == kPIBadSampleRate)
      return Fail("the instrument does not play at " + std::to_string(rate) + " Hz (it plays " +
                  std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) + " Hz)");
    if (!instance.IsValid())
      return Fail("the plug-in module made no instance (error " + std::to_string(instance.GetCreateResult()) + ")");
    if (!state.empty())
      if (error = RestoreChunkData(instance, kStateChunkId, state); !error.empty()) return Fail(error);

    CLiveHost host(instance, rate, capture != nullptr ? kCaptureRingSeconds : 0.0);
    host.SetSong(std::move(song));

    CHostWindow window;
    if (options.Editor) {
      ViewRectArgs rect{};
      if (instance.GetViewRect(&rect) != kPINoErr) return Fail("the plug-in module has no view");
      const int32_t width = rect.Right - rect.Left, height = rect.Bottom - rect.Top;
      if (error = window.Open(width, height, "KIVO"); !error.empty()) return Fail(error);
      const HostWindow native{window.GetNative(), 0, 0, width, height};
      if (instance.OpenView(native) != kPINoErr) return Fail("the plug-in module could not open its view");
      host.SetEditorOpen(true);
    }

    CAlsaMidiInput midi;
    if (!audio->HasMidiInput() && !options.NoMidi) {
      if (error = midi.Open(options.MidiFrom); !error.empty()) {
        if (!options.MidiFrom.empty()) return Fail(error);
        std::fprintf(stderr, "kivo-play: no live MIDI input (%s)\n", error.c_str());
      } else {
        std::fprintf(stderr, "kivo-play: MIDI input at ALSA sequencer port %s\n", midi.GetAddress().c_str());
      }
    }

    signal(SIGINT, RequestStop);
    signal(SIGTERM, RequestStop);
    // The capture is written on a thread of its own, so it never waits for
    // the window, the editor or a dialog.
    CCaptureWriter writer;
    if (capture != nullptr) writer.Start(&host, capture);
    midi.Start(&host);
    if (error = audio->Start(&host); !error.empty()) return Fail(error);
    std::fprintf(stderr, "kivo-play: playing through %s at %u Hz, %d frames a block\n", audioName.c_str(), rate,
                 block);

    const uint64_t endFrame = options.Seconds > 0.0 ? static_cast<uint64_t>(std::llround(options.Seconds * rate)) : 0;
    while (!gStop) {
      // The window's events, then the view's idle (which serves the editor's
      // own display connection and timer, and the dialogs that show: none of
      // them is waited for, so the loop comes round every few milliseconds).
      if (options.Editor) {
        if (!window.Pump(10)) break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      instance.Idle();
      if (writer.HasFailed()) {
        error = "cannot write '" + options.Capture + "'";
        break;
      }
      if (endFrame != 0 && host.GetFramesRendered() >= endFrame) break;
      if (error = audio->GetRunError(); !error.empty()) break;
    }
    midi.Stop();
    // Closing the view closes the dialogs and message boxes its editor opened.
    if (options.Editor) {
      instance.CloseView();
      host.SetEditorOpen(false);
      window.Close();
    }
    audio->Stop();
    if (capture != nullptr) {
      if (!writer.Stop() && error.empty()) error = "cannot write '" + options.Capture + "'";
      if (host.GetCaptureOverruns() > 0 && error.empty())
        error = "the capture fell behind: " + std::to_string(host.GetCaptureOverruns()) + " blocks are missing from '" +
                options.Capture + "'";
    }
    if (error.empty() && !options.SaveState.empty()) {
      std::vector<uint8_t> saved;
      error = TakeChunkData(instance, kStateChunkId, &saved);
      if (error.empty() && !(stateFile.Write(saved.data(), saved.size()) && stateFile.Commit()))
        error = "cannot write '" + options.SaveState + "'";
    }
    const double budget = 1e3 * block / rate;
    std::fprintf(stderr,
                 "kivo-play: played %.1f s in %llu blocks; longest block %.3f ms with the editor open, %.3f ms "
                 "without (a block lasts %.3f ms)\n",
                 static_cast<double>(host.GetFramesRendered()) / rate, static_cast<unsigned long long>(host.GetBlocks()),
                 host.GetWorstBlockNanoseconds(true) / 1e6, host.GetWorstBlockNanoseconds(false) / 1e6, budget);
    if (host.GetMidiDropped() > 0)
      std::fprintf(stderr, "kivo-play: %llu live MIDI messages were dropped\n",
                   static_cast<unsigned long long>(host.GetMidiDropped()));
  }
  if (capture != nullptr && sf_close(capture) != 0 && error.empty()) error = "cannot write '" + options.Capture + "'";
  if (!error.empty()) {
    stateFile.Abort();
    exitCode = Fail(error);
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int parsed = ParseArguments(argc, argv, &options);
  if (parsed < 0) return 0;
  if (parsed > 0) return 1;
  return Play(options);
}
