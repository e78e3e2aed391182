/*
 * Computes the process-wide curves that turn control positions into pitch increments, filter
 * coefficients, resonance amounts and fade factors. Build runs BuildCurves once; that samples each
 * formula at whole positions through BuildSegmentTable, which stores straight lines between the
 * samples. The filter formulas share one position-to-frequency mapping, CutoffFrequency, and their
 * costly intermediate values are cached before the curves that read them are built. The fade curve
 * alone depends on the tick length, so it has a builder of its own.
 */
#include "engine/tables/tl_parameter.h"

#include <cmath>
#include <vector>

#include "engine/engine_defs.h"

CTLParameter gParameterCurves;

namespace {
using Real = long double;

constexpr Real kPi = 3.14159265358979323846264338327950288L;
// About 4.4e-8 above pi/2, so CutoffCotan is not exactly 1 / CutoffTan; using kPi / 2 instead
// would change the highpass curves.
constexpr Real kHalfPiFloat = 1.5707963705062866L;  // pi/2 rounded to a float
constexpr Real kCurveSampleRate = 44100.0L;         // the filter curves are built for this rate

// Damping terms of the Butterworth sections (2 sin(pi/8), 2 sin(3 pi/8), sqrt 2)
// and 4 minus their squares.
constexpr Real kDampA = 0.765366864L;
constexpr Real kDampB = 1.847759066L;
constexpr Real kDamp2 = 1.414213562L;
constexpr Real kFeedA = 3.4142135659851927L;
constexpr Real kFeedB = 0.5857864365091945L;
constexpr Real kFeed2 = 1.999999998944728L;

// tan(pi f / 44100) and its cotangent for curve position x.
Real CutoffTan(Real x) { return std::tan(kPi * CTLParameter::CutoffFrequency(x) / kCurveSampleRate); }
Real CutoffCotan(Real x) { return std::tan(kHalfPiFloat - kPi * CTLParameter::CutoffFrequency(x) / kCurveSampleRate); }

// With k = tan this is the lowpass gain of a bilinear-transformed second-order section; with k =
// cotan the same expression gives the highpass gain. For k = 1 and kDamp2 it is 1 / 3.414 = 0.293.
Real SectionGain(Real k, Real damp) { return k * k / (k * k + damp * k + 1.0L); }
Real LowPole1(Real k, Real damp) { return 2.0L * (1.0L - k * k) / (k * k + damp * k + 1.0L); }
// The sign is opposite to LowPole1 because k is a cotangent here: putting k = 1/t gives LowPole1
// at t, so both filter types get the same poles.
Real HighPole1(Real k, Real damp) { return 2.0L * (k * k - 1.0L) / (k * k + damp * k + 1.0L); }
// Since feed is 4 - damp * damp, the numerator factors into (k*k + damp*k + 1)(k*k - damp*k + 1)
// and one factor cancels. A changed damping constant therefore needs its feed constant changed
// too. The minus sign means that the feedback term is added. For k = 1 and kDamp2 the result is -2
// / 11.66 = -0.172.
Real Pole2(Real k, Real damp, Real feed) {
  Real d = k * k + damp * k + 1.0L;
  Real a = 1.0L - k * k;
  return -(a * a + feed * k * k) / (d * d);
}

// One-pole lowpass pole for the cutoff of x.
Real OnePoleP(Real x) {
  // Solves for the pole p at which a filter with gain 1 - p is 3 dB down at the cutoff: p*p -
  // 2*a*p + 1 = 0. The roots are reciprocal, and the minus sign picks the one inside the unit
  // circle. At 11025 Hz the cosine is 0, a is 2 and p is 0.268.
  Real a = 2.0L - std::cos(2.0L * kPi * CTLParameter::CutoffFrequency(x) / kCurveSampleRate);
  return a - std::sqrt(a * a - 1.0L);
}

struct Breakpoint {
  Real Position;
  Real Value;
};

// Positions run from 0 to 1 and must ascend, because BreakpointValue takes the first segment whose
// right end reaches x.
constexpr Breakpoint kResonanceA[] = {
    {0, 51},       {0.15L, 50},   {0.25L, 49},   {0.28L, 48},    {0.31L, 47},   {0.34L, 46},   {0.37L, 37},
    {0.4L, 30},    {0.43L, 23.9L}, {0.46L, 19.4L}, {0.5L, 16},    {0.53L, 12.9L}, {0.56L, 10.4L}, {0.59L, 8.44L},
    {0.62L, 7},    {0.65L, 5.7L}, {0.68L, 4.7L}, {0.71L, 3.9L},  {0.75L, 3.2L}, {0.78L, 2.7L}, {0.81L, 2.3L},
    {0.84L, 1.94L}, {0.87L, 1.65L}, {0.9L, 1.44L}, {0.93L, 1.25L}, {0.96L, 1.1L}, {1, 1}};
constexpr Breakpoint kResonanceB[] = {{0, 2},        {0.25L, 2},    {0.375L, 1.9L}, {0.5L, 1.8L}, {0.625L, 1.72L},
                                      {0.75L, 1.56L}, {0.875L, 1.4L}, {0.9L, 1.36L},  {1, 1.36L}};
constexpr Breakpoint kResonanceC[] = {{0, 5},         {0.1L, 5},     {0.3L, 7.2L},  {0.4L, 8},     {0.5L, 8.4L},
                                      {0.6L, 10},     {0.7L, 14},    {0.75L, 17.6L}, {0.76L, 20},   {0.82L, 18.4L},
                                      {0.85L, 11},    {0.9L, 5.4L},  {0.94L, 3.6L}, {1, 3}};
constexpr Breakpoint kResonanceD[] = {{0, 5}, {0.5L, 5}, {0.7L, 6}, {0.8L, 9}, {0.9L, 6}, {1, 4.1L}};

// Linear interpolation between breakpoints; the end values hold outside them.
template <int N>
Real BreakpointValue(const Breakpoint (&points)[N], Real x) {
  if (x <= points[0].Position) return points[0].Value;
  for (int k = 0; k < N; ++k) {
    // Stops before points[k + 1] would be read past the array. Between points, kResonanceD at 0.6
    // lies halfway from 5 to 6 and gives 5.5.
    if (k + 1 == N) return points[k].Value;
    if (x <= points[k + 1].Position)
      return points[k].Value +
             (points[k + 1].Value - points[k].Value) * (x - points[k].Position) /
                 (points[k + 1].Position - points[k].Position);
  }
  return points[N - 1].Value;
}
}  // namespace

