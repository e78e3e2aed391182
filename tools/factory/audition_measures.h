// The measures of a sound that the factory bank is held to, beyond level and
// spectrum (audition.h): whether a part's first notes sound like its later
// ones, the pitch of A4 and whether it sounds as one pitch, the strongest
// alias image at C7, how wide the sound is (stereo correlation and balance),
// how much velocity brightens it, its level envelope, and how far each program
// lies from its nearest neighbour in the bank. Used by kivo-audition and the
// tests of the factory bank.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "audition.h"
#include "midi/midi.h"
#include "params/parameter_class.h"
#include "params/pi_base.h"

namespace audition {

// ---- spectra ----------------------------------------------------------

// Average power spectrum of `mono` over frames [from, to): frames of n
// samples (a power of two) every n/2 under a four-term Blackman-Harris window
// (side lobes below -92 dB, so that an alias image 50 dB under a harmonic
// stands out). Bin k lies at k x kRate / n Hz; n/2 bins.
inline std::vector<double> PowerSpectrum(const std::vector<float>& mono, int from, int to, int n) {
  std::vector<double> power(static_cast<size_t>(n / 2), 0.0);
  std::vector<double> re(static_cast<size_t>(n)), im(static_cast<size_t>(n)), window(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double x = 2 * M_PI * i / (n - 1);
    window[static_cast<size_t>(i)] = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
  }
  to = std::min(to, static_cast<int>(mono.size()));
  int frames = 0;
  for (int start = from; start + n <= to; start += n / 2, ++frames) {
    for (int i = 0; i < n; ++i) {
      re[static_cast<size_t>(i)] = window[static_cast<size_t>(i)] * mono[static_cast<size_t>(start + i)];
      im[static_cast<size_t>(i)] = 0;
    }
    Fft(re, im);
    for (int k = 0; k < n / 2; ++k) power[static_cast<size_t>(k)] += re[static_cast<size_t>(k)] * re[static_cast<size_t>(k)] + im[static_cast<size_t>(k)] * im[static_cast<size_t>(k)];
  }
  if (frames > 0)
    for (double& p : power) p /= frames;
  return power;
}

inline std::vector<float> Mono(const Take& take) {
  std::vector<float> mono(take.Left.size());
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (take.Left[i] + take.Right[i]);
  return mono;
}

struct Peak {
  double Hz;
  double Power;  // the power of the peak's main lobe
};

// The local maxima of a power spectrum between `lowHz` and `highHz` whose
// power lies within `rangeDb` of the strongest bin there; the frequency
// interpolated between the bins (a parabola through the decibels).
inline std::vector<Peak> FindPeaks(const std::vector<double>& power, double lowHz, double highHz, double rangeDb) {
  const int n = static_cast<int>(power.size()) * 2;
  const double binHz = static_cast<double>(kRate) / n;
  const int lo = std::max(3, static_cast<int>(lowHz / binHz)), hi = std::min(static_cast<int>(power.size()) - 4, static_cast<int>(highHz / binHz));
  double strongest = 0;
  for (int k = lo; k <= hi; ++k) strongest = std::max(strongest, power[static_cast<size_t>(k)]);
  const double floor = strongest * std::pow(10.0, -rangeDb / 10);
  std::vector<Peak> peaks;
  for (int k = lo; k <= hi; ++k) {
    const double p = power[static_cast<size_t>(k)];
    if (p <= floor || p <= 0) continue;
    bool top = true;
    for (int d = 1; d <= 2 && top; ++d) top = p >= power[static_cast<size_t>(k - d)] && p > power[static_cast<size_t>(k + d)];
    if (!top) continue;
    const double a = Db(power[static_cast<size_t>(k - 1)]), b = Db(p), c = Db(power[static_cast<size_t>(k + 1)]);
    const double bend = a - 2 * b + c;
    const double shift = bend < 0 ? std::clamp(0.5 * (a - c) / bend, -0.5, 0.5) : 0.0;
    double lobe = 0;
    for (int d = -3; d <= 3; ++d) lobe += power[static_cast<size_t>(k + d)];
    peaks.push_back({(k + shift) * binHz, lobe});
  }
  return peaks;
}

// How far the bin k stands above its surroundings (dB): its power against
// the mean of the bins 8 to 16 away on both sides (beyond the main lobe of
// the window: 22 to 43 Hz at 16384 points). A spectral line stands out by tens of dB, a ripple of a broad
// skirt by a few.
inline double Prominence(const std::vector<double>& power, int k) {
  double sum = 0;
  int count = 0;
  for (int d = 8; d <= 16; ++d) {
    for (int j : {k - d, k + d}) {
      if (j < 0 || j >= static_cast<int>(power.size())) continue;
      sum += power[static_cast<size_t>(j)];
      ++count;
    }
  }
  return count ? Db(power[static_cast<size_t>(k)]) - Db(sum / count) : 0;
}

// ---- pitch ------------------------------------------------------------

struct Pitch {
  double Hz = 0;           // the fundamental heard
  double Cents = 0;        // from the nearest A (440 Hz and its octaves)
  double Harmonicity = 0;  // part of the tonal power on that fundamental's harmonics
};

// A harmonic of f0 lies within 25 cents or 10 Hz of the peak (the side
// bands of notes gated eight times a second, an arpeggio's), and within a
// sixth of f0, so that a low candidate cannot claim every peak of a dense
// spectrum.
inline bool OnHarmonic(double hz, double f0, int& harmonic) {
  harmonic = static_cast<int>(std::lround(hz / f0));
  if (harmonic < 1 || harmonic > 48) return false;
  const double target = harmonic * f0;
  const bool near = std::fabs(1200.0 * std::log2(hz / target)) <= 25.0 || std::fabs(hz - target) <= 10.0;
  return near && std::fabs(hz - target) <= f0 / 6;
}

// The fundamental of a held note: the highest frequency between 30 Hz and
// 2.5 kHz whose harmonics hold (nearly) as much of the tonal power (the peaks
// within 40 dB of the strongest, 40 Hz to 12 kHz) as the best candidate, or
// an octave below it where that explains more, then refined to the
// power-weighted mean of the peaks it explains. A sound of one
// pitch has a harmonicity near 1; two pitches, a cluster or a bell far less.
inline Pitch MeasurePitch(const std::vector<double>& power) {
  const std::vector<Peak> peaks = FindPeaks(power, 40, 12000, 40);
  double total = 0;
  for (const Peak& p : peaks) total += p.Power;
  Pitch pitch;
  if (peaks.empty() || total <= 0) return pitch;
  auto score = [&](double f0) {
    double s = 0;
    int h = 0;
    for (const Peak& p : peaks)
      if (OnHarmonic(p.Hz, f0, h)) s += p.Power;
    return s;
  };
  std::vector<std::pair<double, double>> candidates;  // (f0, score)
  double best = 0;
  for (double cents = 0; cents <= 1200.0 * std::log2(2500.0 / 30.0); cents += 2) {
    const double f0 = 30.0 * std::pow(2.0, cents / 1200);
    const double s = score(f0);
    candidates.push_back({f0, s});
    best = std::max(best, s);
  }
  double chosen = 0;
  for (const auto& [f0, s] : candidates)
    if (s >= 0.9 * best) chosen = f0;
  // A weak fundamental is still the pitch heard: an octave lower wins when
  // its odd harmonics hold a noticeable part of the power.
  while (chosen / 2 >= 30 && score(chosen / 2) >= score(chosen) + 0.03 * total) chosen /= 2;
  double logSum = 0, weight = 0;
  for (const Peak& p : peaks) {
    int h = 0;
    if (!OnHarmonic(p.Hz, chosen, h)) continue;
    logSum += p.Power * std::log2(p.Hz / h);
    weight += p.Power;
  }
  pitch.Hz = weight > 0 ? std::pow(2.0, logSum / weight) : chosen;
  pitch.Harmonicity = score(pitch.Hz) / total;
  double cents = 1200.0 * std::log2(pitch.Hz / 440.0);
  pitch.Cents = cents - 1200.0 * std::round(cents / 1200.0);
  return pitch;
}

// The strongest spectral peak that is no harmonic of `fundamental` (more
// than 40 Hz + 1.5 % (a quarter tone), at most 120 Hz, away from every
// multiple: at C7 a folded harmonic lands 147 Hz or more beside one, while a
// tremolo, an echo, a chorus or detuned unison copies leave their side bands
// closer), in dB against the strongest harmonic; 50 Hz to 20 kHz. -200 when
// there is none.
inline double AliasImageDb(const std::vector<double>& power, double fundamental) {
  const std::vector<Peak> peaks = FindPeaks(power, 50, 20000, 140);
  const double binHz = static_cast<double>(kRate) / (2.0 * static_cast<double>(power.size()));
  double harmonic = 0, alias = 0;
  for (const Peak& p : peaks) {
    const double n = std::max(1.0, std::round(p.Hz / fundamental));
    const bool on = std::fabs(p.Hz - n * fundamental) <= std::min(40.0 + 0.015 * p.Hz, 120.0);
    if (on) {
      harmonic = std::max(harmonic, p.Power);
    } else if (Prominence(power, static_cast<int>(std::lround(p.Hz / binHz))) >= 10.0) {
      alias = std::max(alias, p.Power);  // a line, not a ripple of a skirt
    }
  }
  if (harmonic <= 0) return 0;
  return alias > 0 ? Db(alias / harmonic) : -200;
}

// ---- stereo, brightness, envelope -------------------------------------

// Correlation of the two channels over [from, to): 1 for a centred mono
// sound, lower the wider it is. And the right channel's level against the
// left's, dB.
inline double StereoCorrelation(const Take& take, int from, int to) {
  double lr = 0, ll = 0, rr = 0;
  to = std::min(to, static_cast<int>(take.Left.size()));
  for (int i = from; i < to; ++i) {
    const double l = take.Left[static_cast<size_t>(i)], r = take.Right[static_cast<size_t>(i)];
    lr += l * r;
    ll += l * l;
    rr += r * r;
  }
  return ll > 0 && rr > 0 ? lr / std::sqrt(ll * rr) : 1.0;
}

inline double BalanceDb(const Take& take, int from, int to) {
  double ll = 0, rr = 0;
  to = std::min(to, static_cast<int>(take.Left.size()));
  for (int i = from; i < to; ++i) {
    ll += static_cast<double>(take.Left[static_cast<size_t>(i)]) * take.Left[static_cast<size_t>(i)];
    rr += static_cast<double>(take.Right[static_cast<size_t>(i)]) * take.Right[static_cast<size_t>(i)];
  }
  return Db(rr) - Db(ll);
}

// Spectral centroid (Hz) of the frames [from, from + 8192), weighted by
// magnitude rather than power (so that a strong fundamental does not hide
// the overtones a harder note adds) over the bins within 70 dB of the
// strongest: where a sound's brightness sits, whatever its level.
inline double Centroid(const Take& take, int from) {
  const std::vector<double> power = PowerSpectrum(Mono(take), from, from + 8192, 8192);
  const double strongest = *std::max_element(power.begin(), power.end());
  double sum = 0, weighted = 0;
  for (size_t k = 1; k < power.size(); ++k) {
    const double hz = static_cast<double>(k) * kRate / 8192;
    if (hz < 30 || hz > 16000 || power[k] < strongest * 1e-7) continue;
    const double magnitude = std::sqrt(power[k]);
    sum += magnitude;
    weighted += magnitude * hz;
  }
  return sum > 0 ? weighted / sum : 0;
}

// RMS level (both channels) of [from, to), dB.
inline double LevelDb(const Take& take, int from, int to) {
  double sum = 0;
  int count = 0;
  to = std::min(to, static_cast<int>(take.Left.size()));
  for (int i = from; i < to; ++i) {
    for (float s : {take.Left[static_cast<size_t>(i)], take.Right[static_cast<size_t>(i)]}) {
      sum += static_cast<double>(s) * s;
      ++count;
    }
  }
  return Db(count ? sum / count : 0);
}

// The level envelope of a take: RMS in 100 ms frames over its first four
// seconds, dB against the loudest frame, no lower than -60.
constexpr int kEnvelopeFrames = 40;
struct Envelope {
  double Db[kEnvelopeFrames] = {};
};

inline Envelope LevelEnvelope(const Take& take) {
  Envelope e;
  const int frame = kRate / 10;
  double loudest = -200;
  for (int f = 0; f < kEnvelopeFrames; ++f) {
    e.Db[f] = LevelDb(take, f * frame, (f + 1) * frame);
    loudest = std::max(loudest, e.Db[f]);
  }
  for (double& d : e.Db) d = std::max(d - loudest, -60.0);
  return e;
}

inline double EnvelopeDistance(const Envelope& a, const Envelope& b) {
  double sum = 0;
  for (int f = 0; f < kEnvelopeFrames; ++f) sum += (a.Db[f] - b.Db[f]) * (a.Db[f] - b.Db[f]);
  return std::sqrt(sum / kEnvelopeFrames);
}

// ---- one program, every measure ---------------------------------------

constexpr int kCategoryId = 386;
constexpr int kVoicesId = 344;
constexpr int kArpeggioTypeId = 334;
constexpr int kRepeatedNotes = 20;
// Notes of one voice's first use against its later ones: a part has up to
// eight voices unless its program asks for more.
constexpr int kFirstNotes = 8;

struct Report {
  std::string Name;
  int Category = 0;              // the program's category (Pad, Keys, ...)
  int Voices = 0;                // the voices it asks for (0: the part's eight)
  Measures Held;                 // the held chord at full velocity
  Envelope HeldEnvelope;         // of the held chord, with its release
  double StaccatoDb = -200;      // the quick line
  double NotesDb[kRepeatedNotes] = {};
  double FirstNotesDb = 0;       // mean level of notes 1-8 against notes 9-20
  double NoteSpreadDb = 0;       // loudest against softest of the 20
  Pitch A4;
  double AliasDb = -200;         // at C7; -200 when no pitch was found at A4
  double Correlation = 1;        // of the held chord's channels
  double BalanceDb = 0;          // right against left, the held chord
  double SoftDb = 0;             // velocity 32 against velocity 127
  double Brightening = 0;        // semitones the centroid rises from velocity 32 to 127
  bool Clean = true;             // finite, no subnormal samples
};

// The level of the mean power of `count` levels (dB), so that one note
// caught in a deep beat does not outweigh the rest.
inline double MeanLevelDb(const double* levels, int count) {
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += std::pow(10.0, levels[i] / 10);
  return count ? Db(sum / count) : -200;
}

// Switches a part parameter of part 0 to a value on its own scale through the
// road a controller takes; the program keeps it.
inline void SetPartValue(CVSTSynthKIVO& synth, int id, float value) {
  const float range = synth.GetParameterInterface().GetParameterInfo(id)->Range;
  synth.SetPartParameterFromMidi(0, kParamClassPart, id, value / range);
}

// A short note of `key`, cut at its end.
inline void LeadIn(CPlayer& player, int key) {
  player.Play({{0, key, 100}, {kRate / 4, key, 0}}, kRate / 4 + kBlock, 0);
  player.KillVoices();
}

// What a caller may keep of the takes (to write them as wave files): called
// with a short label and each take.
using TakeSink = std::function<void(const char* label, const Take& take)>;

// Program n of the data folder's bank (0-127) or template -1 - t, played the
// way the bank is checked. One instance plays every take, the first take on
// its fresh voices; each later take starts from the program loaded again
// (effects and voices reset), so that no echo of one take reaches the next.
inline Report AuditionProgram(const char* dataFolder, int n, const TakeSink& keep = nullptr) {
  Report r;
  CPlayer player(dataFolder);
  CVSTSynthKIVO& synth = player.Instrument();
  player.Select(n);
  r.Name = n >= 0 ? synth.GetProgramStore().GetProgramName(0, n) : "template";
  r.Category = static_cast<int>((*synth.GetProgramStore().GetPartProgram(0))[kCategoryId]);
  r.Voices = static_cast<int>((*synth.GetProgramStore().GetPartProgram(0))[kVoicesId]);
  Take repeated;

  // 20 notes of one key (A4, where a fresh part's glide starts, so that a
  // gliding program does not glide into its first note), half a second each,
  // every note cut at its end so that none overlaps the next. The delay and modulation effects are off for
  // this take: their echoes and sweeps belong to the part, not the voices.
  const ProgramRecord saved = *synth.GetProgramStore().GetPartProgram(0);
  SetPartValue(synth, 316, 0);
  SetPartValue(synth, 317, 0);
  const int noteFrames = kRate / 2;
  for (int k = 0; k < kRepeatedNotes; ++k) {
    const Take note = player.Play({{0, 69, 100}, {noteFrames, 69, 0}}, noteFrames + kBlock, 0);
    r.NotesDb[k] = LevelDb(note, kRate / 100, noteFrames);
    player.KillVoices();
    if (keep) {
      repeated.Left.insert(repeated.Left.end(), note.Left.begin(), note.Left.end());
      repeated.Right.insert(repeated.Right.end(), note.Right.begin(), note.Right.end());
    }
  }
  *synth.GetProgramStore().GetPartProgram(0) = saved;
  r.FirstNotesDb = MeanLevelDb(r.NotesDb, kFirstNotes) - MeanLevelDb(r.NotesDb + kFirstNotes, kRepeatedNotes - kFirstNotes);
  r.NoteSpreadDb = *std::max_element(r.NotesDb, r.NotesDb + kRepeatedNotes) -
                   *std::min_element(r.NotesDb, r.NotesDb + kRepeatedNotes);

  // The held chord: level, spectrum, width and envelope.
  player.Select(n);
  const Take chord = player.Play(HeldChord(127, kHoldSeconds), kRate * 14);
  r.Held = Measure(chord, 0, kHoldFrames);
  r.HeldEnvelope = LevelEnvelope(chord);
  r.Correlation = StereoCorrelation(chord, 0, kHoldFrames);
  r.BalanceDb = BalanceDb(chord, 0, kHoldFrames);
  r.Clean = r.Held.Finite && !r.Held.Subnormal;
  if (keep) {
    keep("repeated", repeated);
    keep("chord", chord);
  }

  player.Select(n);
  const Take line = player.Play(StaccatoLine(), kRate * 4);
  const Measures stacc = Measure(line, 0, kRate);
  r.StaccatoDb = stacc.HeldRmsDb;
  r.Clean = r.Clean && stacc.Finite && !stacc.Subnormal;
  if (keep) keep("line", line);

  // Velocity: one note at 32, one at 127, each cut before the next.
  player.Select(n);
  const int velocityFrames = kRate * 4 / 10;
  const Take soft = player.Play({{0, 60, 32}, {velocityFrames, 60, 0}}, velocityFrames + kBlock, 0);
  player.KillVoices();
  const Take loud = player.Play({{0, 60, 127}, {velocityFrames, 60, 0}}, velocityFrames + kBlock, 0);
  player.KillVoices();
  r.SoftDb = LevelDb(soft, 0, velocityFrames) - LevelDb(loud, 0, velocityFrames);
  const double dull = Centroid(soft, kRate / 100), bright = Centroid(loud, kRate / 100);
  r.Brightening = dull > 0 && bright > 0 ? 12.0 * std::log2(bright / dull) : 0;
  if (keep) {
    keep("soft", soft);
    keep("loud", loud);
  }

  // A4 held one and a half seconds: its pitch from 0.2 s on. Each pitch take
  // follows a short note of its key, so that a gliding program arrives there,
  // and plays the tone itself: an arpeggiator, whose pattern gates the notes
  // and moves them about, is switched off for it.
  player.Select(n);
  SetPartValue(synth, kArpeggioTypeId, 0);
  LeadIn(player, 69);
  const Take a4 = player.Play({{0, 69, 100}, {kRate * 3 / 2, 69, 0}}, kRate * 3 / 2, 0);
  r.A4 = MeasurePitch(PowerSpectrum(Mono(a4), kRate / 5, kRate * 3 / 2, 32768));
  if (keep) keep("a4", a4);

  // C7 held two seconds: the alias images beside its harmonics, from 50 ms
  // on, in nine frames (so that a noise floor's random peaks stay low).
  if (r.A4.Hz > 0) {
    player.Select(n);
    SetPartValue(synth, kArpeggioTypeId, 0);
    LeadIn(player, 96);
    const Take c7 = player.Play({{0, 96, 100}, {2 * kRate, 96, 0}}, 2 * kRate, 0);
    // The harmonics of half the note's pitch count too: a sub-octave
    // oscillator that A4's analysis found too weak to be the fundamental
    // may be stronger at C7. A folded harmonic still lands far from them.
    r.AliasDb = AliasImageDb(PowerSpectrum(Mono(c7), kRate / 20, 2 * kRate, 16384), r.A4.Hz * std::pow(2.0, 27.0 / 12) / 2);
    if (keep) keep("c7", c7);
  }
  return r;
}

// Distance of two programs: their held spectra (third-octave bands, dB RMS)
// and their level envelopes (dB RMS), each counted fully.
inline double ProgramDistance(const Report& a, const Report& b) {
  const double s = SpectrumDistance(a.Held, b.Held), e = EnvelopeDistance(a.HeldEnvelope, b.HeldEnvelope);
  return std::sqrt(s * s + e * e);
}

// ---- the marks the bank is held to ------------------------------------

// RMS of the held chord at full velocity, with the mixer and master at their
// start values.
constexpr double kBankLevelDb = -20.0;
// Notes 1-8 (each voice's first) against notes 9-20 of one key.
constexpr double kFirstNotesMarkDb = 1.5;
constexpr double kPitchMarkCents = 10.0;
constexpr double kHarmonicityMark = 0.9;
constexpr double kAliasMarkDb = -50.0;
// The held chord's level may lie this far from the bank level; a percussive
// sound whose peaks reach within kHeadroomReachDb of the headroom mark may
// sit lower (its peaks, not its average, set its level).
constexpr double kLevelMarkDb = 3.0;
constexpr double kHeadroomMarkDb = -1.0;
constexpr double kHeadroomReachDb = 4.0;
// A centred (mono) sound's channels; a wide sound's, which may lean with the
// notes of the chord (a keyboard spread from left to right); how wide a pad,
// string or choir must be.
constexpr double kMonoCorrelation = 0.999;
constexpr double kBalanceMarkDb = 0.1;
constexpr double kWideBalanceMarkDb = 3.0;
constexpr double kWideCorrelationMark = 0.9;
// Semitones the centroid rises from velocity 32 to 127.
constexpr double kBrighteningMark = 2.0;
// Nearest other program: spectrum and envelope together, dB RMS.
constexpr double kDistanceMark = 3.0;

// The program categories (the value list of "Category").
enum Category { kCatNone, kCatBass, kCatLead, kCatPad, kCatKeys, kCatOrgan, kCatVocal, kCatAtmo, kCatDrum, kCatString,
                kCatBrass, kCatLoop, kCatInharmonic, kCatFx };

inline bool Contains(const std::string& text, const char* word) {
  std::string a = text, b = word;
  for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return a.find(b) != std::string::npos;
}

inline bool LevelMatched(const Report& r) {
  if (std::fabs(r.Held.HeldRmsDb - kBankLevelDb) <= kLevelMarkDb) return true;
  return r.Held.HeldRmsDb < kBankLevelDb && r.Held.PeakDb >= kHeadroomMarkDb - kHeadroomReachDb;
}

// Pads, strings, choirs and ensembles are heard wide (a solo voice, one
// voice at a time, need not be).
inline bool MustBeWide(const Report& r) {
  if (r.Voices == 1) return false;
  if (r.Category == kCatPad || r.Category == kCatString || r.Category == kCatVocal || r.Category == kCatAtmo) return true;
  for (const char* word : {"pad", "string", "choir", "ensemble", "section", "orchestra"})
    if (Contains(r.Name, word)) return true;
  return false;
}

// Struck and plucked sounds answer velocity in their brightness.
inline bool MustBrighten(const Report& r) {
  return r.Category == kCatKeys || r.Category == kCatDrum || r.Category == kCatInharmonic;
}

// The description of each program of a sound source: the comment lines right
// after its `program "Name"` line.
struct SourceDescription {
  std::string Name;
  std::string Text;
};

inline std::vector<SourceDescription> ReadDescriptions(const std::string& path) {
  std::vector<SourceDescription> out;
  std::ifstream in(path);
  std::string line;
  bool reading = false;
  while (std::getline(in, line)) {
    const size_t first = line.find_first_not_of(" \t");
    const std::string body = first == std::string::npos ? "" : line.substr(first);
    if (body.rfind("program \"", 0) == 0) {
      const size_t close = body.find('"', 9);
      out.push_back({body.substr(9, close == std::string::npos ? std::string::npos : close - 9), ""});
      reading = true;
    } else if (reading && !body.empty() && body[0] == '#') {
      if (!out.back().Text.empty()) out.back().Text.push_back(' ');
      out.back().Text.append(body, 1, std::string::npos);
    } else {
      reading = false;
    }
  }
  return out;
}

// A program whose description calls it inharmonic (a bell, a ring
// modulator, a drum, an effect) has no pitch to hold to A4 or alias mark.
inline bool MarkedInharmonic(const std::string& description) { return Contains(description, "inharmonic"); }

// Counts the programs that miss each mark.
struct BankMarks {
  int Level = 0, Headroom = 0, First = 0, Pitch = 0, Single = 0, Alias = 0, Balance = 0, Mono = 0, Dull = 0, Near = 0,
      Pitched = 0, Wide = 0, Unclean = 0;

