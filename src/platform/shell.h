// Starting outside programs for the shell services: opening a document or a
// web page with the desktop's handler (xdg-open), and showing a message box
// with zenity. Programs are started with an argument vector, never through a
// command interpreter, so no text is ever parsed as a command.
#pragma once

#include <cstddef>

// Result of a program start.
enum EShellResult {
  kShellFinished = 0,  // the program ran and exited; exitStatus holds its status
  kShellStillRunning,  // the program is still running after the wait; it is left to run on its own
  kShellNotStarted     // the program could not be found or started
};

// Finds an executable by name in the folders of $PATH (a name holding "/" is
// taken as it is). Returns false when there is none or it would not fit.
bool ShellFindProgram(const char* name, char* out, size_t outSize);

// Starts argv[0] (searched in $PATH) with the argument vector argv (ending in
// null) and waits at most waitMilliseconds for it to exit. The program never
// becomes a zombie of this process: it runs under a short-lived helper
// process and is handed to the system when it outlives the wait. Standard
// input is /dev/null; no other descriptor of this process is inherited.
EShellResult ShellRun(const char* const* argv, int waitMilliseconds, int* exitStatus);

// Starts argv[0] (searched in $PATH) with the argument vector argv, waits
// until it exits and collects what it writes to standard output into out
// (terminated). Standard input is /dev/null, standard error is inherited, no
// other descriptor is. Returns false when the program could not be started or
// its output does not fit into outSize bytes with the terminator; otherwise
// true with its exit status (128 + signal when it was killed).
bool ShellCapture(const char* const* argv, char* out, size_t outSize, int* exitStatus);

// What became of an open request.
enum EShellOpenResult {
  kShellOpened = 0,   // the handler took the target
  kShellNoHandler,    // no handler is installed: no xdg-open, or it found no program for the target
  kShellOpenFailed    // the handler refused the target or failed
};

// Opens a file or address with the desktop's handler ("xdg-open target").
// Opened when the handler exited with status 0, or was still running
// (showing the target) when the wait ended; xdg-open's status 3 means it
// found no program for the target.
EShellOpenResult ShellOpenTarget(const char* target);
// ShellOpenTarget(target) == kShellOpened.
bool ShellOpen(const char* target);
