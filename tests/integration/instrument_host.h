// A host for end-to-end tests: creates the instrument with an empty data
// folder, delivers MIDI through processEvents with frame offsets, calls
// process in host blocks, and reads what a listener would hear. Voice queries
// look into the engine's records to tell which part plays which key.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/voice_control_record.h"
#include "instrument/vst_synth_kivo.h"
#include "platform/global_data.h"
#include "platform/temp_folder.h"

constexpr int kHostRate = 44100;

struct CStereo {
  std::vector<float> Left, Right;
  size_t Size() const { return Left.size(); }
  void Append(const CStereo& more) {
    Left.insert(Left.end(), more.Left.begin(), more.Left.end());
    Right.insert(Right.end(), more.Right.begin(), more.Right.end());
  }
};

// `frames` frames rendered in host blocks of at most `block` frames:
// render(left, right, n) fills one block.
template <class RenderBlock>
CStereo RenderInBlocks(int frames, int block, RenderBlock&& render) {
  CStereo out;
  out.Left.resize(static_cast<size_t>(frames));
  out.Right.resize(static_cast<size_t>(frames));
  for (int done = 0; done < frames;) {
    const int n = std::min(block, frames - done);
    render(out.Left.data() + done, out.Right.data() + done, n);
    done += n;
  }
  return out;
}

