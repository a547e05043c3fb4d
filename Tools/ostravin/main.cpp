// The command-line host: stands in for a host application and drives the library.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Analyze.h"
#include "Command.h"
#include "Conform.h"
#include "Copy.h"
#include "Filters.h"
#include "Frame.h"
#include "Import.h"
#include "Importer/Ostravin.h"
#include "Info.h"
#include "Metadata.h"
#include "Plugins.h"
#include "Route.h"
#include "SelfTest.h"
#include "Trim.h"
#include "Waveform.h"

namespace {

using OstravinTool::Command;

// The commands, in the order the help lists them. A command lives in a file of its own
// (Route.cpp) that defines its Command (kRouteCommand); adding one is adding its line here.
// clang-format off
const Command* const kCommands[] = {
    &OstravinTool::kInfoCommand,
    &OstravinTool::kPluginsCommand,
    &OstravinTool::kRouteCommand,
    &OstravinTool::kImportCommand,
    &OstravinTool::kFiltersCommand,
    &OstravinTool::kMetadataCommand,
    &OstravinTool::kFrameCommand,
    &OstravinTool::kCopyCommand,
    &OstravinTool::kTrimCommand,
    &OstravinTool::kAnalyzeCommand,
    &OstravinTool::kConformCommand,
    &OstravinTool::kWaveformCommand,
    &OstravinTool::kSelfTestCommand,
};
// clang-format on

const char kEnvironment[] =
    "Environment:\n"
    "  OSTRAVIN_PLUGIN_PATH  plug-in folders, colon-separated; relative entries are ignored\n"
    "                        (default: the build's plug-in folder, then the install's\n"
    "                        lib/ostravin/plugins)\n"
    "  OSTRAVIN_REGISTRY     the registry database that caches the plug-ins' descriptions\n"
    "                        (default: $XDG_CONFIG_HOME/ostravin/registry.sqlite3)\n"
    "  OSTRAVIN_MEDIA_CACHE  the media cache folder: conformed audio and peak files\n"
    "                        (default: $XDG_CACHE_HOME/ostravin/media-cache)\n";

// Prints the general help to the given stream: stdout when it was asked for, stderr when the
// command is missing. The command list is built from kCommands, so a new entry there shows up
// without a change here.
void PrintUsage(FILE* inTo) {
  std::fprintf(inTo,
               "Usage: ostravin COMMAND [OPTIONS] [ARGUMENTS...]\n"
               "       ostravin COMMAND --help\n"
               "\n"
               "The command-line host of the Ostravin media-import library: it finds importer\n"
               "plug-ins, describes what they read and routes files to them.\n"
               "\n"
               "Commands:\n");
  for (const Command* command : kCommands) {
    // The left column is 21 characters wide. "selftest [--list] [SUITE[/CASE]...]" has 35, so its
    // summary moves to the next line, where an empty padded field keeps it in the summary column.
    std::string usage = std::string(command->mName) + " " + command->mSynopsis;
    // A long synopsis takes a line of its own, its summary under it.
    if (usage.size() > 21)
      std::fprintf(inTo, "  %s\n  %-21s %s\n", usage.c_str(), "", command->mSummary);
    else
      std::fprintf(inTo, "  %-21s %s\n", usage.c_str(), command->mSummary);
  }
  // The help and version words are handled in main and have no entry in kCommands, so their lines
  // are written out here. The arguments must stay in the order of the placeholders: two pairs,
  // then the environment text.
  std::fprintf(inTo,
               "  %-21s %s\n  %-21s %s\n"
               "\n"
               "Options of every command:\n"
               "  -h, --help            show the command's help\n"
               "  --                    end of the options: what follows is a file\n"
               "\n"
               "%s"
               "\n"
               "Exit status: 0 on success, 1 when a file or plug-in could not be handled, 2 for\n"
               "bad usage.\n",
               "help [COMMAND]", "show this text, or a command's help", "version",
               "show the version (also --version, -V)", kEnvironment);
}

// Joins the command's own synopsis and help with the parts that all commands share, so an mHelp
// text need not repeat them.
void PrintHelp(const Command& inCommand) {
  std::printf(
      "Usage: ostravin %s %s\n\n%s\n"
      "-h or --help shows this text; -- ends the options, so that what follows is a file.\n\n%s",
      inCommand.mName, inCommand.mSynopsis, inCommand.mHelp, kEnvironment);
}

// Looks for an exact, case-sensitive match and returns null when there is none. The result points
// at a command object with static lifetime, so nobody has to free it.
const Command* FindCommand(const std::string& inName) {
  for (const Command* command : kCommands)
    if (inName == command->mName) return command;
  return nullptr;
}

// True when --help or -h comes before any "--".
bool AsksForHelp(const std::vector<std::string>& inArguments) {
  for (const std::string& argument : inArguments) {
    // In "trim -- --help" the last word is a file name, so the search stops at the separator.
    if (argument == "--") return false;
    if (argument == "--help" || argument == "-h") return true;
  }
  return false;
}

// Hands back the usage status so that main can report and return in one step.
int UnknownCommand(const std::string& inName) {
  std::fprintf(stderr,
               "ostravin: unknown command '%s'\nTry 'ostravin --help' for the list of "
               "commands.\n",
               inName.c_str());
  return OstravinTool::kExitUsage;
}

// Every command runs between the host's start-up and its shut-down.
int RunStarted(const Command& inCommand, const std::vector<std::string>& inArguments) {
  // When the start-up throws, neither the command nor Shutdown is run.
  try {
    ML::Ostravin::Initialize();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ostravin: the host could not start: %s\n", e.what());
    return OstravinTool::kExitFailure;
  }
  // Stays at failure when the command throws, since the assignment below is then not reached.
  int status = OstravinTool::kExitFailure;
  // Catching the exception here, instead of letting it leave the function, lets Shutdown below run
  // after a failed command as well.
  try {
    status = inCommand.mRun(inArguments);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ostravin %s: %s\n", inCommand.mName, e.what());
  }
  ML::Ostravin::Shutdown();
  return status;
}

}  // namespace

// Answers version and help requests itself and starts the host just for a real command, so help is
// available even when the host could not start.
int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return OstravinTool::kExitUsage;
  }
  const std::string name = argv[1];
  // With a command and nothing after it, argc is 2 and both ends of the range coincide, giving an
  // empty list.
  const std::vector<std::string> arguments(argv + 2, argv + argc);
  if (name == "--version" || name == "-V" || name == "version") {
    std::printf("ostravin %s (library %s)\n", OSTRAVIN_VERSION, ML::Ostravin::GetVersionString());
    return OstravinTool::kExitSuccess;
  }
  if (name == "--help" || name == "-h" || name == "help") {
    // Only the word "help" takes a command name; "--help" and "-h" in first place print the
    // general text whatever follows.
    if (name == "help" && !arguments.empty()) {
      const Command* command = FindCommand(arguments.front());
      if (!command) return UnknownCommand(arguments.front());
      PrintHelp(*command);
    } else {
      PrintUsage(stdout);
    }
    return OstravinTool::kExitSuccess;
  }
  const Command* command = FindCommand(name);
  if (!command) return UnknownCommand(name);
  // Tested after the lookup, so that an unknown command is reported even with --help, and before
  // the run, because a command's own parser may not know the option: Trim would refuse --help as
  // unknown.
  if (AsksForHelp(arguments)) {
    PrintHelp(*command);
    return OstravinTool::kExitSuccess;
  }
  // The command's return value becomes the exit status of the process.
  return RunStarted(*command, arguments);
}
