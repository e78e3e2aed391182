/*
 * Turns float blocks into a wave file in two stages: Capture converts frames into a ring, and
 * WritePending later moves them to disk through CWaveFile::Write. Capture advances the write
 * position and WritePending the flush position, so the two sides meet without a lock. StartFile
 * has to open a file before Record lets Capture accept frames. Stop clears the recording flag,
 * waits for a running Capture, drains the ring and closes the file, which puts the final sizes
 * into the header.
 */
#include "platform/wave_io.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/dlg_file.h"
#include "platform/global_data.h"

// WritePending hands the ring's int16_t memory to fwrite as it lies; the header does not depend on
// this, as Put16 and Put32 order their bytes themselves.
static_assert(std::endian::native == std::endian::little, "samples are written as little-endian words");

namespace {

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A sample scaled to 16 bits, limited to +-32767; NaN gives 0.
int16_t ToSample(float s) {
  const double scaled = static_cast<double>(s) * 32767.0;
  if (!(scaled == scaled)) return 0;
  if (scaled >= 32767.0) return 32767;
  if (scaled <= -32767.0) return -32767;
  // The cast drops the fraction: 0.5 scales to 16383.5 and gives 16383.
  return static_cast<int16_t>(scaled);
}

void CopyText(char* out, size_t size, const char* text) {
  if (out == nullptr || size == 0) return;
  std::snprintf(out, size, "%s", text);
}

}  // namespace

// ---- CWaveFile ----

CWaveFile::~CWaveFile() {
  if (File) Close();
}

bool CWaveFile::Open(const char* path, uint32_t sampleRate, uint16_t bits, uint16_t channels) {
  if (path == nullptr || sampleRate == 0 || channels == 0 || bits < 8 || bits > 32 || bits % 8 != 0) return false;
  if (std::strlen(path) >= sizeof(Path)) return false;
  // Arguments are checked before this point, so a refused call leaves a file that is already open
  // untouched.
  if (File) Close();
  File = std::fopen(path, "w+b");
  if (File == nullptr) return false;
  std::memcpy(Path, path, std::strlen(path) + 1);
  SampleRate = sampleRate;
  BitsPerSample = bits;
  Channels = channels;
  DataSize = 0;
  if (!WriteHeader()) {
    std::fclose(File);
    File = nullptr;
    return false;
  }
  return true;
}

bool CWaveFile::Write(const void* data, size_t bytes) {
  if (File == nullptr) return false;
  // Compared as a remainder, since DataSize + bytes could overflow; DataSize never exceeds
  // kMaxDataBytes, so the subtraction cannot wrap.
  if (bytes > kMaxDataBytes - DataSize) return false;
  if (bytes == 0) return true;
  if (std::fwrite(data, 1, bytes, File) != bytes) return false;
  DataSize += static_cast<uint32_t>(bytes);
  return true;
}

bool CWaveFile::WriteHeader() {
  if (File == nullptr) return false;
  // 16-bit stereo gives 2 * 16 / 8 = 4 bytes a frame, and at 44100 Hz a byte rate of 176400.
  BlockAlign = static_cast<uint16_t>(Channels * BitsPerSample / 8);
  ByteRate = SampleRate * BlockAlign;
  // The RIFF size leaves out its own 8 bytes of tag and size: 44 header bytes - 8 = 36, plus the
  // data.
  RiffSize = DataSize + 36;
  uint8_t h[kHeaderBytes];
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, RiffSize);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  Put32(h + 16, FormatSize);
  Put16(h + 20, FormatTag);
  Put16(h + 22, Channels);
  Put32(h + 24, SampleRate);
  Put32(h + 28, ByteRate);
  Put16(h + 32, BlockAlign);
  Put16(h + 34, BitsPerSample);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, DataSize);
  if (std::fseek(File, 0, SEEK_SET) != 0) return false;
  const bool ok = std::fwrite(h, 1, sizeof(h), File) == sizeof(h);
  // Later samples go after those already written.
  return std::fseek(File, 0, SEEK_END) == 0 && ok;
}

