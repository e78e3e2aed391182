#include "platform/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace {
// What the helper process reports back through its pipe.
struct ShellReport {
  int Kind;
  int Status;
};

bool IsExecutableFile(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, X_OK) == 0;
}

long long MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Runs in a child after fork (only async-signal-safe calls): standard input
// from nullFd, standard output to outFd unless it is -1, no other descriptor
// beyond the standard three.
[[noreturn]] void ExecProgram(const char* program, char* const* argv, int nullFd, int outFd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  dup2(nullFd, 0);
  if (outFd >= 0) dup2(outFd, 1);
  if (close_range(3, ~0u, 0) != 0) {
    for (int fd = 3; fd < 4096; ++fd) close(fd);
  }
  execve(program, argv, environ);
  _exit(127);
}

// The program's path, /dev/null and a pipe (all close-on-exec) for a start.
bool PrepareStart(const char* const* argv, char* program, size_t programSize, int* nullFd, int pipeFds[2]) {
  if (argv == nullptr || argv[0] == nullptr) return false;
  if (!ShellFindProgram(argv[0], program, programSize)) return false;
  *nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (*nullFd < 0) return false;
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    close(*nullFd);
    return false;
  }
  return true;
}

// Runs in the helper process after fork: only async-signal-safe calls.
[[noreturn]] void RunHelper(const char* program, char* const* argv, int reportFd, int nullFd, int waitMilliseconds) {
  signal(SIGCHLD, SIG_DFL);
  ShellReport report{kShellNotStarted, 0};
  const pid_t child = fork();
  if (child == 0) ExecProgram(program, argv, nullFd, -1);
  if (child > 0) {
    const long long deadline = MonotonicMilliseconds() + waitMilliseconds;
    report.Kind = kShellStillRunning;
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(child, &status, waitMilliseconds < 0 ? 0 : WNOHANG);
      if (done == child) {
        report.Kind = kShellFinished;
        report.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (done < 0 && errno != EINTR) break;
      if (waitMilliseconds >= 0 && MonotonicMilliseconds() >= deadline) break;
      if (done == 0) {
        const timespec pause{0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
    }
  }
  ssize_t ignored = write(reportFd, &report, sizeof(report));
  (void)ignored;
  // A program still running is adopted by the system when this helper ends.
  _exit(0);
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

EShellResult ShellRun(const char* const* argv, int waitMilliseconds, int* exitStatus) {
  if (exitStatus != nullptr) *exitStatus = 0;
  char program[PATH_MAX];
  int nullFd = -1;
  int pipeFds[2];
  if (!PrepareStart(argv, program, sizeof(program), &nullFd, pipeFds)) return kShellNotStarted;

  const pid_t helper = fork();
  if (helper == 0) {
    close(pipeFds[0]);
    RunHelper(program, const_cast<char* const*>(argv), pipeFds[1], nullFd, waitMilliseconds);
  }
  close(pipeFds[1]);
  close(nullFd);
  if (helper < 0) {
    close(pipeFds[0]);
    return kShellNotStarted;
  }

  ShellReport report{kShellNotStarted, 0};
  size_t received = 0;
  while (received < sizeof(report)) {
    const ssize_t got = read(pipeFds[0], reinterpret_cast<char*>(&report) + received, sizeof(report) - received);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    received += static_cast<size_t>(got);
  }
  close(pipeFds[0]);
  while (waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (received < sizeof(report)) return kShellNotStarted;
  if (report.Kind == kShellFinished && exitStatus != nullptr) *exitStatus = report.Status;
  return static_cast<EShellResult>(report.Kind);
}

bool ShellCapture(const char* const* argv, char* out, size_t outSize, int* exitStatus) {
  if (exitStatus != nullptr) *exitStatus = 0;
  if (out == nullptr || outSize == 0) return false;
  out[0] = 0;
  char program[PATH_MAX];
  int nullFd = -1;
  int pipeFds[2];
  if (!PrepareStart(argv, program, sizeof(program), &nullFd, pipeFds)) return false;
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGCHLD, SIG_DFL);
    ExecProgram(program, const_cast<char* const*>(argv), nullFd, pipeFds[1]);
  }
  close(pipeFds[1]);
  close(nullFd);
  if (child < 0) {
    close(pipeFds[0]);
    return false;
  }
  // Everything is read to the end, so the program never blocks on a full
  // pipe; what does not fit makes the result a failure.
  size_t used = 0;
  bool fits = true;
  char discard[256];
  for (;;) {
    const bool full = used + 1 >= outSize;
    char* target = full ? discard : out + used;
    const size_t room = full ? sizeof(discard) : outSize - 1 - used;
    const ssize_t got = read(pipeFds[0], target, room);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (full) {
      fits = false;
    } else {
      used += static_cast<size_t>(got);
    }
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  out[fits ? used : 0] = 0;
  if (exitStatus != nullptr) *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return fits;
}

EShellOpenResult ShellOpenTarget(const char* target) {
  if (target == nullptr || target[0] == 0) return kShellOpenFailed;
  // xdg-open normally hands the target to a running desktop and returns at
  // once; a handler that keeps it busy longer is taken as success.
  const char* const argv[] = {"xdg-open", target, nullptr};
  int status = 0;
  const EShellResult result = ShellRun(argv, 3000, &status);
  if (result == kShellStillRunning || (result == kShellFinished && status == 0)) return kShellOpened;
  // xdg-open exits with 3 when no program for the target is installed.
  constexpr int kXdgOpenToolNotFound = 3;
  if (result == kShellNotStarted || (result == kShellFinished && status == kXdgOpenToolNotFound))
    return kShellNoHandler;
  return kShellOpenFailed;
}

bool ShellOpen(const char* target) { return ShellOpenTarget(target) == kShellOpened; }
