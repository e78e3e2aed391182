/*
 * Keeps a multisample in memory and on disk and reads its zones out as voices. A load request
 * travels through a lock-free mailbox to ServiceLoadRequest, which parses the file, reads the
 * waves and swaps them in under FileLock. Playback takes no lock: StartVoice copies what a voice
 * needs into its own state, with the serial of each layer, and ReadSample drops a layer whose
 * serial has moved on. Replacing waves therefore has a fixed order: take the old waves out of the
 * zones, raise the serials, wait on the pass gate, then delete.
 */
#include "engine/sampler/multi_sample.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/sampler/audio_pass_gate.h"
#include "platform/global_data.h"
#include "platform/numeric.h"
#include "platform/os_system.h"
#include "platform/safe_file_writer.h"

namespace {

constexpr char kMagic[5] = {'K', 'D', 'M', 'P', 'L'};
constexpr uint8_t kFileVersion = 1;
constexpr char kSampleFolderTag[] = "$SAMPLE$";
constexpr size_t kSampleFolderTagLength = 8;
constexpr int kMaxKey = 127;
// 1/127 as a float: the layer crossfade over the velocity range.
constexpr float kVelocityScale = 0.007874015718698502f;
constexpr double kPhaseUnit = 33554432.0;  // 2^25: one wave cycle of the oscillator's phase

// Assembles the value byte by byte, so the file is little-endian on any host and p needs no
// alignment: 01 02 00 00 reads as 513.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
// Any bit pattern can come out, NaN and infinity included, so ReadFile passes each result through
// ClampUnit.
float GetF32(const uint8_t* p) {
  uint32_t bits = GetU32(p);
  float v;
  std::memcpy(&v, &bits, sizeof(v));
  return v;
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
void PutF32(uint8_t* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
  PutU32(p, bits);
}

int ClampKey(int32_t key) { return Clamp<int32_t>(key, 0, kMaxKey); }
// NaN compares false with both bounds, so it is caught by isfinite before the clamp and becomes 0.
float ClampUnit(float v) { return std::isfinite(v) ? Clamp(v, 0.0f, 1.0f) : 0.0f; }

// A wave file name as a layer may hold it: not empty, fits its field, names a
// file inside the wave folder.
bool IsSafeLayerName(const char* name) {
  // The text must be terminated before it gets here. An empty name passes: in a file it marks a
  // layer without a wave, and ImportWave tests for emptiness itself.
  if (std::strlen(name) >= static_cast<size_t>(kLayerNameSize)) return false;
  return std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr && std::strstr(name, "..") == nullptr;
}

// "%s%s" into out; false when it does not fit.
bool Concat(char* out, size_t size, const char* a, const char* b) {
  // snprintf returns the length the whole text needs, so n equal to size already means that the
  // last character was cut.
  int n = std::snprintf(out, size, "%s%s", a, b);
  return n >= 0 && static_cast<size_t>(n) < size;
}

// The wave folder of a multisample: folder + name + "_s".
bool WaveFolderOf(char (&out)[kSampleTextSize], const char* folder, const char* name) {
  int n = std::snprintf(out, sizeof(out), "%s%s_s", folder, name);
  return n >= 0 && static_cast<size_t>(n) < sizeof(out);
}

// Compares device and inode, so two spellings of a path or a link to the file count as the same;
// false when either file is missing.
bool SameFile(const char* a, const char* b) {
  struct stat sa {}, sb {};
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether two files hold the same bytes (false when either cannot be read).
bool SameContent(const char* a, const char* b) {
  std::FILE* fa = std::fopen(a, "rb");
  if (fa == nullptr) return false;
  std::FILE* fb = std::fopen(b, "rb");
  if (fb == nullptr) {
    std::fclose(fa);
    return false;
  }
  bool same = true;
  char ba[8192], bb[8192];
  for (;;) {
    const size_t na = std::fread(ba, 1, sizeof(ba), fa);
    const size_t nb = std::fread(bb, 1, sizeof(bb), fb);
    if (na != nb || std::memcmp(ba, bb, na) != 0) {
      same = false;
      break;
    }
    // The counts are equal here, so a short read ends both files together. Files of exactly 8192
    // bytes take a second round that reads 0 bytes.
    if (na < sizeof(ba)) break;
  }
  std::fclose(fa);
  std::fclose(fb);
  return same;
}

// The loop move of a layer: back by the jump until the position lies before
// the loop end, in one step whatever the distance.
double WrapLoop(double p, const VoicePlayState& s) {
  // The jump is the loop length less the fade, because the fade has already played the first
  // frames of the loop. With LoopStart 100, FadeStart 900 and LoopEnd 1000 the jump is 800:
  // position 1000.5 goes to 200.5, and 2700 goes to 300.
  if (p < s.LoopEnd) return p;
  const double jump = s.FadeStart - s.LoopStart;
  // A jump of 0 would not move the position, and fmod by 0 would give NaN.
  if (jump < 1.0) return p;
  double over = p - s.LoopEnd;
  if (over >= jump) over = std::fmod(over, jump);
  return s.LoopEnd - jump + over;
}

}  // namespace

// ---------------------------------------------------------------- mailbox --

bool CPathMailbox::Post(const char* text) {
  // Works as a sequence lock: an odd count means that a poster is writing, an even one that the
  // words are complete. Returns false, with nothing written, when the count could not be claimed.
  uint32_t s = Seq.load(std::memory_order_relaxed);
  bool owned = false;
  // The limit keeps the caller from blocking behind a poster that has been suspended halfway.
  for (int tries = 0; tries < 256 && !owned; ++tries) {
    if (s & 1u) {
      s = Seq.load(std::memory_order_relaxed);
      continue;
    }
    // A failed exchange loads the current count into s, so the next round tests the new value for
    // oddness. The weak form may also fail without cause, which the loop absorbs.
    owned = Seq.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed);
  }
  if (!owned) return false;
  // Keeps the odd count ahead of the words: a reader that picks up a new word will then see a
  // changed count in its second look.
  std::atomic_thread_fence(std::memory_order_release);
  // Null posts an empty text and a longer one is cut. The bytes after the length are stored as
  // zeros, so nothing of an earlier, longer path remains.
  size_t length = text != nullptr ? strnlen(text, kSampleTextSize - 1) : 0;
  for (int w = 0; w < kWords; ++w) {
    uint64_t word = 0;
    for (int b = 0; b < 8; ++b) {
      size_t i = static_cast<size_t>(w) * 8 + b;
      if (i < length) word |= static_cast<uint64_t>(static_cast<uint8_t>(text[i])) << (8 * b);
    }
    Words[w].store(word, std::memory_order_relaxed);
  }
  // Two more than before, hence even again. Posting the same text twice still changes the count,
  // so it counts as a new request.
  Seq.store(s + 2, std::memory_order_release);
  return true;
}

namespace {
// One attempt of a mailbox read: true, with the sequence, when no poster wrote
// meanwhile.
bool ReadOnce(const std::atomic<uint64_t>* words, int count, const std::atomic<uint32_t>& seq, char* out,
              uint32_t* sequence) {
  const uint32_t s1 = seq.load(std::memory_order_acquire);
  if (s1 & 1u) return false;
  for (int w = 0; w < count; ++w) {
    uint64_t word = words[w].load(std::memory_order_relaxed);
    for (int b = 0; b < 8; ++b) out[w * 8 + b] = static_cast<char>((word >> (8 * b)) & 0xFF);
  }
  // Keeps the word loads before the second look at the count; if that has changed, the copy may
  // mix two texts and is discarded.
  std::atomic_thread_fence(std::memory_order_acquire);
  if (seq.load(std::memory_order_relaxed) != s1) return false;
  out[count * 8 - 1] = 0;
  *sequence = s1;
  return true;
}
}  // namespace

// Spins until a copy is whole, so it can wait on a poster. The sequence returned belongs to
// exactly the text in out.
uint32_t CPathMailbox::Read(char* out) const {
  uint32_t sequence = 0;
  while (!ReadOnce(Words, kWords, Seq, out, &sequence)) {
  }
  return sequence;
}

// Gives up after 256 attempts. On false, out may hold a mixture of two texts and must not be used.
bool CPathMailbox::TryRead(char* out) const {
  uint32_t sequence = 0;
  for (int tries = 0; tries < 256; ++tries)
    if (ReadOnce(Words, kWords, Seq, out, &sequence)) return true;
  return false;
}

// ------------------------------------------------------------ life cycle --

struct CMultiSample::ParsedFile {
  bool HasBody = false;  // version 1: settings and zones below were read
  float VelocityCrossfade = 0.0f, KeyCrossfade = 0.0f;
  int32_t PlayMode = 0, HighQuality = 0;
  struct Zone {
    char Names[kSampleLayers][kLayerNameSize];
    int32_t RootKey, TopKey, Carried1, Carried2;
    float LoopStart, LoopEnd;
    int32_t Carried3[3];
  } Zones[kSampleZones];
};

// The own gate stands in until SetPassGate supplies another, so RetireWaves can use Gate without a
// test. A VoiceZone of -1 means that the voice has no zone yet.
CMultiSample::CMultiSample() : Gate(nullptr), OwnGate(new CAudioPassGate) {
  Gate = OwnGate;
  for (auto& zone : Zones) zone = new CSample;
  for (int32_t& z : VoiceZone) z = -1;
}

CMultiSample::~CMultiSample() {
  for (auto& zone : Zones) delete zone;
  delete OwnGate;
}

// A gate passed in stays the property of the caller; the destructor deletes only OwnGate. Null
// goes back to the own gate.
void CMultiSample::SetPassGate(CAudioPassGate* gate) { Gate = gate != nullptr ? gate : OwnGate; }

// Voice states hold the serial they were started with, so after this IsCurrent rejects all earlier
// ones, whatever zone they play.
void CMultiSample::BumpAllSerials() {
  for (auto& zone : LayerSerials)
    for (auto& serial : zone) serial.fetch_add(1, std::memory_order_seq_cst);
}

// Call it only once the waves are out of the zones and the serials are raised; otherwise a voice
// could still pick up a wave during the wait. With nothing to delete it skips the wait.
void CMultiSample::RetireWaves(CWave** waves, int count) {
  bool any = false;
  for (int i = 0; i < count; ++i) any = any || waves[i] != nullptr;
  if (!any) return;
  Gate->WaitForPass();
  for (int i = 0; i < count; ++i) delete waves[i];
}

// ------------------------------------------------------------------ files --

bool CMultiSample::SplitSamplePath(const char* path, SplitName* out) {
  if (path == nullptr || path[0] == 0 || std::strlen(path) >= kSampleTextSize) return false;
  char folder[kSampleTextSize];
  char extension[8];
  if (!COSystem::SplitPath(path, folder, sizeof(folder), out->Name, sizeof(out->Name), extension, sizeof(extension)))
    return false;
  // A path without extension is accepted, which is the form MakeFileReference writes. The
  // comparison is case-sensitive.
  if (extension[0] != 0 && std::strcmp(extension, "kdi") != 0) return false;
  if (out->Name[0] == 0 || std::strcmp(out->Name, ".") == 0 || std::strcmp(out->Name, "..") == 0) return false;
  bool fits = std::strncmp(folder, kSampleFolderTag, kSampleFolderTagLength) == 0
                  ? Concat(out->Folder, sizeof(out->Folder), gGlobalData.SamplePath, folder + kSampleFolderTagLength)
                  : Concat(out->Folder, sizeof(out->Folder), folder, "");
  if (!fits) return false;
  NormalizeSlashes(out->Folder);
  // The file and the wave folder must fit too.
  char probe[kSampleTextSize];
  return std::snprintf(probe, sizeof(probe), "%s%s_s/", out->Folder, out->Name) < static_cast<int>(sizeof(probe));
}

bool CMultiSample::ReadFile(const SplitName& where, ParsedFile* out) const {
  char path[kSampleTextSize];
  if (std::snprintf(path, sizeof(path), "%s%s.kdi", where.Folder, where.Name) >= static_cast<int>(sizeof(path)))
    return false;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  uint8_t bytes[kMultiSampleFileSize];
  const size_t got = std::fread(bytes, 1, sizeof(bytes), file);
  std::fclose(file);
  // A shorter file is refused so that the fixed offsets below stay inside the data read; bytes
  // past the fixed size are ignored.
  if (got < kMultiSampleFileSize) return false;
  if (std::memcmp(bytes, kMagic, sizeof(kMagic)) != 0) return false;
  const uint8_t* body = bytes + kMultiSampleHeaderSize;
  // Another version reads as a multisample without zones, as it always did.
  if (body[0] != kFileVersion) return true;

  out->HasBody = true;
  // Numbers out of range are repaired, while a bad layer name further down rejects the whole file.
  out->VelocityCrossfade = ClampUnit(GetF32(body + 4));
  out->KeyCrossfade = ClampUnit(GetF32(body + 8));
  out->PlayMode = GetI32(body + 12) == kPlayModeLoop ? kPlayModeLoop : kPlayModeOneShot;
  out->HighQuality = GetI32(body + 16) != 0 ? 1 : 0;
  for (int z = 0; z < kSampleZones; ++z) {
    const uint8_t* r = body + kZoneRecordsOffset + z * kZoneRecordSize;
    ParsedFile::Zone& zone = out->Zones[z];
    for (int l = 0; l < kSampleLayers; ++l) {
      const uint8_t* field = r + l * kLayerNameSize;
      if (std::memchr(field, 0, kLayerNameSize) == nullptr) return false;  // no terminator
      std::memcpy(zone.Names[l], field, kLayerNameSize);
      // The name is later joined to the wave folder, so a separator or ".." could lead out of it.
      // The terminator test above has to come first, since this call measures the string.
      if (!IsSafeLayerName(zone.Names[l])) return false;
    }
    zone.RootKey = ClampKey(GetI32(r + 128));
    zone.TopKey = ClampKey(GetI32(r + 132));
    zone.Carried1 = GetI32(r + 136);
    zone.Carried2 = GetI32(r + 140);
    zone.LoopStart = ClampUnit(GetF32(r + 144));
    zone.LoopEnd = ClampUnit(GetF32(r + 148));
    // An empty or reversed loop becomes the whole wave: 0.8 to 0.3 turns into 0 to 1.
    if (!(zone.LoopStart < zone.LoopEnd)) {
      zone.LoopStart = 0.0f;
      zone.LoopEnd = 1.0f;
    }
    for (int i = 0; i < 3; ++i) zone.Carried3[i] = GetI32(r + 152 + 4 * i);
  }
  return true;
}

void CMultiSample::WriteBody(uint8_t* file, bool emptyZones) const {
  const CSample empty;
  // Clearing the image first leaves zeros in the header and record bytes that no field below
  // covers.
  std::memset(file, 0, kMultiSampleFileSize);
  std::memcpy(file, kMagic, sizeof(kMagic));
  uint8_t* body = file + kMultiSampleHeaderSize;
  body[0] = kFileVersion;
  PutF32(body + 4, VelocityCrossfade);
  PutF32(body + 8, KeyCrossfade);
  PutI32(body + 12, PlayMode);
  PutI32(body + 16, HighQuality);
  for (int z = 0; z < kSampleZones; ++z) {
    uint8_t* r = body + kZoneRecordsOffset + z * kZoneRecordSize;
    const CSample& zone = emptyZones ? empty : *Zones[z];
    for (int l = 0; l < kSampleLayers; ++l) {
      std::memcpy(r + l * kLayerNameSize, zone.LayerNames[l], kLayerNameSize);
      // ReadFile refuses a file with an unterminated name, so the last byte of each field is
      // forced to zero.
      r[l * kLayerNameSize + kLayerNameSize - 1] = 0;
    }
    PutI32(r + 128, zone.RootKey);
    PutI32(r + 132, zone.TopKey);
    PutI32(r + 136, zone.Carried1);
    PutI32(r + 140, zone.Carried2);
    PutF32(r + 144, zone.LoopStart);
    PutF32(r + 148, zone.LoopEnd);
    for (int i = 0; i < 3; ++i) PutI32(r + 152 + 4 * i, zone.Carried3[i]);
  }
}

bool CMultiSample::WriteFile(const char* folder, const char* name, bool emptyZones) const {
  char path[kSampleTextSize];
  if (std::snprintf(path, sizeof(path), "%s%s.kdi", folder, name) >= static_cast<int>(sizeof(path))) return false;
  uint8_t bytes[kMultiSampleFileSize];
  WriteBody(bytes, emptyZones);
  CSafeFileWriter writer;
  if (!writer.Open(path)) return false;
  if (!writer.Write(bytes, sizeof(bytes))) {
    writer.Abort();
    return false;
  }
  return writer.Commit();
}

// The caller holds FileLock. Each failure returns before Valid is cleared, so the loaded
// multisample stays as it was and the caller decides what becomes of it.
bool CMultiSample::LoadLocked(const char* path) {
  SplitName where;
  if (!SplitSamplePath(path, &where)) return false;
  ParsedFile parsed;
  if (!ReadFile(where, &parsed)) return false;

  // The waves are read before anything changes; a layer whose wave cannot be
  // read stays empty.
  CWave* fresh[kSampleZones][kSampleLayers] = {};
  if (parsed.HasBody) {
    char waveFolder[kSampleTextSize];
    // Has to stay ahead of the wave reads: at this point there is nothing in fresh to free.
    if (!WaveFolderOf(waveFolder, where.Folder, where.Name)) return false;
    for (int z = 0; z < kSampleZones; ++z)
      for (int l = 0; l < kSampleLayers; ++l) {
        const char* layerName = parsed.Zones[z].Names[l];
        char wavePath[kSampleTextSize];
        if (layerName[0] != 0 && PathJoin(wavePath, sizeof(wavePath), waveFolder, layerName))
          fresh[z][l] = CWave::Read(wavePath);
      }
  }

  // StartVoice and ReadSample test Valid, so voices stay silent while the zones are half changed.
  Valid.store(false);
  CWave* old[kSampleZones * kSampleLayers];
  for (int z = 0; z < kSampleZones; ++z) {
    CSample& zone = *Zones[z];
    // Each zone hands its waves over to its own stretch of old; they are deleted only at the end,
    // after the wait.
    zone.Reset(old + z * kSampleLayers);
    // Without a body the zones stay reset, and the settings below keep the values of the previous
    // multisample.
    if (!parsed.HasBody) continue;
    const ParsedFile::Zone& from = parsed.Zones[z];
    std::memcpy(zone.LayerNames, from.Names, sizeof(zone.LayerNames));
    zone.RootKey = from.RootKey;
    zone.TopKey = from.TopKey;
    zone.Carried1 = from.Carried1;
    zone.Carried2 = from.Carried2;
    zone.LoopStart = from.LoopStart;
    zone.LoopEnd = from.LoopEnd;
    std::memcpy(zone.Carried3, from.Carried3, sizeof(zone.Carried3));
    for (int l = 0; l < kSampleLayers; ++l)
      if (fresh[z][l] != nullptr) zone.SetLayerWave(l, fresh[z][l]);
  }
  if (parsed.HasBody) {
    VelocityCrossfade = parsed.VelocityCrossfade;
    KeyCrossfade = parsed.KeyCrossfade;
    PlayMode = parsed.PlayMode;
    HighQuality = parsed.HighQuality;
  }
  // Path keeps the text as it was requested, while Folder and Name hold the resolved form that
  // Save and ImportWave build paths from.
  std::snprintf(Path, sizeof(Path), "%s", path);
  std::memcpy(Folder, where.Folder, sizeof(Folder));
  std::memcpy(Name, where.Name, sizeof(Name));
  Modified = false;
  // The serials rise after the new waves are in place. StartVoice reads them in the opposite
  // order, so a new serial cannot be paired with an old wave.
  BumpAllSerials();
  Valid.store(true);
  // The wait comes after Valid is set, so new voices can start on the new waves in the meantime.
  RetireWaves(old, kSampleZones * kSampleLayers);
  return true;
}

// The caller holds FileLock. Valid stays false, so voices do not start and the name reads as empty
// until a load or Create succeeds; crossfades and modes keep their values.
void CMultiSample::ClearLocked(const char* path) {
  Valid.store(false);
  CWave* old[kSampleZones * kSampleLayers];
  for (int z = 0; z < kSampleZones; ++z) Zones[z]->Reset(old + z * kSampleLayers);
  std::snprintf(Path, sizeof(Path), "%s", path != nullptr ? path : "");
  Folder[0] = 0;
  Name[0] = 0;
  Modified = false;
  BumpAllSerials();
  RetireWaves(old, kSampleZones * kSampleLayers);
}

// Loads on the calling thread. Unlike ServiceLoadRequest, it keeps the present multisample when
// the path cannot be loaded.
bool CMultiSample::Load(const char* path) {
  std::lock_guard<std::mutex> lock(FileLock);
  if (!LoadLocked(path)) return false;
  // LoadIfChanged with this path now finds it loaded.
  if (Requested.Post(path)) Served.store(Requested.Sequence());
  return true;
}

void CMultiSample::LoadIfChanged(const char* path) {
  if (path == nullptr) path = "";
  // Never waits on another poster: when one is writing at this moment, this
  // request is posted (or, should that poster still be busy, dropped).
  char current[kSampleTextSize];
  // Compares with the last request, not with what is loaded, so a path that failed is not tried
  // again at each call. The length matches the cut made by Post, so an overlong path still equals
  // its stored copy.
  if (Requested.TryRead(current) && std::strncmp(current, path, kSampleTextSize - 1) == 0) return;
  Requested.Post(path);
}

// If a post takes the count from 4 to 6, the request is pending until Served is 6 too. The odd 5
// during the post also counts as pending.
bool CMultiSample::IsLoadPending() const { return Requested.Sequence() != Served.load(std::memory_order_seq_cst); }

bool CMultiSample::ServiceLoadRequest() {
  // This test spares an idle call the lock; the one below it is needed because another thread may
  // have served the request while this one waited.
  if (!IsLoadPending()) return false;
  std::lock_guard<std::mutex> lock(FileLock);
  if (!IsLoadPending()) return false;
  char path[kSampleTextSize];
  const uint32_t sequence = Requested.Read(path);
  // A failed request empties the multisample, so the old waves do not play on under the new path.
  if (!LoadLocked(path)) ClearLocked(path);
  // Stores the sequence read along with the path, not the current one: a request posted during the
  // load stays pending and is served by the next call.
  Served.store(sequence);
  return true;
}

bool CMultiSample::Create(const char* path) {
  std::lock_guard<std::mutex> lock(FileLock);
  SplitName where;
  if (!SplitSamplePath(path, &where)) return false;
  char waveFolder[kSampleTextSize];
  if (!WaveFolderOf(waveFolder, where.Folder, where.Name)) return false;
  if (COSystem::MakeDirectory(waveFolder) != 0) return false;

  // The file of the new multisample is written before the loaded one is let
  // go: 16 empty zones with this multisample's settings.
  const bool written = WriteFile(where.Folder, where.Name, true);
  if (!written) {
    // Undoes the directory made above; rmdir removes only an empty one.
    rmdir(waveFolder);
    return false;
  }

  Valid.store(false);
  CWave* old[kSampleZones * kSampleLayers];
  for (int z = 0; z < kSampleZones; ++z) Zones[z]->Reset(old + z * kSampleLayers);
  std::snprintf(Path, sizeof(Path), "%s", path);
  std::memcpy(Folder, where.Folder, sizeof(Folder));
  std::memcpy(Name, where.Name, sizeof(Name));
  // Makes the next Save write the file even if nothing is edited until then.
  Modified = true;
  BumpAllSerials();
  Valid.store(true);
  // Marks the path as served; otherwise LoadIfChanged with this path would read the new file back
  // from disk.
  if (Requested.Post(path)) Served.store(Requested.Sequence());
  RetireWaves(old, kSampleZones * kSampleLayers);
  return true;
}

// An unmodified multisample reports success before Valid is tested, so saving a cleared one does
// nothing and returns true. After a failed write Modified stays set, and a later call tries again.
bool CMultiSample::Save() {
  std::lock_guard<std::mutex> lock(FileLock);
  if (!Modified) return true;
  if (!Valid.load()) return false;
  if (!WriteFile(Folder, Name, false)) return false;
  Modified = false;
  return true;
}

bool CMultiSample::ImportWave(const char* source, int zone, int layer) {
  std::lock_guard<std::mutex> lock(FileLock);
  if (zone < 0 || zone >= kSampleZones || layer < 0 || layer >= kSampleLayers || source == nullptr) return false;
  if (!Valid.load()) return false;
  char name[kLayerNameSize];
  COSystem::GetFileName(source, name, sizeof(name));
  if (name[0] == 0 || !IsSafeLayerName(name)) return false;  // also a name too long for its field
  char waveFolder[kSampleTextSize];
  char target[kSampleTextSize];
  if (!WaveFolderOf(waveFolder, Folder, Name) || !PathJoin(target, sizeof(target), waveFolder, name))
    return false;
  // A wave file another layer plays is not overwritten by a different file;
  // the same wave imported into another zone again needs no copy.
  const bool sameFile = std::strcmp(source, target) == 0 || SameFile(source, target) || SameContent(source, target);
  // The layer being imported into is left out of the test, so a changed wave can replace its own
  // file as long as no other layer uses that name.
  for (int z = 0; z < kSampleZones && !sameFile; ++z)
    for (int l = 0; l < kSampleLayers; ++l)
      if ((z != zone || l != layer) && std::strcmp(Zones[z]->LayerNames[l], name) == 0) return false;

  // The source is read before it is copied, so a file that is no readable wave leaves nothing
  // behind in the wave folder.
  CWave* wave = CWave::Read(source);
  if (wave == nullptr) return false;
  if (!sameFile && !COSystem::CopyFile(target, source)) {
    delete wave;
    return false;
  }
  CSample& z = *Zones[zone];
  std::memcpy(z.LayerNames[layer], name, sizeof(name));
  CWave* old = z.SetLayerWave(layer, wave);
  Modified = true;
  // Only this layer's serial rises: voices lose the replaced layer and play on with the others.
  LayerSerials[zone][layer].fetch_add(1, std::memory_order_seq_cst);
  RetireWaves(&old, 1);
  return true;
}

void CMultiSample::DeleteWave(int zone, int layer) {
  std::lock_guard<std::mutex> lock(FileLock);
  if (zone < 0 || zone >= kSampleZones || layer < 0 || layer >= kSampleLayers || !Valid.load()) return;
  Modified = true;
  CWave* old = Zones[zone]->DeleteLayer(layer);
  // Every voice of the multisample falls silent, as a load would do.
  BumpAllSerials();
  RetireWaves(&old, 1);
}

// The reverse of SplitSamplePath: with SamplePath "/samples/", Folder "/samples/drums/" and Name
// "kit" the result is "$SAMPLE$drums/kit". The reference stays valid when the sample folder moves.
void CMultiSample::MakeFileReference(char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = 0;
  std::lock_guard<std::mutex> lock(FileLock);
  if (!Valid.load()) return;
  const char* samples = gGlobalData.SamplePath;
  const size_t length = std::strlen(samples);
  int n;
  if (length > 0 && std::strncmp(Folder, samples, length) == 0)
    n = std::snprintf(out, size, "%s%s%s", kSampleFolderTag, Folder + length, Name);
  else
    n = std::snprintf(out, size, "%s%s", Folder, Name);
  // A cut reference could name another file, so an empty text is returned instead.
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = 0;
    return;
  }
  NormalizeSlashes(out);
}

