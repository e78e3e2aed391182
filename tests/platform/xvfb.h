// An Xvfb server for the tests that need a real X display: started on the
// first free display number, stopped when the object goes.
#pragma once

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

inline const char* FindXvfb() {
  for (const char* path : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (access(path, X_OK) == 0) return path;
  return nullptr;
}

// One Xvfb for the suite, on the first display number whose lock is free.
class CXvfb {
 public:
  bool Start() {
    const char* xvfb = FindXvfb();
    if (xvfb == nullptr) return false;
    for (int attempt = 0; attempt < 40; ++attempt) {
      const int display = 100 + static_cast<int>((getpid() + attempt * 7) % 400);
      // Formatted into a buffer: GCC 12 warns falsely (-Wrestrict) of the
      // string concatenation once this is inlined into an optimised test.
      char lock[32];
      std::snprintf(lock, sizeof lock, "/tmp/.X%d-lock", display);
      struct stat st;
      if (stat(lock, &st) == 0) continue;
      char name[16];
      std::snprintf(name, sizeof name, ":%d", display);
      Name = name;
      Pid = fork();
      if (Pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(xvfb, "Xvfb", Name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
              static_cast<char*>(nullptr));
        _exit(127);
      }
      if (Pid < 0) return false;
      // Wait for the server to answer (or to give up on a display taken meanwhile).
      for (int i = 0; i < 100; ++i) {
        if (Display* d = XOpenDisplay(Name.c_str())) {
          XCloseDisplay(d);
          return true;
        }
        int status = 0;
        if (waitpid(Pid, &status, WNOHANG) == Pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      Stop();
    }
    return false;
  }
  void Stop() {
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      waitpid(Pid, nullptr, 0);
    }
    Pid = -1;
  }
  ~CXvfb() { Stop(); }
  std::string Name;
  pid_t Pid = -1;
};