bool CWaveFile::Close() {
  if (File == nullptr) return false;
  bool ok = WriteHeader();
  // fclose stands first in the expression so that the file is closed even when the header could
  // not be written.
  ok = std::fclose(File) == 0 && ok;
  File = nullptr;
  return ok;
}

// ---- CWaveIO ----

CWaveIO::CWaveIO() {
  CopyText(Title, sizeof(Title), "record.wav");
  if (!PathJoin(RecordPath, sizeof(RecordPath), gGlobalData.InstallPath, "record.wav")) RecordPath[0] = 0;
}

// Stop has to run here: the base destructor would close the file without the samples still in the
// ring.
CWaveIO::~CWaveIO() {
  if (FileOpen) Stop();
}

bool CWaveIO::ChooseFileAndStart(std::function<void()> started) {
  // The callback keeps this object's address, so the object must still exist when the dialog
  // answers. `started` runs even when StartFile failed.
  return gFileDialog.ChooseRecordFile([this, started = std::move(started)](const char* path) {
    if (FileOpen) Stop();
    const bool ok = StartFile(path, gGlobalData.SampleRate);
    if (started) started();
    return ok;
  });
}

bool CWaveIO::StartFile(const char* path, uint32_t sampleRate) {
  if (path == nullptr || path[0] == 0 || std::strlen(path) >= sizeof(RecordPath)) return false;
  if (FileOpen) Stop();
  // Record passes RecordPath itself, and memcpy must not copy a buffer onto itself.
  if (path != RecordPath) std::memcpy(RecordPath, path, std::strlen(path) + 1);
  const char* slash = std::strrchr(RecordPath, '/');
  CopyText(Title, sizeof(Title), slash ? slash + 1 : RecordPath);
  LastFault = kNoFault;
  if (!Open(RecordPath, sampleRate, 16, 2)) return false;
  // Capture is stopped whenever no file is open, so relaxed stores are enough; the release store
  // in Record makes the reset positions visible to the audio side.
  FramesRecorded.store(0, std::memory_order_relaxed);
  DroppedFrames.store(0, std::memory_order_relaxed);
  WritePosition.store(0, std::memory_order_relaxed);
  FlushPosition.store(0, std::memory_order_relaxed);
  FileOpen = true;
  Paused = false;
  return true;
}

void CWaveIO::Record() {
  if (!FileOpen && !StartFile(RecordPath, gGlobalData.SampleRate)) return;
  Paused = false;
  Recording.store(true, std::memory_order_release);
}

void CWaveIO::TogglePause() {
  if (!FileOpen) return;
  if (Paused) {
    Paused = false;
    Recording.store(true, std::memory_order_release);
  } else {
    Paused = true;
    StopCapture();
  }
}

// The audio side sees the flag cleared before its next block; a capture
// already running is waited for, so nothing arrives after the ring is
// drained.
void CWaveIO::StopCapture() {
  // Each side stores its own flag and then loads the other's. With a weaker order both could read
  // old values, and a block could still enter the ring after this wait.
  Recording.store(false, std::memory_order_seq_cst);
  while (Capturing.load(std::memory_order_seq_cst)) std::this_thread::yield();
}

bool CWaveIO::Stop() { return Finish(kNoFault); }

bool CWaveIO::Finish(Fault fault) {
  StopCapture();
  // WritePending may fail and call Finish with a fault, which closes the file; this outer call
  // then returns false. A call with a fault skips the draining, so the recursion ends there.
  if (fault == kNoFault) WritePending();
  if (fault != kNoFault) LastFault = fault;
  if (!FileOpen) return false;
  FileOpen = false;
  Paused = false;
  Close();
  return true;
}

