/*
 * Prints the tool and library versions, the plug-in folders in the order the report holds them,
 * and the registry's path and state, to stdout. It declares no options and accepts no operands, so
 * bad arguments end it with the usage status before any settings are fetched.
 */
#include "Info.h"

#include <cstdio>

#include "Importer/Ostravin.h"

namespace OstravinTool {
namespace {

int Info(const std::vector<std::string>& inArguments) {
  std::set<std::string> options;
  std::vector<std::string> operands;
  if (!ParseArguments("info", inArguments, {}, options, operands)) return kExitUsage;
  if (!operands.empty()) {
    std::fprintf(stderr, "ostravin info: unexpected argument '%s'\n", operands.front().c_str());
    return kExitUsage;
  }
  const ML::ImporterPluginReport report = GetSettings();
  std::printf("ostravin %s (library %s)\n", OSTRAVIN_VERSION, ML::Ostravin::GetVersionString());
  std::printf("plug-in folders:\n");
  for (const auto& folder : report.mFolders) std::printf("  %s\n", UTF8(folder).c_str());
  if (report.mFolders.empty()) std::printf("  (none)\n");
  // An unusable registry is reported together with its error text but is no failure of this
  // command, which still exits with success.
  if (report.mRegistryUsable)
    std::printf("registry: %s (usable)\n", report.mRegistryPath.c_str());
  else
    std::printf("registry: %s (not usable: %s)\n", report.mRegistryPath.c_str(),
                report.mRegistryError.c_str());
  return kExitSuccess;
}

}  // namespace

const Command kInfoCommand = {
    "info", "", "show the version, the plug-in folders and the registry",
    "Shows the versions of the tool and of the library, the folders searched for plug-ins in\n"
    "their order, and the registry that caches the plug-ins' descriptions, with whether it\n"
    "can be used.\n",
    Info};

}  // namespace OstravinTool
