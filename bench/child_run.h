// Runs another program as a benchmark's subject: its output goes to
// /dev/null; what comes back is its CPU time (user + system, all its threads,
// from the child's resource usage) and its wall time.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

struct RunCost {
  double Cpu = 0.0, Wall = 0.0;
  bool Ok = false;  // started and exited with status 0
};

inline double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
}

inline RunCost Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  RunCost cost;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return cost;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return cost;
  cost.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.Cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  cost.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return cost;
}
