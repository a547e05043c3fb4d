#pragma once
// Runs the build's `ostravin` in a process of its own and collects what it printed.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace OstravinTest {

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and standard error
};

inline ToolRun Ostravin(const std::string& inArguments) {
  ToolRun run;
  std::string command = std::string(OSTRAVIN_BINARY_DIR) + "/bin/ostravin " + inArguments + " 2>&1";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

}  // namespace OstravinTest
