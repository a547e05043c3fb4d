#pragma once
// Runs the build's `ostravin` in a process of its own and collects what it printed.

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

#include "Support/CommandRun.h"
#include "Support/TestEnvironment.h"

namespace OstravinTest {

struct ToolRun {
  int status = -1;
  std::string output;  // standard output, then standard error
  std::string errors;  // standard error alone
};

// inArguments go through the shell as they stand.
inline ToolRun Ostravin(const std::string& inArguments) {
  static std::atomic<int> sRun{0};
  const auto errorFile = ScratchDir() / ("ostravin-stderr-" + std::to_string(sRun++) + ".txt");
  const CommandRun command = RunCommand(std::string(OSTRAVIN_BINARY_DIR) + "/bin/ostravin " +
                                        inArguments + " 2>'" + errorFile.string() + "'");
  ToolRun run{command.status, command.output, {}};
  std::ifstream errors(errorFile);
  std::stringstream text;
  text << errors.rdbuf();
  run.errors = text.str();
  run.output += run.errors;
  return run;
}

}  // namespace OstravinTest
