// The arpeggiator of the 16 parts.
#pragma once

class CVSTSynthKIVO;

class CArpeggiator {
 public:
  explicit CArpeggiator(CVSTSynthKIVO* synth) : Synth(synth) {}
  virtual ~CArpeggiator() = default;

  void Tick() {}
  float GetTempo() const { return Tempo; }
  void SetTempo(float bpm) { Tempo = bpm; }
  void SetSongPosition(double quarterNotes) { (void)quarterNotes; }
  void StartSongSync() {}
  void StopSongSync() {}

 private:
  CVSTSynthKIVO* Synth;
  float Tempo = 120.0f;
};