// Takes FileLock because a load rewrites Name; the copy in out stays usable after the lock is
// released.
void CMultiSample::GetName(char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  std::lock_guard<std::mutex> lock(FileLock);
  std::snprintf(out, size, "%s", Valid.load() ? Name : "");
}

void CMultiSample::GetLayerFileName(int zone, int layer, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  std::lock_guard<std::mutex> lock(FileLock);
  bool ok = Valid.load() && zone >= 0 && zone < kSampleZones && layer >= 0 && layer < kSampleLayers;
  std::snprintf(out, size, "%s", ok ? Zones[zone]->LayerNames[layer] : "");
}

// --------------------------------------------------------------- settings --

namespace {
bool ZoneIndex(int z) { return z >= 0 && z < kSampleZones; }
}  // namespace

// When Edits() is false, these getters answer 0 and the setters below change nothing; a zone index
// out of range has the same effect.
int CMultiSample::GetRootKey(int z) const { return Edits() && ZoneIndex(z) ? Zones[z]->RootKey : 0; }
int CMultiSample::GetTopKey(int z) const { return Edits() && ZoneIndex(z) ? Zones[z]->TopKey : 0; }
float CMultiSample::GetLoopStart(int z) const { return Edits() && ZoneIndex(z) ? Zones[z]->LoopStart : 0.0f; }
float CMultiSample::GetLoopEnd(int z) const { return Edits() && ZoneIndex(z) ? Zones[z]->LoopEnd : 0.0f; }
int CMultiSample::GetPlayMode() const { return Edits() ? PlayMode : 0; }
float CMultiSample::GetKeyCrossfade() const { return Edits() ? KeyCrossfade : 0.0f; }
float CMultiSample::GetVelocityCrossfade() const { return Edits() ? VelocityCrossfade : 0.0f; }

