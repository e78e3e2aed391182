// Plays one program of the instrument the way a sound designer checks it and
// measures what a listener notices: level while held, peak, how long it rings
// after the keys are let go, finite and normal samples, and an average
// spectrum in third-octave bands. Used by kivo-audition and by the tests of
// the factory bank.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "instrument/vst_synth_kivo.h"
#include "midi/midi.h"
#include "platform/global_data.h"
#include "programs/program.h"

namespace audition {

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr int kBands = 30;  // third octaves from 25 Hz
// The held chord: four voices for a second and a half.
constexpr double kHoldSeconds = 1.5;
constexpr int kHoldFrames = static_cast<int>(kHoldSeconds * kRate);

struct Note {
  int Frame;
  int Key;
  int Velocity;  // 0 = note-off
};

struct Take {
  std::vector<float> Left, Right;
  int ReleaseFrame = 0;  // last note-off
};

struct Measures {
  double HeldRmsDb = -200;   // RMS over the held part (both channels)
  double PeakDb = -200;      // highest sample over the whole take
  double RingSeconds = 0;    // from the last note-off to the last sample above -80 dBFS
  bool Finite = true;
  bool Subnormal = false;
  double Bands[kBands] = {};  // average power per third-octave band, dB
};

inline VstIntPtr NullHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

// One instrument on a data folder (and on none of the user's files); plays
// part 0 on MIDI channel 1.
class CPlayer {
 public:
  explicit CPlayer(const char* dataFolder) {
    std::memcpy(Saved, gGlobalData.InstallPath, sizeof(Saved));
    std::memcpy(SavedUser, gGlobalData.UserPath, sizeof(SavedUser));
    std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s", dataFolder);
    gGlobalData.UserPath[0] = 0;
    Synth = std::make_unique<CVSTSynthKIVO>(NullHost);
    Synth->setSampleRate(static_cast<float>(kRate));
    // Takes are rendered offline: the same sound on every run.
    Synth->SetOfflineRender(true);
    Synth->resume();
  }
  ~CPlayer() {
    Synth.reset();
    std::memcpy(gGlobalData.InstallPath, Saved, sizeof(Saved));
    std::memcpy(gGlobalData.UserPath, SavedUser, sizeof(SavedUser));
  }
  CVSTSynthKIVO& Instrument() { return *Synth; }

  // Part `part` (listening on MIDI channel `part` + 1, as it does from the
  // start) plays program n of its bank; a template t (0-6) when n < 0
  // (-1 - t), put in place of the part's program first. The next Play sends
  // its notes to this part. The program is loaded afresh (voices, effects and
  // modulators reset) for every take: a MIDI program change to the program a
  // part already plays would leave it playing as it was.
  void Select(int n, int part = 0) {
    Channel = part;
    CProgram& store = Synth->GetProgramStore();
    if (n < 0) {
      store.SetCurrentPart(part);
      store.SetPartProgram(part, 0);
      *store.GetPartProgram(part) = *store.GetTemplate(-1 - n);
    } else {
      store.SetPartProgram(part, n);
    }
    Synth->LoadPartProgram(part);
    std::vector<float> l(kBlock), r(kBlock);
    float* out[2] = {l.data(), r.data()};
    Flush();
    Synth->process(nullptr, out, kBlock);
  }

  // The next Play sends its notes to part `part` (MIDI channel part + 1).
  void UseChannel(int part) { Channel = part; }

  // Cuts every voice of the part at once (as a stolen voice is cut): the
  // next note starts on voices with nothing left of the last one.
  void KillVoices() { Synth->GetMidi()->KillVoices(Channel); }

