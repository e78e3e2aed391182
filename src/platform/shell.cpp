#include "platform/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// How long End gives a program to go after SIGTERM before SIGKILL.
constexpr int kEndGraceMilliseconds = 500;

bool IsExecutableFile(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, X_OK) == 0;
}

void SleepMilliseconds(int milliseconds) {
  const timespec pause{0, milliseconds * 1000L * 1000L};
  nanosleep(&pause, nullptr);
}

int StatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Runs in a child after fork (only async-signal-safe calls): a process group
// of its own (so that ending it ends whatever it started, and a terminal's
// Ctrl+C reaches only the host), standard input from nullFd, standard output
// to outFd unless it is -1, no other descriptor beyond the standard three.
[[noreturn]] void ExecProgram(const char* program, char* const* argv, int nullFd, int outFd) {
  setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGCHLD, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  dup2(nullFd, 0);
  if (outFd >= 0) dup2(outFd, 1);
  if (close_range(3, ~0u, 0) != 0) {
    for (int fd = 3; fd < 4096; ++fd) close(fd);
  }
  execve(program, argv, environ);
  _exit(127);
}

// Programs of ShellStart: each with what runs when it ends.
struct ShellProgram {
  CChildProcess Process;
  std::function<void(int)> OnExit;
};

class CShellPrograms {
 public:
  ~CShellPrograms() { EndAll(); }
  std::vector<std::unique_ptr<ShellProgram>> Running;

  void EndAll() {
    for (auto& p : Running) p->Process.End();
    Running.clear();
  }
};

CShellPrograms& Programs() {
  static CShellPrograms programs;
  return programs;
}

}  // namespace

bool ShellFindProgram(const char* name, char* out, size_t outSize) {
  if (name == nullptr || name[0] == 0 || out == nullptr || outSize == 0) return false;
  out[0] = 0;
  if (strchr(name, '/') != nullptr) {
    if (strlen(name) >= outSize || !IsExecutableFile(name)) return false;
    memcpy(out, name, strlen(name) + 1);
    return true;
  }
  const char* path = getenv("PATH");
  if (path == nullptr) path = "/usr/local/bin:/usr/bin:/bin";
  const char* folder = path;
  for (;;) {
    const char* end = strchr(folder, ':');
    const size_t folderLength = end != nullptr ? static_cast<size_t>(end - folder) : strlen(folder);
    char candidate[PATH_MAX];
    const int length = folderLength == 0 ? snprintf(candidate, sizeof(candidate), "./%s", name)
                                         : snprintf(candidate, sizeof(candidate), "%.*s/%s",
                                                    static_cast<int>(folderLength), folder, name);
    if (length > 0 && static_cast<size_t>(length) < sizeof(candidate) && IsExecutableFile(candidate)) {
      if (static_cast<size_t>(length) >= outSize) return false;
      memcpy(out, candidate, static_cast<size_t>(length) + 1);
      return true;
    }
    if (end == nullptr) return false;
    folder = end + 1;
  }
}

// ---- CChildProcess ----

bool CChildProcess::Start(const char* const* argv, bool collectOutput) {
  if (Pid > 0 || argv == nullptr || argv[0] == nullptr) return false;
  char program[PATH_MAX];
  if (!ShellFindProgram(argv[0], program, sizeof(program))) return false;
  const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nullFd < 0) return false;
  int pipeFds[2] = {-1, -1};
  if (collectOutput && pipe2(pipeFds, O_CLOEXEC) != 0) {
    close(nullFd);
    return false;
  }
  const pid_t child = fork();
  if (child == 0) ExecProgram(program, const_cast<char* const*>(argv), nullFd, pipeFds[1]);
  if (child > 0) setpgid(child, child);  // either side may come first
  close(nullFd);
  if (pipeFds[1] >= 0) close(pipeFds[1]);
  if (child < 0) {
    if (pipeFds[0] >= 0) close(pipeFds[0]);
    return false;
  }
  Pid = child;
  ExitStatus = 0;
  Output.clear();
  Fits = true;
  OutputFd = pipeFds[0];
  if (OutputFd >= 0) fcntl(OutputFd, F_SETFL, fcntl(OutputFd, F_GETFL) | O_NONBLOCK);
  return true;
}

