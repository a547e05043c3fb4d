// The command-line host: stands in for a host application and drives the library.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "Import.h"
#include "Importer/IImporterModulePrivate.h"
#include "Importer/IMediaModule.h"
#include "Importer/Ostravin.h"
#include "ImporterPlugins.h"
#include "PluginSupport/PluginDiscovery.h"
#include "Route.h"
#include "Waveform.h"

namespace {

const char kUsage[] =
    "usage: ostravin COMMAND [ARGS...]\n"
    "\n"
    "commands:\n"
    "  info                show the library version and the plug-in folders\n"
    "  plugins [--rescan]  list the plug-ins found and their formats, from the registry\n"
    "                      cache where it is current; --rescan loads every plug-in anew\n"
    "  route FILE...       the importers that claim each file, in the order an import\n"
    "                      tries them; exit status 1 when one file has none\n"
    "  import FILE... [--json]  open each file: its importer, IDs and stream formats\n"
    "  waveform FILE --out WAVE.png  draw the file's audio (--width, --height, --channel)\n"
    "  --version           print the version\n"
    "  --help              print this text\n";

std::string UTF8(const Pilvart::UTF16String& inText) { return Pilvart::UTF16to8(inText); }

int Info() {
  std::printf("ostravin %s (library %s)\n", OSTRAVIN_VERSION, ML::Ostravin::GetVersionString());
  std::printf("plug-in folders:\n");
  for (const auto& folder : ML::PluginDiscovery::GetPluginFolders())
    std::printf("  %s\n", UTF8(folder).c_str());
  return 0;
}

const char* OutcomeText(const ML::PluginDescription& inDescription) {
  using Outcome = ML::PluginDescription::Outcome;
  switch (inDescription.mOutcome) {
    case Outcome::kFromCache:
      return "from the registry cache";
    case Outcome::kLoaded:
      return "loaded, registry cache written";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kNoModule:
      break;
  }
  return "not an importer plug-in";
}

void PrintPlugin(const ML::PluginDescription& inDescription) {
  ML::PluginImpl& plugin = *inDescription.mPlugin;
  std::printf("\n%s\n", UTF8(plugin.GetFullPath()).c_str());
  std::printf("  title: %s\n", UTF8(plugin.GetTitle()).c_str());
  std::printf("  match name: %s\n", plugin.GetMatchName().c_str());
  std::printf("  described: %s", OutcomeText(inDescription));
  if (!inDescription.mError.empty()) std::printf(" (%s)", inDescription.mError.c_str());
  std::printf("\n");

  ZNK::InterfaceRef<ML::IMediaModule> module(inDescription.mModule);
  if (!module || inDescription.mOutcome == ML::PluginDescription::Outcome::kFailed) return;
  ZNK::InterfaceRef<ML::IImporterModulePrivate> privateModule(module);
  if (privateModule && privateModule->GetInitFailed()) {
    std::printf("  initialisation failed: the plug-in is not used\n");
    return;
  }
  std::printf("  priority: %d\n", module->GetPriority());
  std::vector<ML::FileDesc> formats;
  module->GetSupportedFileTypes(formats);
  if (formats.empty()) {
    std::printf("  formats: none\n");
    return;
  }
  std::printf("  formats:\n");
  for (const ML::FileDesc& format : formats) {
    std::printf(
        "    %s  %s  extensions: %s  flags: 0x%x\n",
        OstravinTool::FileTypeText(format.mFileType).c_str(), UTF8(format.mDescription).c_str(),
        format.mFilter.empty() ? "none" : UTF8(format.mFilter).c_str(), unsigned(format.mFlags));
  }
}

int Plugins(const std::vector<std::string>& inArguments) {
  bool rescan = false;
  for (const std::string& argument : inArguments) {
    if (argument != "--rescan") {
      std::fprintf(stderr, "ostravin plugins: unknown argument '%s'\n", argument.c_str());
      return 2;
    }
    rescan = true;
  }
  const auto descriptions = OstravinTool::DescribeImporterPlugins(rescan);

  int cached = 0, loaded = 0, failed = 0;
  for (const auto& description : descriptions) {
    using Outcome = ML::PluginDescription::Outcome;
    cached += description.mOutcome == Outcome::kFromCache;
    loaded += description.mOutcome == Outcome::kLoaded;
    failed += description.mOutcome == Outcome::kFailed;
  }
  std::printf("plug-ins: %zu found, %d from the registry cache, %d loaded, %d failed\n",
              descriptions.size(), cached, loaded, failed);
  for (const auto& description : descriptions) PrintPlugin(description);
  return 0;
}

// Every command runs between the host's start-up and its shut-down.
template <class Command>
int RunStarted(Command&& inCommand) {
  try {
    ML::Ostravin::Initialize();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ostravin: the host could not start: %s\n", e.what());
    return 1;
  }
  int status = 1;
  try {
    status = inCommand();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ostravin: %s\n", e.what());
  }
  ML::Ostravin::Shutdown();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "--help";
  std::vector<std::string> arguments(argv + (argc > 1 ? 2 : 1), argv + argc);
  if (command == "--version") {
    std::printf("ostravin %s\n", OSTRAVIN_VERSION);
    return 0;
  }
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "info") return RunStarted([] { return Info(); });
  if (command == "plugins") return RunStarted([&] { return Plugins(arguments); });
  if (command == "route") return RunStarted([&] { return OstravinTool::Route(arguments); });
  if (command == "import") return RunStarted([&] { return OstravinTool::Import(arguments); });
  if (command == "waveform") return RunStarted([&] { return OstravinTool::Waveform(arguments); });
  std::fprintf(stderr, "ostravin: unknown command '%s'\n%s", command.c_str(), kUsage);
  return 2;
}
