// Tests' stand-in for the editor's idle: serves the shell's programs until
// every program started has ended.
#pragma once

#include <chrono>
#include <thread>

#include "platform/shell.h"

// Serves the programs of ShellStart until all have ended (at most 20 s);
// true when they all did.
inline bool ServeUntilAllEnded() {
  using Clock = std::chrono::steady_clock;
  for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
    ServeShellPrograms();
    if (CountShellPrograms() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}