void CWaveIO::Capture(const float* frames, int count) {
  if (frames == nullptr || count <= 0) return;
  Capturing.store(true, std::memory_order_seq_cst);
  if (!Recording.load(std::memory_order_seq_cst)) {
    Capturing.store(false, std::memory_order_release);
    return;
  }
  const uint32_t write = WritePosition.load(std::memory_order_relaxed);
  const uint32_t flush = FlushPosition.load(std::memory_order_acquire);
  // Unsigned subtraction stays right when the counts wrap, and kRingSamples divides 2^32, so the
  // ring index runs on without a jump. With 65000 samples pending, 536 are free: 268 frames of a
  // 512-frame block fit and 244 are dropped.
  const uint32_t freeSamples = kRingSamples - (write - flush);
  const int fit = static_cast<int>(std::min<uint32_t>(freeSamples / 2, static_cast<uint32_t>(count)));
  uint32_t w = write;
  for (int i = 0; i < fit; ++i) {
    Ring[w % kRingSamples] = ToSample(frames[2 * i]);
    Ring[(w + 1) % kRingSamples] = ToSample(frames[2 * i + 1]);
    w += 2;
  }
  // Published after the samples are in place; the acquire load in WritePending then sees them
  // complete.
  WritePosition.store(w, std::memory_order_release);
  FramesRecorded.fetch_add(fit, std::memory_order_relaxed);
  if (fit < count) DroppedFrames.fetch_add(count - fit, std::memory_order_relaxed);
  Capturing.store(false, std::memory_order_release);
}

bool CWaveIO::WritePending() {
  if (!FileOpen) return true;
  const uint32_t write = WritePosition.load(std::memory_order_acquire);
  uint32_t flush = FlushPosition.load(std::memory_order_relaxed);
  while (flush != write) {
    const uint32_t index = flush % kRingSamples;
    // A piece ends at the ring's end: 1000 samples pending from index 65000 go out as 536 and then
    // 464.
    const uint32_t piece = std::min<uint32_t>(write - flush, kRingSamples - index);
    if (!Write(Ring + index, piece * sizeof(int16_t))) {
      // A full file is closed with the samples it holds; a failed write
      // leaves the file as far as it was written.
      const bool full = piece * sizeof(int16_t) > kMaxDataBytes - GetDataSize();
      // Gives up what is still pending, so the ring counts as empty after a fault.
      FlushPosition.store(write, std::memory_order_release);
      Finish(full ? kFileFull : kWriteError);
      return false;
    }
    flush += piece;
    // Only now may Capture reuse these slots, as fwrite has taken their contents.
    FlushPosition.store(flush, std::memory_order_release);
  }
  return true;
}

void CWaveIO::Flush() {
  // While paused, captured samples stay in the ring until recording resumes or Stop drains them.
  if (!IsRecording()) return;
  WritePending();
}

void CWaveIO::FormatTime(int64_t frames, uint32_t sampleRate, char* text, size_t size) {
  // 66150 frames at 44100 Hz give 1500 ms, shown as 00:00:01.500.
  const int64_t ms = sampleRate > 0 && frames > 0 ? frames * 1000 / sampleRate : 0;
  std::snprintf(text, size, "%02" PRId64 ":%02d:%02d.%03d", ms / 3600000, static_cast<int>(ms / 60000 % 60),
                static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
}

void CWaveIO::GetStatusText(char* text, size_t size) const {
  if (text == nullptr || size == 0) return;
  if (IsRecording() || (FileOpen && Paused)) {
    FormatTime(GetFramesRecorded(), SampleRate, text, size);
  } else if (LastFault == kFileFull) {
    CopyText(text, size, "file full");
  } else if (LastFault == kWriteError) {
    CopyText(text, size, "write error");
  } else {
    CopyText(text, size, "not recording");
  }
}

void CWaveIO::GetFileTitle(char* text, size_t size) const {
  if (text == nullptr || size == 0) return;
  const size_t length = std::min({std::strlen(Title), size - 1, kShownTitleSize - 1});
  std::memcpy(text, Title, length);
  text[length] = 0;
}