  // Plays the notes and renders until `maxFrames`, or until the take has been
  // below `quietLevel` (-100 dBFS unless given) for `quietFrames` after the
  // last note-off.
  Take Play(const std::vector<Note>& notes, int maxFrames, int quietFrames = kRate / 2, float quietLevel = 1e-5f) {
    Take take;
    for (const Note& n : notes) take.ReleaseFrame = std::max(take.ReleaseFrame, n.Frame);
    std::vector<float> l(kBlock), r(kBlock);
    float* out[2] = {l.data(), r.data()};
    size_t next = 0;
    int quiet = 0;
    for (int at = 0; at < maxFrames; at += kBlock) {
      while (next < notes.size() && notes[next].Frame < at + kBlock) {
        const Note& n = notes[next++];
        Send(n.Velocity > 0 ? 0x90 : 0x80, n.Key, n.Velocity, n.Frame - at);
      }
      Flush();
      Synth->process(nullptr, out, kBlock);
      take.Left.insert(take.Left.end(), l.begin(), l.end());
      take.Right.insert(take.Right.end(), r.begin(), r.end());
      float block = 0;
      for (int i = 0; i < kBlock; ++i) block = std::max({block, std::fabs(l[i]), std::fabs(r[i])});
      quiet = block < quietLevel ? quiet + kBlock : 0;
      if (at > take.ReleaseFrame && quiet >= quietFrames) break;
    }
    return take;
  }

 private:
  void Send(int status, int key, int velocity, int delta) {
    VstMidiEvent e{};
    e.deltaFrames = delta;
    e.midiData[0] = static_cast<char>(status | Channel);
    e.midiData[1] = static_cast<char>(key);
    e.midiData[2] = static_cast<char>(velocity);
    Pending.push_back(e);
  }
  void Flush() {
    if (Pending.empty()) return;
    std::vector<VstEvent*> list;
    for (VstMidiEvent& e : Pending) list.push_back(reinterpret_cast<VstEvent*>(&e));
    VstEvents events{};
    events.numEvents = static_cast<VstInt32>(list.size());
    events.events = list.data();
    Synth->processEvents(&events);
    Pending.clear();
  }

