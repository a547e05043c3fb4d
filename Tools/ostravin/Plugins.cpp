/*
 * Has the plug-ins described, counts the outcomes and prints the report as text or as one JSON
 * document. The arguments are checked first, so bad usage costs no plug-in loading. Both forms of
 * output are made from the same report and treat a plug-in as described when it came from the
 * cache or was loaded; only then do priority and formats appear. The exit status rests on the
 * counts, not on the form of output.
 */
#include "Plugins.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace OstravinTool {
namespace {

using Outcome = ML::ImporterPluginReport::Outcome;

// The switch has no default label, so a compiler that checks enum switches can point out an
// outcome added later. Until it is handled, such a value gets the final text.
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

// inCached is the report's registry-usable flag for the whole run, not a property of this plug-in.
void PrintPlugin(const ML::ImporterPluginReport::Plugin& inPlugin, bool inCached) {
  std::printf("\n%s\n", UTF8(inPlugin.mPath).c_str());
  std::printf("  title: %s\n", UTF8(inPlugin.mTitle).c_str());
  std::printf("  match name: %s\n", inPlugin.mMatchName.c_str());
  // The usual text for a loaded plug-in says that the cache was written, which cannot hold when
  // the registry is unusable, so that case gets its own wording.
  const char* outcome = inPlugin.mOutcome == Outcome::kLoaded && !inCached
                            ? "loaded (not cached)"
                            : OutcomeText(inPlugin.mOutcome);
  std::printf("  described: %s", outcome);
  if (!inPlugin.mError.empty()) std::printf(" (%s)", inPlugin.mError.c_str());
  std::printf("\n");
  // Failed plug-ins and libraries that are no importers end here, after the reason if there is
  // one.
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

// null for no text.
nlohmann::ordered_json TextOrNull(const std::string& inText) {
  // A default-constructed JSON value is null, which lets a reader tell a missing text from a real
  // one without comparing strings.
  return inText.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(inText);
}

// These names are output that scripts read and the command's help lists them, so they must change
// together with the help, unlike the wording for people in OutcomeText.
const char* OutcomeName(Outcome inOutcome) {
  switch (inOutcome) {
    case Outcome::kFromCache:
      return "from_cache";
    case Outcome::kLoaded:
      return "loaded";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kNotImporter:
      break;
  }
  return "not_importer";
}

void PrintJSON(const ML::ImporterPluginReport& inReport) {
  nlohmann::ordered_json plugins = nlohmann::ordered_json::array();
  for (const auto& plugin : inReport.mPlugins) {
    // The ordered JSON type keeps the keys in the order written here. A loaded plug-in counts as
    // cached only if the registry is usable; a failed one never does.
    nlohmann::ordered_json entry = {
        {"path", UTF8(plugin.mPath)},
        {"title", UTF8(plugin.mTitle)},
        {"match_name", plugin.mMatchName},
        {"outcome", OutcomeName(plugin.mOutcome)},
        {"cached", plugin.mOutcome == Outcome::kFromCache ||
                       (plugin.mOutcome == Outcome::kLoaded && inReport.mRegistryUsable)},
        {"error", TextOrNull(plugin.mError)}};
    // For the other outcomes the two keys are left out altogether rather than set to null, so a
    // reader has to test for their presence.
    if (plugin.mOutcome == Outcome::kFromCache || plugin.mOutcome == Outcome::kLoaded) {
      entry["priority"] = plugin.mPriority;
      nlohmann::ordered_json formats = nlohmann::ordered_json::array();
      for (const ML::FileDesc& format : plugin.mFormats)
        formats.push_back({{"file_type", format.mFileType},
                           {"file_type_chars", TextOrNull(FileTypeChars(format.mFileType))},
                           {"description", UTF8(format.mDescription)},
                           {"filter", UTF8(format.mFilter)},
                           {"flags", format.mFlags}});
      entry["formats"] = std::move(formats);
    }
    plugins.push_back(std::move(entry));
  }
  nlohmann::ordered_json folders = nlohmann::ordered_json::array();
  for (const auto& folder : inReport.mFolders) folders.push_back(UTF8(folder));
  // The registry's error is blanked when the registry is usable and so becomes null, whatever text
  // the report holds.
  nlohmann::ordered_json document = {
      {"folders", std::move(folders)},
      {"ignored_folders", inReport.mIgnoredFolders},
      {"registry",
       {{"path", inReport.mRegistryPath},
        {"usable", inReport.mRegistryUsable},
        {"error", TextOrNull(inReport.mRegistryUsable ? "" : inReport.mRegistryError)}}},
      {"plugins", std::move(plugins)}};
  // Text from plug-ins and files may not be UTF-8: replace rather than fail.
  std::printf("%s\n",
              document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

int Plugins(const std::vector<std::string>& inArguments) {
  std::set<std::string> options;
  std::vector<std::string> operands;
  if (!ParseArguments("plugins", inArguments, {"--rescan", "--json"}, options, operands))
    return kExitUsage;
  if (!operands.empty()) {
    std::fprintf(stderr, "ostravin plugins: unexpected argument '%s'\n", operands.front().c_str());
    return kExitUsage;
  }
  const ML::ImporterPluginReport report = DescribePlugins(options.count("--rescan") > 0);

  // Plug-ins that are not importers enter none of the counts, so the numbers need not add up: five
  // found may show as 2 from the cache, 1 loaded and 1 failed.
  int cached = 0, loaded = 0, failed = 0;
  for (const auto& plugin : report.mPlugins) {
    cached += plugin.mOutcome == Outcome::kFromCache;
    loaded += plugin.mOutcome == Outcome::kLoaded;
    failed += plugin.mOutcome == Outcome::kFailed;
  }
  if (options.count("--json")) {
    // The counts are not part of the JSON document; a reader can derive them from each plug-in's
    // outcome.
    PrintJSON(report);
  } else {
    std::printf("plug-ins: %zu found, %d from the registry cache, %d loaded, %d failed\n",
                report.mPlugins.size(), cached, loaded, failed);
    for (const auto& plugin : report.mPlugins) PrintPlugin(plugin, report.mRegistryUsable);
  }
  // One described plug-in is enough for success, even if others failed.
  if (cached + loaded > 0) return kExitSuccess;
  // Comes after the listing and goes to stderr, so with --json stdout still holds one whole
  // document, with the reason for each failure in it.
  std::fprintf(stderr, "ostravin plugins: %s\n",
               report.mPlugins.empty() ? "no plug-in found in the plug-in folders"
                                       : "no plug-in could be described");
  return kExitFailure;
}

}  // namespace

const Command kPluginsCommand = {
    "plugins", "[--rescan] [--json]", "list the plug-ins, how each was described, their formats",
    "Lists the plug-ins of the plug-in folders: for each its library, title and match name,\n"
    "whether it was described from the registry cache or loaded (or why it could not be\n"
    "used), its priority and its formats (file type, description, extensions, flags). A\n"
    "plug-in is described from the cache while its library and manifest are unchanged since\n"
    "it was cached, and loaded and cached anew when they are not.\n"
    "\n"
    "Options:\n"
    "  --rescan    load every plug-in, current cache or not\n"
    "  --json      print one JSON document: folders, registry, and for each plug-in its\n"
    "              path, title, match_name, outcome (from_cache, loaded, failed,\n"
    "              not_importer), cached, error, priority and formats\n"
    "\n"
    "Exit status: 0 when at least one plug-in was described, 1 when none could be.\n",
    Plugins};

}  // namespace OstravinTool