void CMultiSample::SetRootKey(int z, int key) {
  if (!Edits() || !ZoneIndex(z)) return;
  Zones[z]->RootKey = ClampKey(key);
  Modified = true;
}

void CMultiSample::SetTopKey(int z, int key) {
  if (!Edits() || !ZoneIndex(z)) return;
  Zones[z]->TopKey = ClampKey(key);
  Modified = true;
}

// A value that would reach the loop end is ignored, not clamped, so the start stays below the end:
// with the end at 0.5, a start of 0.5 has no effect.
void CMultiSample::SetLoopStart(int z, float value) {
  if (!Edits() || !ZoneIndex(z) || !std::isfinite(value)) return;
  value = ClampUnit(value);
  if (!(value < Zones[z]->LoopEnd)) return;
  Zones[z]->LoopStart = value;
  Modified = true;
}

// Mirrors SetLoopStart, so the order of calls matters: to move a loop from 0.1-0.3 to 0.5-0.8, set
// the end first and then the start.
void CMultiSample::SetLoopEnd(int z, float value) {
  if (!Edits() || !ZoneIndex(z) || !std::isfinite(value)) return;
  value = ClampUnit(value);
  if (!(value > Zones[z]->LoopStart)) return;
  Zones[z]->LoopEnd = value;
  Modified = true;
}