  // The marks a program misses, as words ("" when none).
  std::string Count(const Report& r, bool pitched, double nearest) {
    std::string misses;
    auto miss = [&](bool missed, int& counter, const char* word) {
      if (!missed) return;
      ++counter;
      misses += misses.empty() ? word : std::string(" ") + word;
    };
    miss(!LevelMatched(r), Level, "level");
    miss(r.Held.PeakDb >= kHeadroomMarkDb, Headroom, "peak");
    miss(std::fabs(r.FirstNotesDb) > kFirstNotesMarkDb, First, "first");
    if (pitched) {
      ++Pitched;
      miss(std::fabs(r.A4.Cents) > kPitchMarkCents, Pitch, "pitch");
      miss(r.A4.Harmonicity < kHarmonicityMark, Single, "single");
      miss(r.AliasDb > kAliasMarkDb, Alias, "alias");
    }
    miss(std::fabs(r.BalanceDb) > (r.Correlation > kMonoCorrelation ? kBalanceMarkDb : kWideBalanceMarkDb), Balance,
         "balance");
    if (MustBeWide(r)) {
      ++Wide;
      miss(r.Correlation > kWideCorrelationMark, Mono, "mono");
    }
    miss(r.Brightening < kBrighteningMark, Dull, "flat-vel");
    miss(nearest < kDistanceMark, Near, "near");
    miss(!r.Clean, Unclean, "unclean");
    return misses;
  }