// Keys of a part's voices whose key is down, in ascending order.
inline std::vector<int> PartHeldKeys(const CEngineData& d, int part) {
  std::vector<int> keys;
  for (int v = 0; v < d.VoiceCount; ++v) {
    if (d.VoicePart[v] != part || d.VoiceControlRecord[v][VoiceControl::kKeyHeld].i == 0) continue;
    keys.push_back(d.VoiceControlRecord[v][VoiceControl::kKey].i);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

class CInstrumentHost {
 public:
  CInstrumentHost() : CInstrumentHost([] { return std::make_unique<CVSTSynthKIVO>(NullHostCallback); }) {}
  // `make` builds the instrument (a test's own subclass), after the data
  // folder is in place.
  template <class Make>
  explicit CInstrumentHost(Make make) {
    std::memcpy(SavedInstallPath, gGlobalData.InstallPath, sizeof(SavedInstallPath));
    std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s/", DataFolder.Path().c_str());
    Synth = make();
    Synth->setSampleRate(static_cast<float>(kHostRate));
    // A test renders offline: every load is done before the tick that needs
    // it (Live() for a host that plays in real time).
    Synth->SetOfflineRender(true);
    Synth->resume();
  }
  void Live() { Synth->SetOfflineRender(false); }
  ~CInstrumentHost() {
    Synth.reset();
    std::memcpy(gGlobalData.InstallPath, SavedInstallPath, sizeof(SavedInstallPath));
  }

  CVSTSynthKIVO& Instrument() { return *Synth; }
  CEngine& Engine() { return Synth->GetEngine(); }

  // Queues a MIDI message for the next Render call, `delta` frames into its
  // first host block. Channels are 0-15.
  void Send(int status, int data1, int data2, int delta = 0) {
    VstMidiEvent e;
    e.deltaFrames = delta;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(data1);
    e.midiData[2] = static_cast<char>(data2);
    Pending.push_back(e);
  }
  void NoteOn(int channel, int key, int velocity = 100, int delta = 0) { Send(0x90 | channel, key, velocity, delta); }
  void NoteOff(int channel, int key, int delta = 0) { Send(0x80 | channel, key, 0, delta); }
  void Controller(int channel, int number, int value, int delta = 0) { Send(0xB0 | channel, number, value, delta); }

  // Renders `frames` frames in host blocks of `block` frames; the queued
  // events go with the first block.
  CStereo Render(int frames, int block = 512) {
    CStereo out;
    out.Left.resize(static_cast<size_t>(frames));
    out.Right.resize(static_cast<size_t>(frames));
    for (int done = 0; done < frames;) {
      const int n = std::min(block, frames - done);
      if (!Pending.empty()) {
        std::vector<VstEvent*> list;
        for (VstMidiEvent& e : Pending) list.push_back(reinterpret_cast<VstEvent*>(&e));
        VstEvents events;
        events.numEvents = static_cast<VstInt32>(list.size());
        events.events = list.data();
        Synth->processEvents(&events);
      }
      float* channels[2] = {out.Left.data() + done, out.Right.data() + done};
      Synth->process(nullptr, channels, n);
      Pending.clear();
      done += n;
    }
    return out;
  }
  CStereo RenderSeconds(double seconds) { return Render(static_cast<int>(seconds * kHostRate)); }

  // Sets a part parameter of the current part (part 0 unless changed) from
  // its stored value, through host automation.
  void SetStored(int id, float stored) {
    CPIBase& parameters = Synth->GetParameterInterface();
    const int index = id < kAutomationSize ? parameters.GetAutomationIndex(id) : id;
    // The host writes 0..1 over the id's host range.
    const HostValueRange range = parameters.GetHostRange(id);
    Synth->setParameter(index, (stored - range.Low) / (range.High - range.Low));
  }

  // MIDI channel and split of a part, as the part mixer stores them.
  void SetPartChannel(int part, int channel, int keyLow = 0, int keyHigh = 0) {
    CProgram& programs = Synth->GetProgramStore();
    EngineWord* mixer = Engine().Data.PartMixerRecord[part];
    programs.SetPartSetting(part, PartMixer::kMidiChannel, static_cast<float>(channel));
    programs.SetPartSetting(part, PartMixer::kKeyLow, static_cast<float>(keyLow));
    programs.SetPartSetting(part, PartMixer::kKeyHigh, static_cast<float>(keyHigh));
    mixer[PartMixer::kMidiChannel].i = channel;
    mixer[PartMixer::kKeyLow].i = keyLow;
    mixer[PartMixer::kKeyHigh].i = keyHigh;
  }

  // Voices of a part whose key is down, by key.
  std::vector<int> HeldKeys(int part) { return PartHeldKeys(Engine().Data, part); }
  // Voices that the engine still renders (not idle, not free).
  int RunningVoices() {
    int n = 0;
    const CEngineData& d = Engine().Data;
    for (int v = 0; v < d.VoiceCount; ++v) n += d.VoiceIdle[v] < kVoiceIdleLimit ? 1 : 0;
    return n;
  }

 private:
  CTempFolder DataFolder;
  char SavedInstallPath[sizeof(gGlobalData.InstallPath)];
  std::unique_ptr<CVSTSynthKIVO> Synth;
  std::vector<VstMidiEvent> Pending;
};

// ---- What a listener hears ----

inline double Rms(const std::vector<float>& s, size_t from, size_t to) {
  to = std::min(to, s.size());
  if (to <= from) return 0.0;
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

inline double Peak(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  double p = 0.0;
  for (size_t i = from; i < to; ++i) p = std::max(p, static_cast<double>(std::fabs(s[i])));
  return p;
}

// First frame whose magnitude exceeds `threshold`; -1 when none.
inline long FirstSound(const std::vector<float>& s, float threshold = 1e-6f) {
  for (size_t i = 0; i < s.size(); ++i)
    if (std::fabs(s[i]) > threshold) return static_cast<long>(i);
  return -1;
}

// Fundamental of a periodic signal in Hz: the mean period between the
// first and last rising zero crossings (interpolated) of [from, to), where
// crossings nearer than half the shortest expected period are ignored.
inline double Frequency(const std::vector<float>& s, size_t from, size_t to, double maxHz = 4000.0,
                        double rate = kHostRate) {
  to = std::min(to, s.size());
  const double minGap = rate / maxHz / 2;
  double first = -1.0, last = -1.0;
  int periods = -1;
  for (size_t i = from; i + 1 < to; ++i) {
    if (!(s[i] <= 0.0f && s[i + 1] > 0.0f)) continue;
    const double t = static_cast<double>(i) + s[i] / (static_cast<double>(s[i]) - s[i + 1]);
    if (last >= 0.0 && t - last < minGap) continue;
    if (first < 0.0) first = t;
    last = t;
    ++periods;
  }
  return periods > 0 ? periods * rate / (last - first) : 0.0;
}

// Every sample finite and no subnormal.
inline void ExpectCleanSignal(const std::vector<float>& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    ASSERT_TRUE(std::isfinite(s[i])) << "frame " << i;
    ASSERT_FALSE(s[i] != 0.0f && std::fabs(s[i]) < FLT_MIN) << "subnormal at frame " << i;
  }
}

inline double KeyFrequency(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }
