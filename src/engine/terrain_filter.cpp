/*
 * Blends two formant sets into filter targets for eight second-order sections, the first four
 * resonators and the last four notches. SetTerrain mixes the table rows by the morph position,
 * derives a frequency and a pole radius for each section, and passes them to SetResonator or
 * SetNotch. Those compute target coefficients, which SetSteps turns into increments measured from
 * the section's present coefficients. The coefficients themselves are not written here after
 * construction, so a new terrain starts a ramp instead of a jump.
 */
#include "engine/terrain_filter.h"

#include <cmath>

namespace {
constexpr float kPi = 3.14159265358979f;

// A NaN fails both comparisons and comes back unchanged, which is why callers test the result
// against itself afterwards.
template <class T>
T ClampTo(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
}  // namespace

// 16 formant sets x 8 sections: active, level, frequency (Hz), radius.
const TerrainFormant TerrainFormantSets[kTerrainSets][kTerrainSections] = {
    {{1, 1, 550, 0.9999f}, {1, 1, 1000, 0.9999f}, {1, 1, 2600, 0.9999f}, {1, 1, 3300, 0.9999f},
     {0, 1, 1200, 0}, {0, 1, 2000, 0}, {0, 1, 3300, 0}, {0, 1, 4200, 0}},
    {{1, 1, 400, 0.9999f}, {1, 1, 1620, 0.9999f}, {1, 1, 2400, 0.9999f}, {1, 1, 3380, 0.9999f},
     {0, 1, 1200, 0}, {0, 1, 2000, 0}, {0, 1, 3300, 0}, {0, 1, 4200, 0}},
    {{1, 1, 300, 0.9999f}, {1, 1, 1800, 0.9999f}, {1, 1, 2500, 0.9999f}, {1, 1, 3300, 0.9999f},
     {0, 1, 1200, 0}, {0, 1, 2000, 0}, {0, 1, 3300, 0}, {0, 1, 4200, 0}},
    {{1, 1, 350, 0.9999f}, {1, 1, 680, 0.9999f}, {1, 1, 2350, 0.9999f}, {1, 1, 2750, 0.9999f},
     {0, 1, 1200, 0.9f}, {0, 1, 2000, 0.9f}, {0, 1, 3300, 0.9f}, {0, 1, 4200, 0.9f}},
    {{1, 1, 300, 0.9999f}, {1, 1, 600, 0.9999f}, {1, 1, 2400, 0.9999f}, {1, 1, 3300, 0.9999f},
     {0, 1, 1200, 0}, {0, 1, 2000, 0}, {0, 1, 3300, 0}, {0, 1, 4200, 0}},
    {{0, 1, 700, 0.99f}, {0, 1, 1220, 0.99f}, {0, 1, 2600, 0.99f}, {0, 0, 1200, 0.99f},
     {1, 1, 1200, 0.95f}, {1, 1, 2000, 0.95f}, {1, 1, 3300, 0.95f}, {1, 1, 4200, 0.95f}},
    {{1, 1, 1000, 0.999f}, {0, 1, 1220, 0.99f}, {0, 1, 2600, 0.99f}, {0, 0, 1200, 0.99f},
     {0, 1, 1200, 0}, {0, 1, 2000, 0}, {0, 1, 3300, 0}, {0, 1, 4200, 0}},
    {{1, 1, 250, 0.99f}, {1, 1, 500, 0.99f}, {1, 1, 1000, 0.99f}, {1, 0, 2000, 0.99f},
     {1, 1, 375, 0.9f}, {1, 1, 750, 0.9f}, {1, 1, 1500, 0.9f}, {1, 1, 3000, 0.9f}},
    {{1, 1, 1000, 0.9999f}, {1, 1, 2000, 0.9999f}, {1, 1, 3000, 0.9999f}, {1, 1, 4000, 0.9999f},
     {0, 1, 1200, 0}, {0, 1, 2000, 0}, {0, 1, 3300, 0}, {0, 1, 4200, 0}},
    {{0, 1, 700, 0.99f}, {0, 1, 1220, 0.99f}, {0, 1, 2600, 0.99f}, {0, 0, 1200, 0.99f},
     {1, 1, 1000, 0.95f}, {1, 1, 2000, 0.95f}, {1, 1, 3000, 0.95f}, {1, 1, 4000, 0.95f}},
    {{0, 1, 700, 0.99f}, {0, 1, 1220, 0.99f}, {0, 1, 2600, 0.99f}, {0, 0, 1200, 0.99f},
     {1, 1, 400, 0.95f}, {1, 1, 800, 0.95f}, {1, 1, 1600, 0.95f}, {1, 1, 3200, 0.95f}},
    {{1, 1, 700, 0.99f}, {1, 1, 1220, 0.99f}, {1, 1, 2600, 0.99f}, {0, 0, 1200, 0.99f},
     {0, 1, 1200, 0}, {0, 1, 2000, 0}, {0, 1, 3300, 0}, {0, 1, 4200, 0}},
    {{1, 1, 700, 0.99f}, {1, 1, 1220, 0.99f}, {1, 1, 2600, 0.99f}, {0, 0, 1200, 0.99f},
     {0, 1, 1200, 0}, {0, 1, 2000, 0}, {0, 1, 3300, 0}, {0, 1, 4200, 0}},
    {{1, 1, 700, 0.99f}, {1, 1, 1220, 0.99f}, {1, 1, 2600, 0.99f}, {0, 0, 1200, 0.99f},
     {0, 1, 1200, 0}, {0, 1, 2000, 0}, {0, 1, 3300, 0}, {0, 1, 4200, 0}},
    {{1, 1, 700, 0.99f}, {1, 1, 1220, 0.99f}, {1, 1, 2600, 0.99f}, {0, 0, 1200, 0.99f},
     {0, 1, 1200, 0}, {0, 1, 2000, 0}, {0, 1, 3300, 0}, {0, 1, 4200, 0}},
    {{0, 1, 700, 0.99f}, {0, 1, 1220, 0.99f}, {0, 1, 2600, 0.99f}, {0, 0, 1200, 0.99f},
     {0, 1, 1200, 0}, {0, 1, 2000, 0}, {0, 1, 3300, 0}, {0, 1, 4200, 0}},
};

// Folds x into -pi/2..pi/2, where the even polynomial is accurate, so x must lie between -pi/2 and
// 5pi/2. For x = 3, u is 0.1416 and the sign negative, giving about -0.98999.
float FastCosine(float x) {
  if (x > 4.712389f) x -= 6.2831855f;
  float u = x;
  float sign = 1.0f;
  if (x > 1.5707964f) {
    u = 3.1415927f - x;
    sign = -1.0f;
  }
  float v = u * u;
  return sign *
         (1.0f + v * (-0.5f + v * (0.04166664f + v * (-0.0013888397f + v * (0.0000247609f - 2.605e-7f * v)))));
}

// Starts as a pass-through: B0 and Gain are 1, the other coefficients and all steps 0.
CIIR2Order::CIIR2Order()
    : S1(0),
      S2(0),
      Spare0(0),
      A1(0),
      A2(0),
      B0(1.0f),
      B1(0),
      B2(0),
      Gain(1.0f),
      Spare1(0),
      StepA1(0),
      StepA2(0),
      StepB0(0),
      StepB1(0),
      StepB2(0),
      StepGain(0),
      RampFactor(0.03125f) {}

// Each step is 1/32 of the remaining distance, so 32 additions reach the target: B0 going from 1
// to 0.5 moves by -0.015625 each time. Called in mid-ramp, it measures from wherever the
// coefficients have got to.
void CIIR2Order::SetSteps(float b0, float b1, float b2, float a1, float a2, float gain) {
  StepB0 = (b0 - B0) * RampFactor;
  StepB1 = (b1 - B1) * RampFactor;
  StepB2 = (b2 - B2) * RampFactor;
  StepA1 = (a1 - A1) * RampFactor;
  StepA2 = (a2 - A2) * RampFactor;
  StepGain = (gain - Gain) * RampFactor;
}

void CIIR2Order::SetResonator(float level, float angle, float radius) {
  // Radius 0 leaves only B0 and the level, a flat section. The factor 0.98 keeps the gain near
  // 0.02 times the level as the radius nears 1, where it would otherwise fall to almost nothing.
  SetSteps(1.0f, 0.0f, -radius, 2.0f * radius * FastCosine(angle), radius * radius,
           (1.0f - 0.98f * radius * radius) * level);
}

void CIIR2Order::SetNotch(float angle, float radius) {
  // A radius this close to 1 means no notch: the targets are a pass-through. Passing the current
  // Gain makes its step zero.
  if (radius >= 0.999f) {
    SetSteps(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, Gain);
    return;
  }
  // The notch widens as the radius falls. Radii of 0.8 to 0.99 keep the tangent's argument below
  // 0.99 even at angle pi, short of its pole at pi/2.
  float l = std::tan((1.0f - radius) * angle * kPi * 0.5f);
  float g = 1.0f / (1.0f + l);
  float c = -2.0f * g * FastCosine(angle);
  // Equal outer numerator terms put the zeros on the unit circle at the angle, and sharing c with
  // the denominator keeps the gain at 1 for DC.
  SetSteps(g, c, g, c, g * (1.0f - l), Gain);
}

CTerrainFilter::CTerrainFilter() : SetA(-1), SetB(-1), Dc(0.0f), RampLeft(0) {}

void CTerrainFilter::ClearState() {
  for (CIIR2Order& section : Sections) section.ClearState();
  Dc = 0.0f;
}

void CTerrainFilter::SetTerrain(float frequencyScale, int setA, int setB, float cutoff, float resonance,
                                float morph) {
  // Set numbers come from part records; anything outside the table counts as
  // the last set, whose sections are all inactive (a neutral filter).
  if (setA < 0 || setA >= kTerrainSets) setA = kTerrainSets - 1;
  if (setB < 0 || setB >= kTerrainSets) setB = kTerrainSets - 1;
  SetA = setA;
  SetB = setB;

  float m = ClampTo(morph, 0.0f, 1.0f);
  if (!(m == m)) m = 0.0f;
  // The cube holds the radius near set A for most of the morph: at m = 0.5 set B has a weight of
  // only 0.125, while level and frequency are already halfway.
  float q = m * m * m;
  float cc = resonance * resonance;
  for (int i = 0; i < kTerrainSections; ++i) {
    const TerrainFormant& a = TerrainFormantSets[setA][i];
    const TerrainFormant& b = TerrainFormantSets[setB][i];
    bool notch = i >= 4;
    // Radius that a section active in just one set fades towards: a flat resonator or a narrow
    // notch. Its frequency stays put, so the inactive row's numbers are not used.
    float t = notch ? 0.99f : 0.0f;
    bool activeA = (a.Active & 0xFF) != 0;
    bool activeB = (b.Active & 0xFF) != 0;
    float h, g, e;
    if (activeA && activeB) {
      h = a.Level * (1.0f - m) + b.Level * m;
      g = a.Frequency * (1.0f - m) + b.Frequency * m;
      e = a.Radius * (1.0f - q) + b.Radius * q;
    } else if (activeA) {
      h = a.Level * (1.0f - m) + m;
      g = a.Frequency;
      e = a.Radius * (1.0f - q) + t * q;
    } else if (activeB) {
      h = b.Level * m + (1.0f - m);
      g = b.Frequency;
      e = b.Radius * q + t * (1.0f - q);
    } else {
      h = 1.0f;
      g = 0.5f;
      // Neutral in both kinds: notch radius 1 skips the resonance scaling below and selects
      // SetNotch's pass-through, and resonator radius 0 is flat at level 1.
      e = notch ? 1.0f : 0.0f;
    }
    // Fraction of the Nyquist frequency if frequencyScale is 1 / sample rate: 1000 Hz at 48000 Hz
    // with cutoff 1 gives 0.0417. The upper limit keeps w within pi, inside FastCosine's range.
    float v = ClampTo(g * frequencyScale * cutoff * 2.0f, 0.0001f, 1.0f);
    if (!(v == v)) v = 0.0001f;
    float w = v * kPi;
    float r;
    // Squared resonance scales the radius, and the cap keeps the poles inside the unit circle:
    // 0.9999 at resonance 1.2 would be 1.44 and becomes 0.99999.
    if (!notch)
      r = ClampTo(e * cc, 0.0f, 0.99999f);
    else if (e > 0.999f)
      r = ClampTo(e, 0.0f, 0.99999f);
    else
      r = ClampTo(e * cc, 0.8f, 0.99f);
    if (!(r == r)) r = 0.0f;
    // SetResonator uses a positive cosine term, so it gets pi - w: cos(pi - w) = -cos(w) gives A1
    // the same sign as in SetNotch.
    if (notch)
      Sections[i].SetNotch(w, r);
    else
      Sections[i].SetResonator(h, kPi - w, r);
  }
  RampLeft = kRampSamples;
}
