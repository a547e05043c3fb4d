#pragma once
// Runs a shell command in a process of its own and collects its standard output.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace OstravinTest {

struct CommandRun {
  int status = -1;  // the exit status; -1 when the command did not exit normally
  std::string output;
};

inline CommandRun RunCommand(const std::string& inCommand) {
  CommandRun run;
  if (FILE* pipe = popen(inCommand.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

}  // namespace OstravinTest