// Ten octaves over 4096 positions: 20 Hz at 0, 640 Hz at 2048, 20480 Hz at 4096. The top stays
// below 22050 Hz, where CutoffTan would reach its pole.
long double CTLParameter::CutoffFrequency(long double x) { return 20.0L * std::exp2(10.0L * x / 4096.0L); }

void CTLParameter::Build() {
  // If building throws, for example when a vector cannot be allocated, the flag stays unset and
  // the next call tries again.
  std::call_once(BuildOnce, [this] { BuildCurves(kFramesPerBlock * 1000.0f / kDefaultSampleRate); });
}

void CTLParameter::BuildFadeCoefficientCurve(SegmentEntry* table, float tickMilliseconds) {
  const Real tick = tickMilliseconds;
  BuildSegmentTable(
      [tick](Real x) {
        // Time in seconds, doubling 17 times over 128 positions. Position 0 gets 0.01 ms instead
        // of 1 ms, which makes the fade practically immediate.
        Real t = x > 0.0L ? 0.001L * std::exp2(17.0L * x / 128.0L) : 0.00001L;
        // Moving this fraction of the remaining distance on each tick leaves 0.2 of it after t
        // seconds.
        return 1.0L - std::pow(0.2L, tick / (1000.0L * t));
      },
      table, kTickCurveEntries, 0.0L, 1.0L);
}

