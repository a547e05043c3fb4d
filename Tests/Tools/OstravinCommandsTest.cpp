// What every command of `ostravin` shares: help for each, the version, and the exit
// status of bad usage.

#include <gtest/gtest.h>

#include "ToolRun.h"

namespace {

using OstravinTest::Ostravin;
using OstravinTest::ToolRun;

// A name added here is asked for its own help and also looked for in the general help.
const char* const kCommands[] = {"info", "plugins", "route"};

TEST(OstravinCommands, EveryCommandHasHelpAndTheHelpNamesTheSettings) {
  for (const char* command : kCommands) {
    // For info these are "info --help", "info -h" and "help info".
    for (const std::string& ask : {std::string(command) + " --help", std::string(command) + " -h",
                                   "help " + std::string(command)}) {
      SCOPED_TRACE(ask);
      ToolRun run = Ostravin(ask);
      EXPECT_EQ(0, run.status);
      // Position 0 means the output starts with the usage line, so text printed ahead of it fails
      // the test.
      EXPECT_EQ(0u, run.output.find("Usage: ostravin " + std::string(command))) << run.output;
      EXPECT_EQ("", run.errors);
    }
  }
  for (const char* ask : {"--help", "-h", "help"}) {
    SCOPED_TRACE(ask);
    ToolRun run = Ostravin(ask);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(0u, run.output.find("Usage: ostravin COMMAND")) << run.output;
    // The line break, the indent and the trailing space match a whole name at the start of its
    // line, so a mention inside a sentence does not count.
    for (const char* command : kCommands)
      EXPECT_NE(std::string::npos, run.output.find("\n  " + std::string(command) + " "));
    for (const char* setting :
         {"OSTRAVIN_PLUGIN_PATH", "OSTRAVIN_REGISTRY", "OSTRAVIN_MEDIA_CACHE"})
      EXPECT_NE(std::string::npos, run.output.find("  " + std::string(setting) + "  "));
  }
}

TEST(OstravinCommands, TheVersionAndBadUsage) {
  for (const char* ask : {"version", "--version", "-V"}) {
    SCOPED_TRACE(ask);
    ToolRun run = Ostravin(ask);
    EXPECT_EQ(0, run.status);
    // The whole output is compared, so the program and the library must both report the version
    // the tests were built with.
    EXPECT_EQ("ostravin " OSTRAVIN_TEST_VERSION " (library " OSTRAVIN_TEST_VERSION ")\n",
              run.output);
  }
  // Each mError is only the beginning of the error output. The first row gives no command at all
  // and expects the usage text there.
  const struct {
    const char* mArguments;
    const char* mError;
  } bad[] = {
      {"", "Usage: ostravin COMMAND"},
      {"nonsense", "ostravin: unknown command 'nonsense'\n"},
      {"help nonsense", "ostravin: unknown command 'nonsense'\n"},
      {"plugins --bogus", "ostravin plugins: unknown option '--bogus'\n"},
      {"plugins extra", "ostravin plugins: unexpected argument 'extra'\n"},
      {"info -x", "ostravin info: unknown option '-x'\n"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.mArguments);
    ToolRun run = Ostravin(c.mArguments);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(0u, run.errors.find(c.mError)) << run.errors;
  }
}

}  // namespace