  int Channel = 0;
  char Saved[sizeof(gGlobalData.InstallPath)];
  char SavedUser[sizeof(gGlobalData.UserPath)];
  std::unique_ptr<CVSTSynthKIVO> Synth;
  std::vector<VstMidiEvent> Pending;
};

inline double Db(double power) { return 10.0 * std::log10(std::max(power, 1e-20)); }

// In-place radix-2 FFT of re + i im (a power of two long).
inline void Fft(std::vector<double>& re, std::vector<double>& im) {
  const int N = static_cast<int>(re.size());
  for (int i = 1, j = 0; i < N; ++i) {
    int bit = N >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (int len = 2; len <= N; len <<= 1) {
    const double a = -2 * M_PI / len;
    for (int i = 0; i < N; i += len) {
      for (int k = 0; k < len / 2; ++k) {
        const double c = std::cos(a * k), s = std::sin(a * k);
        const double xr = re[i + k + len / 2] * c - im[i + k + len / 2] * s;
        const double xi = re[i + k + len / 2] * s + im[i + k + len / 2] * c;
        re[i + k + len / 2] = re[i + k] - xr;
        im[i + k + len / 2] = im[i + k] - xi;
        re[i + k] += xr;
        im[i + k] += xi;
      }
    }
  }
}

// A held chord of four voices: C2 G2 C3 E3 at `velocity` for `seconds`.
inline std::vector<Note> HeldChord(int velocity, double seconds) {
  const int off = static_cast<int>(seconds * kRate);
  std::vector<Note> notes;
  for (int key : {48, 55, 60, 64}) notes.push_back({0, key, velocity});
  for (int key : {48, 55, 60, 64}) notes.push_back({off, key, 0});
  return notes;
}

// A staccato line of eight notes, a sixteenth (125 ms) apart, each 60 ms long.
inline std::vector<Note> StaccatoLine() {
  std::vector<Note> notes;
  const int keys[] = {60, 62, 64, 67, 69, 67, 64, 72};
  for (int i = 0; i < 8; ++i) {
    const int at = i * kRate / 8;
    notes.push_back({at, keys[i], 100});
    notes.push_back({at + kRate * 6 / 100, keys[i], 0});
  }
  return notes;
}

// One key struck at velocities 1, 32, 64, 96, 127, half a second each.
inline std::vector<Note> VelocitySweep() {
  std::vector<Note> notes;
  const int velocities[] = {1, 32, 64, 96, 127};
  for (int i = 0; i < 5; ++i) {
    const int at = i * kRate / 2;
    notes.push_back({at, 60, velocities[i]});
    notes.push_back({at + kRate * 4 / 10, 60, 0});
  }
  return notes;
}

inline Measures Measure(const Take& take, int heldFrom, int heldTo) {
  Measures m;
  const size_t n = take.Left.size();
  double held = 0;
  int heldCount = 0;
  double peak = 0;
  size_t lastLoud = 0;
  for (size_t i = 0; i < n; ++i) {
    for (float s : {take.Left[i], take.Right[i]}) {
      if (!std::isfinite(s)) m.Finite = false;
      if (s != 0 && std::fpclassify(s) == FP_SUBNORMAL) m.Subnormal = true;
      const double a = std::fabs(static_cast<double>(s));
      peak = std::max(peak, std::isfinite(a) ? a : 1e9);
      if (a > 1e-4) lastLoud = i;
      if (static_cast<int>(i) >= heldFrom && static_cast<int>(i) < heldTo) {
        held += a * a;
        ++heldCount;
      }
    }
  }
  m.HeldRmsDb = Db(heldCount ? held / heldCount : 0);
  m.PeakDb = 20.0 * std::log10(std::max(peak, 1e-10));
  m.RingSeconds = lastLoud > static_cast<size_t>(take.ReleaseFrame)
                      ? static_cast<double>(lastLoud - take.ReleaseFrame) / kRate
                      : 0.0;
  // Average spectrum of the held part: up to eight 4096-point Hann frames
  // through a radix-2 FFT, summed into third-octave bands.
  constexpr int N = 4096;
  std::vector<double> power(N / 2, 0.0);
  int frames = 0;
  std::vector<double> re(N), im(N);
  for (int start = heldFrom; start + N <= heldTo && frames < 8; start += N, ++frames) {
    for (int i = 0; i < N; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (N - 1));
      re[i] = w * 0.5 * (take.Left[start + i] + take.Right[start + i]);
      im[i] = 0;
    }
    Fft(re, im);
    for (int k = 0; k < N / 2; ++k) power[k] += re[k] * re[k] + im[k] * im[k];
  }
  for (int b = 0; b < kBands; ++b) {
    const double lo = 25.0 * std::pow(2.0, (b - 0.5) / 3.0), hi = 25.0 * std::pow(2.0, (b + 0.5) / 3.0);
    double sum = 0;
    for (int k = 0; k < N / 2; ++k) {
      const double f = static_cast<double>(k) * kRate / N;
      if (f >= lo && f < hi) sum += power[k];
    }
    m.Bands[b] = Db(frames ? sum / frames : 0);
  }
  return m;
}

// Frequency below which half of the held power lies.
inline double MedianFrequency(const Measures& m) {
  double total = 0;
  for (double d : m.Bands) total += std::pow(10.0, d / 10);
  double sum = 0;
  for (int b = 0; b < kBands; ++b) {
    sum += std::pow(10.0, m.Bands[b] / 10);
    if (sum >= total / 2) return 25.0 * std::pow(2.0, b / 3.0);
  }
  return 0;
}

// Distance of two spectra: RMS difference in dB of their band powers, each
// normalised to its own total, over the bands above -100 dB in either.
inline double SpectrumDistance(const Measures& a, const Measures& b) {
  auto total = [](const Measures& m) {
    double t = 0;
    for (double d : m.Bands) t += std::pow(10.0, d / 10);
    return Db(t);
  };
  const double ta = total(a), tb = total(b);
  double sum = 0;
  int count = 0;
  for (int k = 0; k < kBands; ++k) {
    const double x = std::max(a.Bands[k] - ta, -80.0), y = std::max(b.Bands[k] - tb, -80.0);
    if (x <= -80 && y <= -80) continue;
    sum += (x - y) * (x - y);
    ++count;
  }
  return count ? std::sqrt(sum / count) : 0;
}

}  // namespace audition