void CMultiSample::SetPlayMode(int mode) {
  if (!Edits()) return;
  PlayMode = mode == kPlayModeLoop ? kPlayModeLoop : kPlayModeOneShot;
  Modified = true;
}

// Unlike the loop setters, a value that is not finite is stored as 0 here, through ClampUnit.
void CMultiSample::SetKeyCrossfade(float value) {
  if (!Edits()) return;
  KeyCrossfade = ClampUnit(value);
  Modified = true;
}

void CMultiSample::SetVelocityCrossfade(float value) {
  if (!Edits()) return;
  VelocityCrossfade = ClampUnit(value);
  Modified = true;
}

// --------------------------------------------------------------- playback --

float CMultiSample::StartVoice(int voice, float pitch, int velocity, bool legato) {
  if (voice < 0 || voice >= kSampleVoices || !std::isfinite(pitch)) return 0.0f;
  // Pitch 0 is A at 440 Hz, key 69, and 1.0 spans 16 octaves or 192 keys: 0.0625 gives key 81. The
  // fraction of a key is dropped.
  const int key = TruncToInt(pitch * 192.0f + 69.0f);
  if (!Valid.load() || IsLoadPending()) return 0.0f;
  // Only loop mode can carry a position over; a one-shot starts from its first frame.
  if (PlayMode != kPlayModeLoop) legato = false;

  // Picks the loaded zone with the lowest top key that still reaches the key: with tops of 48, 60
  // and 72, key 50 takes the zone ending at 60. On equal tops the first zone wins, and a key above
  // all tops stays silent.
  int chosen = -1;
  for (int z = 0; z < kSampleZones; ++z) {
    const CSample& zone = *Zones[z];
    const int top = zone.TopKey;
    if (!zone.Loaded.load(std::memory_order_relaxed) || key > top || top > kMaxKey) continue;
    if (chosen < 0 || top < Zones[chosen]->TopKey) chosen = z;
  }
  if (chosen < 0) return 0.0f;
  const CSample& zone = *Zones[chosen];

  // Serial first, then the wave: a wave read after a newer serial is the new
  // one, and a state made with an older serial is dropped at its next read.
  uint32_t serial[kSampleLayers];
  const CWave* wave[kSampleLayers];
  for (int l = 0; l < kSampleLayers; ++l) {
    serial[l] = LayerSerials[chosen][l].load(std::memory_order_seq_cst);
    wave[l] = zone.GetWave(l);
  }
  if (wave[0] == nullptr && wave[1] == nullptr) return 0.0f;
  // The first wave present sets the reference rate. A layer with another rate makes up for it in
  // Advance: 22050 against 44100 advances by 0.5.
  const float rate = wave[0] != nullptr ? wave[0]->Rate : wave[1]->Rate;
  // A lone layer plays at full weight. With both, velocity 0 gives only the first layer, 127
  // practically only the second, and 64 about 0.496 to 0.504.
  const float weight0 =
      wave[0] == nullptr ? 0.0f : (wave[1] != nullptr ? 1.0f - Clamp(velocity, 0, 127) * kVelocityScale : 1.0f);
  const double root = 440.0 * std::exp2((Clamp(zone.RootKey, 0, kMaxKey) - 69) * 0.0833333358);
  // Wave frames per output frame: pitch 0 over root key 57 (220 Hz), with a wave rate of 44100 and
  // an output rate of 48000, gives 2 x 0.91875 = 1.8375.
  const double ratio = 440.0 * std::exp2(16.0 * pitch) / root * rate / static_cast<double>(OutputRate);
  if (!std::isfinite(ratio) || !(ratio > 0.0) || ratio > 1e9) return 0.0f;

  const float loopStart = ClampUnit(zone.LoopStart);
  const float loopEnd = ClampUnit(zone.LoopEnd);
  const float crossfade = ClampUnit(KeyCrossfade);
  const bool loopMode = PlayMode == kPlayModeLoop;
  const bool sameVoice = legato && VoiceZone[voice] >= 0;
  for (int l = 0; l < kSampleLayers; ++l) {
    VoicePlayState& s = Voices[voice][l];
    const CWave* w = wave[l];
    const double previous = s.Position;
    s = VoicePlayState{};
    s.Serial = serial[l];
    if (w == nullptr) continue;
    s.Frames = w->Frames;
    s.Step = w->Channels;
    s.Total = w->Frames * w->Channels;
    s.Data = w->First();
    // The new zone's wave may be shorter than the old one, so the carried position is folded into
    // it: 50000 in a wave of 44100 frames becomes 5900.
    s.Position = sameVoice && previous >= 0.0 && std::isfinite(previous) ? std::fmod(previous, s.Frames) : 0.0;
    s.Weight = l == 0 ? weight0 : 1.0f - weight0;
    s.LoopStart = TruncToInt(s.Frames * static_cast<double>(loopStart));
    s.LoopEnd = TruncToInt(s.Frames * static_cast<double>(loopEnd));
    const int length = s.LoopEnd - s.LoopStart;
    // The fade takes at most half the loop, so the frames it blends in end no later than
    // FadeStart. A loop from 250 to 750 with crossfade 0.5 has a fade of 125 frames, a FadeStart
    // of 625 and a jump of 375.
    const double fade = length * static_cast<double>(crossfade) * 0.5;
    if (fade >= 1.0) {
      s.FadeStart = TruncToInt(s.LoopEnd - fade);
      s.FadeInverse = static_cast<float>(1.0 / fade);
    } else {
      s.FadeStart = s.LoopEnd;
      s.FadeInverse = 0.0f;
    }
    // WrapLoop needs a jump of at least one frame; a loop too short for that plays as a one-shot.
    s.Looping = loopMode && length >= 1 && s.FadeStart - s.LoopStart >= 1;
    s.Advance = w->Rate / static_cast<double>(rate);
    // Times a phase increment, where 2^25 is one cycle, this gives the layer's step in wave frames
    // per output frame.
    s.RateFactor = static_cast<float>(w->Rate / (root * kPhaseUnit));
  }
  VoiceZone[voice] = chosen;
  RateFactor[voice] = static_cast<float>(rate / (root * kPhaseUnit));
  return static_cast<float>(ratio);
}

