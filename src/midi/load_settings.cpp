// The data files a MIDI front end reads when it is built: its controller map
// and the per-part tuning files.
#include <cstdio>
#include <cstring>

#include "midi/midi.h"
#include "midi/tuning.h"
#include "platform/os_system.h"

namespace {
// A damaged optional file is left unused; the note on standard error says
// why the built-in state is in use.
void ReportDamaged(const char* path) { std::fprintf(stderr, "KIVO: ignored damaged file %s\n", path); }
}  // namespace

void CMIDI::LoadSettings() {
  {
    COSystem system;
    const char* path = system.FindDataFile(kControllerMapFileName);
    if (path[0] != 0 && ControllerMap.Load(path) == kDataFileDamaged) ReportDamaged(path);
  }
  char name[32];
  for (int p = 0; p < kEngineParts; ++p) {
    std::snprintf(name, sizeof(name), "part%d.scl", p + 1);
    LoadTuning(p, name);
    std::snprintf(name, sizeof(name), "part%d.tun", p + 1);
    LoadTuning(p, name);
  }
}

bool CMIDI::LoadTuning(int part, const char* name) {
  if (part < 0 || part >= kEngineParts || name == nullptr) return false;
  // The user's tuning file of that name, else the factory one.
  char path[kPathMax];
  {
    char relative[kPathMax];
    if (!PathJoin(relative, sizeof(relative), kTuningFolder, name)) return false;
    COSystem system;
    const char* found = system.FindDataFile(relative);
    const size_t length = std::strlen(found);
    if (length == 0 || length >= sizeof(path)) return false;
    std::memcpy(path, found, length + 1);
  }
  // A part without tuning plays equal temperament, so a note list that names
  // only some keys leaves the others there.
  float table[kTuningKeys];
  if (TuningOn[part])
    std::memcpy(table, TuningTable[part], sizeof(table));
  else
    SetEqualTemperament(table);
  DataFileResult result = LoadTuningFile(path, table);
  if (result == kDataFileDamaged) ReportDamaged(path);
  if (result != kDataFileLoaded) return false;
  std::memcpy(TuningTable[part], table, sizeof(table));
  TuningOn[part] = 1;
  return true;
}

bool CMIDI::SaveControllerMap() const {
  // Written to the user's data folder, where the next load finds it first.
  COSystem system;
  const char* path = system.MakeUserPath(kControllerMapFileName);
  return path[0] != 0 && COSystem::MakeUserFolders(path) && ControllerMap.Save(path);
}

float CMIDI::GetKeyPitch(int part, int key) const {
  if (part < 0 || part >= kEngineParts || key < 0 || key >= kTuningKeys) return 0.0f;
  if (TuningOn[part]) return TuningTable[part][key];
  // Equal temperament: key 69 is pitch 0, a semitone 1/192.
  return static_cast<float>(key - 69) * (1.0f / 192.0f);
}
