// The sections of a ".kvp" project after the master settings: the sequencer's
// patterns and the song list. The program store writes and reads the project
// file; the owner of these sections (the sequencer) implements this interface
// and writes and reads their bytes itself.
#pragma once

#include <cstddef>
#include <cstdio>

// Bytes of the sections in a project file: the sequencer section (2048 bytes
// of track settings, 16 x 16 of song-position words, 512 patterns of 772) and
// the song list (4 + 16 x 1024).
constexpr size_t kProjectSequencerSectionBytes = 2048 + 16 * 16 + 512 * 772;
constexpr size_t kProjectSongListSectionBytes = 4 + 16 * 1024;

class IProjectSections {
 public:
  virtual ~IProjectSections() = default;
  // Reads both sections (kProjectSequencerSectionBytes +
  // kProjectSongListSectionBytes) from `file`; checks everything before it
  // changes anything, false (and nothing changed) on a damaged section.
  virtual bool ReadProjectSection(FILE* file) = 0;
  // Writes both sections to `file`.
  virtual bool WriteProjectSection(FILE* file) const = 0;
};