// The voice and layer indices are not checked here; the caller must have done so.
bool CMultiSample::IsCurrent(int voice, int layer) const {
  const int z = VoiceZone[voice];
  return z >= 0 && Voices[voice][layer].Data != nullptr && IsSerialCurrent(z, layer, Voices[voice][layer].Serial);
}

float CMultiSample::ReadSample(int voice, int direction) {
  if (voice < 0 || voice >= kSampleVoices || !Valid.load(std::memory_order_relaxed)) return 0.0f;
  float result = 0.0f;
  for (int l = 0; l < kSampleLayers; ++l) {
    VoicePlayState& s = Voices[voice][l];
    if (s.Data == nullptr) continue;
    if (!IsCurrent(voice, l)) {
      s.Data = nullptr;  // the wave has left the layer: this voice is done with it
      continue;
    }
    // A layer that has run off either end keeps its position and adds nothing more. The negated
    // form also stops a NaN position.
    if (!(s.Position >= 0.0 && s.Position < s.Frames)) continue;
    const int j = static_cast<int>(s.Position);
    const float t = static_cast<float>(s.Position - j);
    const float* d = s.Data;
    float v = d[j * s.Step];
    if (t != 0.0f) {
      // At the last loop frame the neighbour comes from where the jump will land: with the loop
      // 250, 625, 750, frame 749 interpolates towards 375 instead of 750.
      const int next = s.Looping && j + 1 >= s.LoopEnd ? j + 1 - (s.FadeStart - s.LoopStart) : j + 1;
      v += t * (d[next * s.Step] - v);
    }
    if (s.Looping && s.FadeStart < j && j < s.LoopEnd) {
      // In the same loop, position 700 has u = 75 / 125 = 0.6 and blends in frame 325. Near the
      // loop end u approaches 1, so the sound already follows the loop's opening when WrapLoop
      // jumps to 375.
      const float u = static_cast<float>((s.Position - s.FadeStart) * s.FadeInverse);
      const int k = j + s.LoopStart - s.FadeStart;
      float partner = d[k * s.Step];
      if (t != 0.0f) partner += t * (d[(k + 1) * s.Step] - partner);
      v = u * partner + (1.0f - u) * v;
    }
    result += v * s.Weight;
    // Backwards, only the loop end is wrapped: the position can pass below the loop start and down
    // to the start of the wave, after which the layer is silent.
    double next = direction <= 0 ? s.Position - s.Advance : s.Position + s.Advance;
    if (s.Looping) next = WrapLoop(next, s);
    s.Position = next;
  }
  return result;
}

