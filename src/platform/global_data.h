// The process-wide settings: the data folder, the user folders and the
// user's options. Built when the module loads (reading the user settings),
// written back when it unloads. The audio timing (sample rate, tick length)
// belongs to each instance: its engine keeps it (CEngine::GetSampleRate).
//
// The user settings live in "$XDG_CONFIG_HOME/kivo/settings.ini" (default
// "~/.config"), in the section named by kSettingsKey, one line per value.
// The factory data folder is $KIVO_DATA_DIR when set, else found from the
// module (or program) that holds this code: the "data" folder beside it (the
// build tree), else the installed "share/kivo" folder (FindInstallPath). It
// is only read. The user's own files (projects, recordings, samples, banks,
// presets) live in the user's data folder "$XDG_DATA_HOME/kivo/" (default
// "~/.local/share"), whose folders are made when a file is first written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/path_join.h"

class CGlobalData {
 public:
  // The section of the settings file that holds the user settings.
  static constexpr const char* kSettingsKey = "SOFTWARE\\Kadero Software Synthesizer\\KIVO3 Demo\\Settings";
  static constexpr size_t kFolderSize = kPathMax;  // 512
  static constexpr size_t kDeviceNameSize = 64;

  // Defaults, then Load.
  CGlobalData();
  // Save.
  virtual ~CGlobalData();

  CGlobalData(const CGlobalData&) = delete;
  CGlobalData& operator=(const CGlobalData&) = delete;

  // Sets every field to its default, finds the data folder and reads the
  // user settings. A missing or unreadable file or value keeps the default;
  // a text value that does not fit its field counts as unreadable. Returns
  // whether the settings file was read.
  bool Load();
  // Writes the twelve user settings and RenderThreads into the settings file, creating its
  // folder when needed and keeping the file's other contents. Returns false
  // when the file could not be written.
  bool Save() const;

  // The settings file path, or false when no folder for it is known (no
  // $XDG_CONFIG_HOME and no $HOME) or it would not fit.
  static bool GetSettingsFilePath(char* out, size_t outSize);
  // The factory data folder ending in "/", or false (out = "") when none is
  // found or it would not fit.
  static bool FindInstallPath(char* out, size_t outSize);
  // The user's data folder "$XDG_DATA_HOME/kivo/" (default
  // "~/.local/share/kivo/"), or false (out = "") when no folder for it is
  // known (no absolute $XDG_DATA_HOME and no $HOME) or it would not fit.
  static bool FindUserPath(char* out, size_t outSize);

  // MIDI-out delay in samples (of the rate of the instance that converts it).
  int32_t MIDIOutOffset = 800;
  char InstallPath[kFolderSize] = {};
  // The user's data folder, ending in "/"; "" when the user has none.
  char UserPath[kFolderSize] = {};
  char ProjectPath[kFolderSize] = {};
  char WavefilePath[kFolderSize] = {};
  char SamplePath[kFolderSize] = {};
  char MIDIDeviceIn[kDeviceNameSize] = {};
  char MIDIDeviceOut[kDeviceNameSize] = {};
  char SoundDeviceOut[kDeviceNameSize] = {};
  int32_t DirectXDelay = 0;
  // Threads that render the parts of an instance: 1 = none besides the
  // audio thread (the default: hosts run instances side by side), 0 = one
  // per core, at most 16.
  int32_t RenderThreads = 1;
  int32_t UIColorEffect = 0;
  int32_t UIBackground = 0;
  bool KnobAnimation = true;
  bool ParameterLabel = false;
  // The maker's web site, opened by the help menu ("WebAddress" in the
  // settings file; read only).
  char WebAddress[kFolderSize] = {};

 private:
  void SetDefaults();
};

extern CGlobalData gGlobalData;
