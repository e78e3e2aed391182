// The 16-track step sequencer.
#pragma once

class CArpeggiator;
class CVSTSynthKIVO;
class CSongList;

class CSequencer {
 public:
  explicit CSequencer(CVSTSynthKIVO* synth) : Synth(synth) {}
  virtual ~CSequencer() = default;
  void SetSongList(CSongList* songList) { SongList = songList; }

  // One 32-frame block of the sequencer clock.
  void Clock(CArpeggiator* arpeggiator) { (void)arpeggiator; }
  bool IsPlaying() const { return Playing; }
  void SetTempo(float bpm) { Tempo = bpm; }
  float GetTempo() const { return Tempo; }
  void UpdateTempo() {}
  void SetLoop(bool on) { Loop = on; }
  // Positions in 1/160 sequencer tick.
  void SetPosition(int position) { (void)position; }
  void SetCycle(int start, int end) {
    (void)start;
    (void)end;
  }
  void StartAt(int position) {
    (void)position;
    Playing = true;
  }
  void StopAll() { Playing = false; }

 private:
  CVSTSynthKIVO* Synth;
  CSongList* SongList = nullptr;
  bool Playing = false;
  bool Loop = true;
  float Tempo = 120.0f;
};
