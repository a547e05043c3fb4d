#include "Plugins.h"

#include <cstdio>

namespace OstravinTool {
namespace {

using Outcome = ML::ImporterPluginReport::Outcome;

const char* OutcomeText(Outcome inOutcome) {
  switch (inOutcome) {
    case Outcome::kFromCache:
      return "from the registry cache";
    case Outcome::kLoaded:
      return "loaded, registry cache written";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kNotImporter:
      break;
  }
  return "not an importer plug-in";
}

void PrintPlugin(const ML::ImporterPluginReport::Plugin& inPlugin, bool inCached) {
  std::printf("\n%s\n", UTF8(inPlugin.mPath).c_str());
  std::printf("  title: %s\n", UTF8(inPlugin.mTitle).c_str());
  std::printf("  match name: %s\n", inPlugin.mMatchName.c_str());
  const char* outcome = inPlugin.mOutcome == Outcome::kLoaded && !inCached
                            ? "loaded (not cached)"
                            : OutcomeText(inPlugin.mOutcome);
  std::printf("  described: %s", outcome);
  if (!inPlugin.mError.empty()) std::printf(" (%s)", inPlugin.mError.c_str());
  std::printf("\n");
  if (inPlugin.mOutcome != Outcome::kFromCache && inPlugin.mOutcome != Outcome::kLoaded) return;

  std::printf("  priority: %d\n", inPlugin.mPriority);
  if (inPlugin.mFormats.empty()) {
    std::printf("  formats: none\n");
    return;
  }
  std::printf("  formats:\n");
  for (const ML::FileDesc& format : inPlugin.mFormats) {
    std::printf("    %s  %s  extensions: %s  flags: 0x%x\n", FileTypeText(format.mFileType).c_str(),
                UTF8(format.mDescription).c_str(),
                format.mFilter.empty() ? "none" : UTF8(format.mFilter).c_str(),
                unsigned(format.mFlags));
  }
}

int Plugins(const std::vector<std::string>& inArguments) {
  std::set<std::string> options;
  std::vector<std::string> operands;
  if (!ParseArguments("plugins", inArguments, {"--rescan"}, options, operands)) return kExitUsage;
  if (!operands.empty()) {
    std::fprintf(stderr, "ostravin plugins: unexpected argument '%s'\n", operands.front().c_str());
    return kExitUsage;
  }
  const ML::ImporterPluginReport report = DescribePlugins(options.count("--rescan") > 0);

  int cached = 0, loaded = 0, failed = 0;
  for (const auto& plugin : report.mPlugins) {
    cached += plugin.mOutcome == Outcome::kFromCache;
    loaded += plugin.mOutcome == Outcome::kLoaded;
    failed += plugin.mOutcome == Outcome::kFailed;
  }
  std::printf("plug-ins: %zu found, %d from the registry cache, %d loaded, %d failed\n",
              report.mPlugins.size(), cached, loaded, failed);
  for (const auto& plugin : report.mPlugins) PrintPlugin(plugin, report.mRegistryUsable);
  if (cached + loaded > 0) return kExitSuccess;
  std::fprintf(stderr, "ostravin plugins: %s\n",
               report.mPlugins.empty() ? "no plug-in found in the plug-in folders"
                                       : "no plug-in could be described");
  return kExitFailure;
}

}  // namespace

const Command kPluginsCommand = {
    "plugins", "[--rescan]", "list the plug-ins, how each was described, their formats",
    "Lists the plug-ins of the plug-in folders: for each its library, title and match name,\n"
    "whether it was described from the registry cache or loaded (or why it could not be\n"
    "used), its priority and its formats (file type, description, extensions, flags). A\n"
    "plug-in is described from the cache while its library and manifest are unchanged since\n"
    "it was cached, and loaded and cached anew when they are not.\n"
    "\n"
    "Options:\n"
    "  --rescan    load every plug-in, current cache or not\n"
    "\n"
    "Exit status: 0 when at least one plug-in was described, 1 when none could be.\n",
    Plugins};

}  // namespace OstravinTool
