// Starting outside programs for the shell services: the file dialogs and
// message boxes (zenity) and the desktop's handler for documents and web
// pages (xdg-open). Programs are started with an argument vector, never
// through a command interpreter, so no text is ever parsed as a command.
//
// Nothing here waits for a program on the user-interface thread: a dialog
// or a message box stays open while the editor goes on drawing and the host
// goes on playing. A program is a child of this process that the caller
// polls (CChildProcess), or one left to run on its own (ShellStart) whose
// end the editor's idle collects (ServeShellPrograms).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

// Finds an executable by name in the folders of $PATH (a name holding "/" is
// taken as it is). Returns false when there is none or it would not fit.
bool ShellFindProgram(const char* name, char* out, size_t outSize);

// One outside program run as a child process. Standard input is /dev/null;
// standard output is collected (Start with collectOutput) or inherited, as is
// standard error; no other descriptor of this process is inherited. The
// destructor ends a program that still runs.
class CChildProcess {
 public:
  // The most output kept; more makes GetOutput incomplete (OutputFits false).
  static constexpr size_t kMaxOutput = 64 * 1024;

  CChildProcess() = default;
  ~CChildProcess() { End(); }
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;

  // Starts argv[0] (searched in $PATH) with the argument vector argv (ending
  // in null). False when it could not be started or a program of this
  // object still runs.
  bool Start(const char* const* argv, bool collectOutput);
  // Collects what the program wrote so far and notices its end, never
  // waiting. True while it runs.
  bool Poll();
  // Ends a program that still runs (SIGTERM, then SIGKILL when it has not
  // gone after a short grace) and collects it, so that nothing of it stays.
  void End();
  bool IsRunning() const { return Pid > 0; }
  pid_t GetPid() const { return Pid; }
  // After the program ended: its exit status, 128 + the signal when a signal
  // ended it, -1 when the system collected it before this object could (a
  // host that ignores SIGCHLD).
  int GetExitStatus() const { return ExitStatus; }
  const std::string& GetOutput() const { return Output; }
  bool OutputFits() const { return Fits; }

 private:
  void ReadOutput();
  void Finish(int status);

  pid_t Pid = 0;
  int OutputFd = -1;
  int ExitStatus = 0;
  std::string Output;
  bool Fits = true;
};

// Starts a program that runs on its own while the caller goes on (a message
// box, a document handler). `onExit`, when given, runs from
// ServeShellPrograms with the program's exit status once it has ended.
// False when the program could not be started.
bool ShellStart(const char* const* argv, std::function<void(int exitStatus)> onExit = {});
// Collects the programs of ShellStart that have ended and runs their
// onExit, never waiting. Called from the editor's idle.
void ServeShellPrograms();
// Ends every program of ShellStart that still runs (a message box still
// open); their onExit does not run. Called when the last editor window
// closes, and when the module unloads.
void EndShellPrograms();
// Programs of ShellStart not yet collected.
int CountShellPrograms();

// Opens a file or address with the desktop's handler ("xdg-open target"),
// without waiting for it. False when the handler could not be started;
// `onFailure`, when given, runs from ServeShellPrograms when the handler
// ends with a status other than 0 (it did not take the target).
bool ShellOpen(const char* target, std::function<void()> onFailure = {});
