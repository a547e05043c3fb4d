#pragma once
// What the commands of `ostravin` share: their entry in the command table, the parsing of
// their arguments, and the describing of the plug-ins with the warnings it calls for.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Importer/ImporterPluginReport.h"

namespace OstravinTool {

// Exit status: peers' convention.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // a file or a plug-in could not be handled
constexpr int kExitUsage = 2;

struct Command {
  const char* mName;
  const char* mSynopsis;  // what follows "ostravin NAME" in the usage line
  const char* mSummary;   // one line for the list of commands
  const char* mHelp;      // the rest of "ostravin NAME --help"
  // Runs between the host's start-up and its shut-down with the arguments after the name;
  // "--help" has been dealt with. Answers the exit status.
  int (*mRun)(const std::vector<std::string>& inArguments);
};

// Splits inArguments into options (those of inAllowed) and operands; "--" ends the options,
// and "-" alone is an operand. False for any other argument that starts with '-', after a
// message on stderr naming it: bad usage.
bool ParseArguments(const char* inCommand, const std::vector<std::string>& inArguments,
                    const std::set<std::string>& inAllowed, std::set<std::string>& outOptions,
                    std::vector<std::string>& outOperands);

// The folders and the registry, after warning on stderr once about relative plug-in
// folders and a registry that cannot be used.
ML::ImporterPluginReport GetSettings();
// The same after the plug-ins were described (all of them loaded with inRescan).
ML::ImporterPluginReport DescribePlugins(bool inRescan);

// "TEST": the four characters of the code in memory order, or empty when one is not
// printable.
std::string FileTypeChars(int32_t inFileType);
// "'TEST' (1414743380)": the characters when they are printable, then the number.
std::string FileTypeText(int32_t inFileType);

std::string UTF8(const Pilvart::UTF16String& inText);

}  // namespace OstravinTool