void CTLParameter::BuildCurves(float tickMilliseconds) {
  constexpr int n = kCurveEntries;
  auto build = [](SegmentEntry* table, int entries, auto f) { BuildSegmentTable(f, table, entries, 0.0L, 1.0L); };

  // An octave is 256 positions, so position 256 gives 512. The formula yields 256 at position 0,
  // which is why entry 0 is overwritten after the build, not before.
  build(PitchIncrementCurve, n, [](Real x) { return 256.0L * std::exp2(x / 256.0L); });
  build(RateCurve, n, [](Real x) { return 128.0L * std::exp2(x / 256.0L); });
  // Both return 0 for inputs that round to entry 0.
  PitchIncrementCurve[0] = {0.0f, 0.0f};
  RateCurve[0] = {0.0f, 0.0f};
  // 131072 is 2^25 / 256, so this is a 25-bit phase cycle divided by the increment from
  // PitchIncrementCurve, less a half. The cap holds up to position 1536; at 1792 the value is
  // 1023.5.
  build(PeriodCurve, n, [](Real x) { return std::fmin(131072.0L / std::exp2(x / 256.0L) - 0.5L, 2047.0L); });
  // Six decades: 0.001 at position 0, 1 at 512 and 1000 at 1024.
  build(DecadeCurve, kShortCurveEntries, [](Real x) { return std::pow(10.0L, 6.0L * x / 1024.0L - 3.0L); });

  // The filter and formant curves sample the same positions 0..n, and most
  // of them the same few functions of the cutoff: each such value is computed
  // once here (the same long double operations, so the same bits) and read by
  // every curve that uses it.
  std::vector<Real> tanOf(n + 1), cotanOf(n + 1), onePoleOf(n + 1), cosineOf(n + 1);
  // Includes n, because the last table entry is built from f(n).
  for (int i = 0; i <= n; ++i) {
    const Real x = i;
    tanOf[i] = CutoffTan(x);
    cotanOf[i] = CutoffCotan(x);
    onePoleOf[i] = OnePoleP(x);
    cosineOf[i] = std::cos(2.0L * kPi * CutoffFrequency(x) / kCurveSampleRate);
  }
  auto at = [](const std::vector<Real>& values) {
    // The cast loses nothing while build steps by 1 from 0; a fractional position would silently
    // read the sample below it.
    return [&values](Real x) { return values[static_cast<size_t>(x)]; };
  };
  // From here on tan(x) and cotan(x) are cached values for curve position x, not functions of an
  // angle.
  const auto tan = at(tanOf), cotan = at(cotanOf), onePole = at(onePoleOf), cosine = at(cosineOf);

  // Gain A uses kDampB while poles A use kDampA, and section B does the reverse. The product of
  // the two gains equals that of matched pairs, so change one only together with the other.
  build(Lp4GainA, n, [&](Real x) { return SectionGain(tan(x), kDampB); });
  build(Lp4PoleA1, n, [&](Real x) { return LowPole1(tan(x), kDampA); });
  build(Lp4PoleA2, n, [&](Real x) { return Pole2(tan(x), kDampA, kFeedA); });
  build(Lp4GainB, n, [&](Real x) { return SectionGain(tan(x), kDampA); });
  build(Lp4PoleB1, n, [&](Real x) { return LowPole1(tan(x), kDampB); });
  build(Lp4PoleB2, n, [&](Real x) { return Pole2(tan(x), kDampB, kFeedB); });
  build(Hp4GainA, n, [&](Real x) { return SectionGain(cotan(x), kDampB); });
  build(Hp4PoleA1, n, [&](Real x) { return HighPole1(cotan(x), kDampA); });
  build(Hp4PoleA2, n, [&](Real x) { return Pole2(cotan(x), kDampA, kFeedA); });
  build(Hp4GainB, n, [&](Real x) { return SectionGain(cotan(x), kDampA); });
  build(Hp4PoleB1, n, [&](Real x) { return HighPole1(cotan(x), kDampB); });
  build(Hp4PoleB2, n, [&](Real x) { return Pole2(cotan(x), kDampB, kFeedB); });
  build(Lp2Gain, n, [&](Real x) { return SectionGain(tan(x), kDamp2); });
  build(Lp2Pole1, n, [&](Real x) { return LowPole1(tan(x), kDamp2); });
  build(Lp2Pole2, n, [&](Real x) { return Pole2(tan(x), kDamp2, kFeed2); });
  build(Hp2Gain, n, [&](Real x) { return SectionGain(cotan(x), kDamp2); });
  build(Hp2Pole1, n, [&](Real x) { return HighPole1(cotan(x), kDamp2); });
  build(Hp2Pole2, n, [&](Real x) { return Pole2(cotan(x), kDamp2, kFeed2); });
  // Gain and pole add up to 1, which gives a constant input unity gain.
  build(OnePoleGain, n, [&](Real x) { return 1.0L - onePole(x); });
  build(OnePolePole, n, [&](Real x) { return onePole(x); });

  build(ResonanceLp12, kShortCurveEntries, [](Real x) { return BreakpointValue(kResonanceA, x / 1024.0L); });
  build(ResonanceLp24, kShortCurveEntries, [](Real x) { return BreakpointValue(kResonanceB, x / 1024.0L); });
  build(ResonanceLp18, kShortCurveEntries, [](Real x) { return BreakpointValue(kResonanceC, x / 1024.0L); });
  build(ResonanceLp24Ladder, kShortCurveEntries, [](Real x) { return BreakpointValue(kResonanceD, x / 1024.0L); });

  build(FormantCosine, n, [&](Real x) { return cosine(x); });
  // The usual pole radius for a bandwidth, with the curve's frequency taken as that bandwidth:
  // 0.969 at 441 Hz.
  build(FormantRadius, n, [](Real x) { return std::exp(-kPi * CutoffFrequency(x) / kCurveSampleRate); });
  build(FormantGain, n, [](Real x) { return 660.0L / CutoffFrequency(x); });
  build(FormantAllpassGain, n, [&](Real x) { return 1.0L / (1.0L + tan(x)); });
  // Equals twice FormantAllpassGain minus 1, and crosses zero at 11025 Hz, where the tangent is 1.
  build(FormantAllpassCoeff, n, [&](Real x) {
    Real k = tan(x);
    return (1.0L - k) / (1.0L + k);
  });
  build(FormantTwoCosine, n, [&](Real x) { return 2.0L * cosine(x); });

  BuildFadeCoefficientCurve(FadeCoefficientCurve, tickMilliseconds);
  // A value multiplied by this factor falls to 0.2 after 2.205 * 2^(3x/32) steps, which is 17.64
  // steps at position 32.
  build(DecayFactorCurve, kTickCurveEntries,
        [](Real x) { return std::pow(0.2L, 1.0L / (2.205L * std::exp2(3.0L * x / 32.0L))); });
}