void CChildProcess::ReadOutput() {
  if (OutputFd < 0) return;
  char block[4096];
  for (;;) {
    const ssize_t got = read(OutputFd, block, sizeof(block));
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) {
      const size_t room = kMaxOutput - Output.size();
      if (static_cast<size_t>(got) > room) Fits = false;
      Output.append(block, std::min(static_cast<size_t>(got), room));
      continue;
    }
    // got == 0: the program closed its end. got < 0 with EAGAIN: nothing more yet.
    if (got == 0) {
      close(OutputFd);
      OutputFd = -1;
    }
    return;
  }
}

void CChildProcess::Finish(int status) {
  Pid = 0;
  ExitStatus = status;
  // What the program wrote before it ended is in the pipe; what a program it
  // left behind writes later is not waited for.
  ReadOutput();
  if (OutputFd >= 0) {
    close(OutputFd);
    OutputFd = -1;
  }
}

bool CChildProcess::Poll() {
  if (Pid <= 0) return false;
  ReadOutput();
  int status = 0;
  const pid_t done = waitpid(Pid, &status, WNOHANG);
  if (done == Pid) {
    Finish(StatusOf(status));
  } else if (done < 0 && errno == ECHILD) {
    Finish(-1);
  }
  return Pid > 0;
}

void CChildProcess::End() {
  if (!Poll()) return;
  // Its whole process group, signalled only while the program is known to be
  // this process's unreaped child (so the group still exists and its number
  // is nobody else's).
  kill(-Pid, SIGTERM);
  for (int waited = 0; waited < kEndGraceMilliseconds && Poll(); waited += 5) SleepMilliseconds(5);
  if (Pid <= 0) return;
  kill(-Pid, SIGKILL);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(Pid, &status, 0);
    if (done == Pid) {
      Finish(StatusOf(status));
      return;
    }
    if (done < 0 && errno != EINTR) {
      Finish(-1);
      return;
    }
  }
}

// ---- Programs left to run ----

bool ShellStart(const char* const* argv, std::function<void(int exitStatus)> onExit) {
  auto program = std::make_unique<ShellProgram>();
  if (!program->Process.Start(argv, false)) return false;
  program->OnExit = std::move(onExit);
  Programs().Running.push_back(std::move(program));
  return true;
}

void ServeShellPrograms() {
  auto& running = Programs().Running;
  // Ended programs leave the list before their onExit runs, which may start
  // another program.
  std::vector<std::unique_ptr<ShellProgram>> ended;
  for (size_t i = 0; i < running.size();) {
    if (running[i]->Process.Poll()) {
      ++i;
      continue;
    }
    ended.push_back(std::move(running[i]));
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (auto& p : ended)
    if (p->OnExit) p->OnExit(p->Process.GetExitStatus());
}

void EndShellPrograms() { Programs().EndAll(); }

int CountShellPrograms() { return static_cast<int>(Programs().Running.size()); }

bool ShellOpen(const char* target, std::function<void()> onFailure) {
  if (target == nullptr || target[0] == 0) return false;
  // xdg-open normally hands the target to a running desktop and ends at
  // once; without a desktop it may run the viewer itself for as long as the
  // document is open. Its end is collected later either way.
  const char* const argv[] = {"xdg-open", target, nullptr};
  return ShellStart(argv, [onFailure = std::move(onFailure)](int status) {
    // xdg-open's own failures are exit statuses 1-4; a viewer it ran that a
    // signal ended, or an end the system collected, is no failure to open.
    if (status > 0 && status < 128 && onFailure) onFailure();
  });
}