// Moves the positions as count calls of ReadSample would, up to rounding, without touching wave
// data, so the serials need no test. WrapLoop covers a move across several loop lengths at once.
void CMultiSample::Skip(int voice, int direction, int count) {
  if (voice < 0 || voice >= kSampleVoices || !Valid.load(std::memory_order_relaxed) || count <= 0) return;
  for (int l = 0; l < kSampleLayers; ++l) {
    VoicePlayState& s = Voices[voice][l];
    if (s.Data == nullptr || !(s.Position >= 0.0 && s.Position < s.Frames)) continue;
    const double move = count * s.Advance;
    double next = direction <= 0 ? s.Position - move : s.Position + move;
    if (s.Looping) next = WrapLoop(next, s);
    s.Position = next;
  }
}

// Takes effect only while both layers play, so a lone layer keeps its full weight. The two weights
// add up to 1.
void CMultiSample::SetLayerMix(int voice, float mix) {
  if (voice < 0 || voice >= kSampleVoices) return;
  VoicePlayState* s = Voices[voice];
  if (s[0].Data == nullptr || s[1].Data == nullptr || !std::isfinite(mix)) return;
  s[0].Weight = 1.0f - mix;
  s[1].Weight = mix;
}

float CMultiSample::GetRateFactor(int voice) const {
  return voice >= 0 && voice < kSampleVoices ? RateFactor[voice] : 0.0f;
}
