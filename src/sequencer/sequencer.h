// The 16-track step sequencer.
#pragma once

class CVSTSynthKIVO;
class CSongList;

class CSequencer {
 public:
  explicit CSequencer(CVSTSynthKIVO* synth) : Synth(synth) {}
  virtual ~CSequencer() = default;
  void SetSongList(CSongList* songList) { SongList = songList; }

 private:
  CVSTSynthKIVO* Synth;
  CSongList* SongList = nullptr;
};
