#pragma once
// Runs the build's `ostravin` in a process of its own and collects what it printed.

#include <string>

#include "Support/CommandRun.h"

namespace OstravinTest {

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and standard error
};

inline ToolRun Ostravin(const std::string& inArguments) {
  const CommandRun run =
      RunCommand(std::string(OSTRAVIN_BINARY_DIR) + "/bin/ostravin " + inArguments + " 2>&1");
  return {run.status, run.output};
}

}  // namespace OstravinTest
