// Test helper: runs a shell command and collects its status and its output
// (standard output and error, as the command line routes them).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct CommandRun {
  int Status = -1;  // the exit status; -1 when the command did not exit normally
  std::string Output;
};

inline CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) run.Output += buffer;
  const int status = pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
