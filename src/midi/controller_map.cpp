#include "midi/controller_map.h"

#include "engine/engine_defs.h"
#include "params/parameter_class.h"
#include "platform/os_file.h"
#include "platform/safe_file_writer.h"

CControllerMap gControllerMap;

namespace {
struct BuiltInRun {
  int FirstController;
  int Count;
  int Ids[10];  // part parameter ids of the controllers FirstController...
};

// Controller -> part parameter id; everything else has no target.
constexpr BuiltInRun kBuiltIn[] = {
    {8, 3, {60, 62, 21}},
    {12, 8, {299, 300, 301, 302, 303, 304, 305, 306}},  // the four 8D pads, X and Y
    {21, 5, {7, 8, 9, 10, 11}},
    {26, 4, {1, 3, 4, 6}},
    {35, 2, {215, 219}},
    {40, 5, {155, 163, 172, 213, 217}},
    {47, 8, {331, 64, 329, 63, 58, 61, 324, 13}},
    {56, 6, {14, 33, 32, 34, 35, 234}},
    {71, 1, {17}},
    {74, 4, {16, 18, 19, 230}},
    {80, 4, {186, 187, 188, 189}},
    {84, 4, {193, 194, 195, 196}},
    {88, 8, {36, 37, 38, 39, 40, 41, 42, 43}},
    {102, 10, {31, 22, 25, 28, 23, 26, 29, 24, 27, 30}},
    {112, 8, {44, 45, 46, 47, 48, 49, 50, 51}},
};

constexpr int kLastParameterClass = kParamClassRecorder;

int16_t ReadLe16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)); }

void WriteLe16(uint8_t* p, int16_t value) {
  uint16_t u = static_cast<uint16_t>(value);
  p[0] = static_cast<uint8_t>(u & 0xFF);
  p[1] = static_cast<uint8_t>(u >> 8);
}
}  // namespace

uint32_t CControllerMap::Pack(ControllerTarget target) {
  return static_cast<uint32_t>(static_cast<uint16_t>(target.Class)) << 16 | static_cast<uint16_t>(target.Index);
}

ControllerTarget CControllerMap::Unpack(uint32_t word) {
  ControllerTarget target;
  target.Class = static_cast<int16_t>(static_cast<uint16_t>(word >> 16));
  target.Index = static_cast<int16_t>(static_cast<uint16_t>(word & 0xFFFF));
  return target;
}

void CControllerMap::SetBuiltIn() {
  for (auto& entry : Entry) entry.store(Pack(ControllerTarget{}), std::memory_order_relaxed);
  for (const BuiltInRun& run : kBuiltIn)
    for (int i = 0; i < run.Count; ++i)
      Set(run.FirstController + i, ControllerTarget{kParamClassPart, static_cast<int16_t>(run.Ids[i])});
}

ControllerTarget CControllerMap::Get(int controller) const {
  if (controller < 0 || controller >= kMidiControllers) return ControllerTarget{};
  return Unpack(Entry[controller].load(std::memory_order_acquire));
}

void CControllerMap::Set(int controller, ControllerTarget target) {
  if (controller < 0 || controller >= kMidiControllers) return;
  Entry[controller].store(Pack(target), std::memory_order_release);
}

bool CControllerMap::IsValidTarget(int32_t parameterClass, int32_t index) {
  if (parameterClass == -1) return true;
  if (parameterClass == kParamClassPart) return index >= 0 && index < kPartRecordWords;
  return parameterClass > 0 && parameterClass <= kLastParameterClass && index >= 0 && index <= INT16_MAX;
}

void CControllerMap::ToBytes(uint8_t out[kControllerMapFileSize]) const {
  for (int c = 0; c < kMidiControllers; ++c) {
    ControllerTarget target = Get(c);
    WriteLe16(out + 2 * c, target.Class);
    WriteLe16(out + 2 * (kMidiControllers + c), target.Index);
  }
}

bool CControllerMap::FromBytes(const uint8_t* data, size_t size) {
  if (data == nullptr || size != kControllerMapFileSize) return false;
  ControllerTarget read[kMidiControllers];
  for (int c = 0; c < kMidiControllers; ++c) {
    read[c].Class = ReadLe16(data + 2 * c);
    read[c].Index = ReadLe16(data + 2 * (kMidiControllers + c));
    if (!IsValidTarget(read[c].Class, read[c].Index)) return false;
  }
  for (int c = 0; c < kMidiControllers; ++c) Set(c, read[c]);
  return true;
}

DataFileResult CControllerMap::Load(const char* path) {
  OSFile file;
  if (!file.Open(path, "rb")) return kDataFileMissing;
  // One byte more than the map: a longer file is not a map file.
  uint8_t bytes[kControllerMapFileSize + 1];
  size_t size = file.Read(bytes, sizeof(bytes), 1);
  file.Close();
  return FromBytes(bytes, size) ? kDataFileLoaded : kDataFileDamaged;
}

bool CControllerMap::Save(const char* path) const {
  uint8_t bytes[kControllerMapFileSize];
  ToBytes(bytes);
  CSafeFileWriter writer;
  if (!writer.Open(path)) return false;
  if (!writer.Write(bytes, sizeof(bytes))) return false;
  return writer.Commit();
}
