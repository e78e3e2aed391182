// The morphing terrain filter of one voice: four resonators in parallel
// followed by four notch sections in series. Two formant sets of a static table
// are blended by a morph value; the sections glide to new coefficients over one
// block. The control tick calls SetTerrain once per block, the render calls
// Process once per rendered sample.
#pragma once

// Polynomial cosine for angles in -pi/2 .. 3 pi/2 (one extra turn is folded
// back): used by the per-block coefficient set-up instead of the library cosine.
float FastCosine(float x);

// One second-order section with per-sample coefficient ramps.
class CIIR2Order {
 public:
  CIIR2Order();
  virtual ~CIIR2Order() = default;

  // One sample through the section; the coefficients advance by their steps
  // while a ramp is running.
  float Process(float x, bool ramp) {
    if (ramp) {
      A1 += StepA1;
      A2 += StepA2;
      B0 += StepB0;
      B1 += StepB1;
      B2 += StepB2;
      Gain += StepGain;
    }
    float u = x * Gain;
    float y = B0 * u + S1;
    float s1 = B1 * u - A1 * y + S2 + 1e-7f;
    float s2 = B2 * u - A2 * y + 1e-7f;
    S1 = ClampState(s1);
    S2 = ClampState(s2);
    return y;
  }

  // Two-pole resonator with radius R whose pole angle is pi - angle (so the
  // caller passes pi - w for a peak at w), zeros near DC and half the sample
  // rate, input gain (1 - 0.98 R^2) x level. Glides there over one ramp.
  void SetResonator(float level, float angle, float radius);
  // Notch at `angle`; a radius of 0.999 or more makes the section pass through.
  void SetNotch(float angle, float radius);
  // Clears the two states (coefficients and ramps stay).
  void ClearState() { S1 = S2 = 0.0f; }

  float S1, S2;
  float Spare0;
  float A1, A2, B0, B1, B2, Gain;
  float Spare1;
  float StepA1, StepA2, StepB0, StepB1, StepB2, StepGain;
  float RampFactor;

 private:
  // States stay within +-40 so that an unstable coefficient set cannot run
  // away; a NaN state becomes -40 here, so it cannot stick in the section.
  static float ClampState(float s) {
    s = s > -40.0f ? s : -40.0f;
    return s < 40.0f ? s : 40.0f;
  }
  void SetSteps(float b0, float b1, float b2, float a1, float a2, float gain);
};

// One entry of a terrain formant set: active flag, level, frequency in Hz and
// radius. Sections 0-3 of a set are the parallel resonators, 4-7 the notches.
struct TerrainFormant {
  short Active;
  float Level;
  float Frequency;
  float Radius;
};

constexpr int kTerrainSets = 16;
constexpr int kTerrainSections = 8;
extern const TerrainFormant TerrainFormantSets[kTerrainSets][kTerrainSections];

class CTerrainFilter {
 public:
  // Number of samples a coefficient glide lasts (one block at full rate).
  static constexpr int kRampSamples = 32;

  CTerrainFilter();
  virtual ~CTerrainFilter() = default;

  // One sample through the four parallel resonators and the four notches,
  // DC-free and scaled by a quarter (the output is inverted against the input).
  float Process(float x) {
    bool ramp = RampLeft > 0;
    if (ramp) --RampLeft;
    float y = Sections[0].Process(x, ramp) + Sections[1].Process(x, ramp) + Sections[2].Process(x, ramp) +
              Sections[3].Process(x, ramp);
    y = Sections[4].Process(y, ramp);
    y = Sections[5].Process(y, ramp);
    y = Sections[6].Process(y, ramp);
    y = Sections[7].Process(y, ramp);
    float yo = y + 1e-7f;
    Dc = Dc * 0.9995f + yo * 0.0005f;
    return (Dc - yo) * 0.25f;
  }

  // New section targets for the next block. frequencyScale = 1 / sample rate,
  // setA/setB the formant sets (0-15; others count as the neutral set 15),
  // cutoff a frequency factor, resonance 0..1 scales the radii, morph 0..1
  // blends set A into set B.
  void SetTerrain(float frequencyScale, int setA, int setB, float cutoff, float resonance, float morph);

  // Clears every section state and the DC state (used when a voice has to be
  // reset after its output stopped being finite).
  void ClearState();

  CIIR2Order Sections[kTerrainSections];
  int SetA;
  int SetB;
  float Dc;
  // Ramp samples left before the sections hold their targets. The sections
  // stop at their targets instead of gliding past them when more samples run
  // than one ramp (no new targets arrived, for instance while the control tick
  // skips a block).
  int RampLeft;
};
