// The wave recorder: the audio side converts each rendered block into a ring
// of 16-bit samples, and the user-interface side (the editor's idle, or the
// instrument's owner) writes the ring to a 16-bit stereo RIFF/WAVE file, so no
// file access happens on the audio side.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "platform/path_join.h"

// The header values of a RIFF/WAVE file.
class CWaveBase {
 public:
  virtual ~CWaveBase() = default;

 protected:
  uint32_t RiffSize = 36;
  uint32_t FormatSize = 16;
  uint16_t FormatTag = 1;  // PCM
  uint16_t Channels = 2;
  uint32_t SampleRate = 44100;
  uint32_t ByteRate = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 16;
  uint32_t DataSize = 0;
};

// A wave file being written: the 44-byte header, then the samples; the header
// is written again with the final sizes when the file is closed.
class CWaveFile : public CWaveBase {
 public:
  static constexpr size_t kHeaderBytes = 44;
  // The most data bytes a RIFF size of 32 bits can describe.
  static constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - 36u;

  CWaveFile() = default;
  ~CWaveFile() override;
  CWaveFile(const CWaveFile&) = delete;
  CWaveFile& operator=(const CWaveFile&) = delete;

  // Creates (or replaces) the file and writes a header of data size 0. False
  // when the file cannot be created or written, or a value is out of range
  // (a sample rate of 0, no channels, bits not 8-32 in whole bytes).
  bool Open(const char* path, uint32_t sampleRate, uint16_t bits, uint16_t channels);
  // Appends bytes. False, with nothing counted, when no file is open, the
  // write fails or the file would grow beyond kMaxDataBytes.
  bool Write(const void* data, size_t bytes);
  // Writes the header with the current sizes at the start of the file.
  bool WriteHeader();
  // Rewrites the header, closes the file; false when none was open or the
  // final header or close failed.
  bool Close();
  bool IsOpen() const { return File != nullptr; }
  uint32_t GetDataSize() const { return DataSize; }

 protected:
  FILE* File = nullptr;
  char Path[kPathMax] = {};
};

class CWaveIO : public CWaveFile {
 public:
  static constexpr int kRingSamples = 65536;  // 32768 stereo frames
  static constexpr size_t kTitleSize = 64;
  static constexpr size_t kShownTitleSize = 33;  // GetFileTitle: 32 characters

  // The recording path starts as the data folder's "record.wav".
  CWaveIO();
  // Finishes an open recording.
  ~CWaveIO() override;

  // The save dialog; on a chosen path a recording still open is finished and
  // the chosen file started (ready: recording begins with Record), then
  // `started` runs. True when the file was started before the call returned
  // (a dialog that answers at once); a dialog that stays open starts it
  // when it answers (gFileDialog.ServeDialogs).
  bool ChooseFileAndStart(std::function<void()> started = {});
  // Keeps the path and its title and opens a 16-bit stereo file at the rate.
  bool StartFile(const char* path, uint32_t sampleRate);
  // Without an open file the kept path is started again (overwritten); then
  // recording runs.
  void Record();
  // With an open file: paused -> recording, recording or ready -> paused.
  void TogglePause();
  // Stops capturing, writes every captured sample, closes the file. False
  // when no file was open.
  bool Stop();

  // Audio side: `count` interleaved stereo frames. Samples are scaled by
  // 32767 and limited to full scale; frames that find the ring full are
  // dropped and counted, never written over unwritten ones.
  void Capture(const float* frames, int count);
  // User-interface side: writes what the audio side captured.
  void Flush();

  bool IsRecording() const { return Recording.load(std::memory_order_acquire); }
  bool IsPaused() const { return Paused; }
  bool IsFileOpen() const { return FileOpen; }
  // "HH:MM:SS.mmm" of the frames recorded while recording or paused (hours
  // not limited), "file full" after the file reached the largest size a wave
  // file can hold, "write error" after a failed write, else "not recording".
  void GetStatusText(char* text, size_t size) const;
  // The file title, at most 32 characters.
  void GetFileTitle(char* text, size_t size) const;
  const char* GetRecordPath() const { return RecordPath; }
  int64_t GetFramesRecorded() const { return FramesRecorded.load(std::memory_order_relaxed); }
  int64_t GetDroppedFrames() const { return DroppedFrames.load(std::memory_order_relaxed); }

  // The time text of a number of frames at a rate ("00:00:00.000" for a rate
  // of 0).
  static void FormatTime(int64_t frames, uint32_t sampleRate, char* text, size_t size);

 private:
  enum Fault { kNoFault, kFileFull, kWriteError };
  // Writes what lies between the flush and write positions; false after a
  // write failed (the recording is then stopped).
  bool WritePending();
  void StopCapture();
  bool Finish(Fault fault);

  std::atomic<int64_t> FramesRecorded{0};
  std::atomic<int64_t> DroppedFrames{0};
  std::atomic<bool> Recording{false};
  std::atomic<bool> Capturing{false};  // the audio side is inside Capture
  bool FileOpen = false;
  bool Paused = false;
  Fault LastFault = kNoFault;
  char RecordPath[kPathMax] = {};
  char Title[kTitleSize] = {};
  // Free-running sample counts; a ring index is the count mod kRingSamples.
  std::atomic<uint32_t> WritePosition{0};
  std::atomic<uint32_t> FlushPosition{0};
  int16_t Ring[kRingSamples] = {};
};
