// A MIDI controller map: for each controller number 0-127 the parameter it
// moves, as a target class (-1 = none, 0 = part parameter, other
// ParameterClass values as the editor's controls name them) and a target
// index (for class 0 a part parameter id). Each instance's MIDI dispatcher
// holds its own: what one instance learns never moves another.
//
// File "KDMIDI.kdm" in the data folder, 512 bytes: the 128 target classes as
// signed 16-bit little-endian words (controllers 0-127), then the 128 target
// indexes in the same form. No header.
//
// Threads: MIDI learn completes on the audio side while the editor assigns
// and forgets on the user-interface side. Each controller's class and index
// share one atomic word, so a reader never sees the class of one target with
// the index of another.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr int kMidiControllers = 128;
constexpr size_t kControllerMapFileSize = 4 * kMidiControllers;  // 512
constexpr const char* kControllerMapFileName = "KDMIDI.kdm";

// A controller's target: class -1 = none.
struct ControllerTarget {
  int16_t Class = -1;
  int16_t Index = -1;
};

// Result of reading an optional data file.
enum DataFileResult : int32_t {
  kDataFileLoaded = 0,
  kDataFileMissing = 1,  // not there (or not readable): skipped silently
  kDataFileDamaged = 2,  // there but unusable: nothing was changed
};

class CControllerMap {
 public:
  // The built-in assignments.
  CControllerMap() { SetBuiltIn(); }
  CControllerMap(const CControllerMap&) = delete;
  CControllerMap& operator=(const CControllerMap&) = delete;

  // The built-in assignments; every controller they do not name has none.
  void SetBuiltIn();

  // Target of a controller 0-127; no target for other numbers.
  ControllerTarget Get(int controller) const;
  // Maps a controller 0-127 (other numbers are ignored).
  void Set(int controller, ControllerTarget target);
  void Clear(int controller) { Set(controller, ControllerTarget{}); }

  // True when a target may be stored and saved: class -1 (none), class 0
  // with a part parameter id 0-2271, or another class 1-9 with an index
  // 0-32767.
  static bool IsValidTarget(int32_t parameterClass, int32_t index);

  // The 512-byte file image.
  void ToBytes(uint8_t out[kControllerMapFileSize]) const;
  // Replaces the map from a file image. The size must be exactly 512 bytes
  // and every entry a valid target (IsValidTarget); otherwise false and the
  // map is unchanged.
  bool FromBytes(const uint8_t* data, size_t size);

  // One controller's class and index in a word (class in the high half).
  static uint32_t Pack(ControllerTarget target);
  static ControllerTarget Unpack(uint32_t word);

  // Reads a map file. A missing file and a damaged one leave the map as it
  // was.
  DataFileResult Load(const char* path);
  // Writes the map file whole or not at all (the old file stays on failure).
  bool Save(const char* path) const;

 private:
  std::atomic<uint32_t> Entry[kMidiControllers];
};