  std::string Summary(size_t programs) const {
    std::ostringstream o;
    o << "programs: " << programs << "\n"
      << "level off -20 dBFS by more than " << kLevelMarkDb << " dB (and not held down by its peaks): " << Level
      << "\n"
      << "peak at " << kHeadroomMarkDb << " dBFS or above: " << Headroom << "\n"
      << "first 8 notes off the later 12 by more than " << kFirstNotesMarkDb << " dB: " << First << "\n"
      << "pitched programs: " << Pitched << "; A4 more than " << kPitchMarkCents << " cents off: " << Pitch
      << "; not one pitch: " << Single << "; alias image above " << kAliasMarkDb << " dB at C7: " << Alias << "\n"
      << "channels more than " << kBalanceMarkDb << " dB apart (mono) or " << kWideBalanceMarkDb
      << " dB (wide): " << Balance << "\n"
      << "pads, strings, choirs and ensembles: " << Wide << "; of them mono (correlation above "
      << kWideCorrelationMark << "): " << Mono << "\n"
      << "velocity brightening under " << kBrighteningMark << " semitones: " << Dull << "\n"
      << "nearest other program closer than " << kDistanceMark << " dB: " << Near << "\n"
      << "unclean takes: " << Unclean << "\n";
    return o.str();
  }
};

}  // namespace audition
