#pragma once
// What a host application learns of its importer plug-ins: where they are looked for, where
// their descriptions are cached and whether that can be used, and for each plug-in how it
// was described or what keeps it from being used.

#include <cstdint>
#include <string>
#include <vector>

#include "Importer/FileDesc.h"
#include "Pilvart/Strings.h"

namespace ML {

struct ImporterPluginReport {
  enum class Outcome {
    kFromCache,    // described from the registry cache; its library was not opened
    kLoaded,       // loaded and described; its description cached anew
    kFailed,       // not usable; mError says why
    kNotImporter,  // a plug-in of another kind, or one no module was made for
  };

  struct Plugin {
    Pilvart::UTF16String mPath;
    Pilvart::UTF16String mTitle;
    Pilvart::UTF8String mMatchName;
    Outcome mOutcome = Outcome::kNotImporter;
    std::string mError;
    // Of a described importer:
    int32_t mPriority = 0;
    std::vector<FileDesc> mFormats;
  };

  // The plug-in folders in search order, and the entries of OSTRAVIN_PLUGIN_PATH left out
  // because they are not absolute.
  std::vector<Pilvart::UTF16String> mFolders;
  std::vector<std::string> mIgnoredFolders;
  // The registry database. While it cannot be used (mRegistryError says why) plug-ins are
  // loaded every time and their descriptions last only as long as the process.
  std::string mRegistryPath;
  bool mRegistryUsable = false;
  std::string mRegistryError;

  std::vector<Plugin> mPlugins;
};

// The folders and the registry only; nothing is described.
ImporterPluginReport GetImporterPluginSettings();

// Between Ostravin::Initialize and Shutdown: has the plug-ins of the folders described, each
// from the registry cache while its library and manifest are unchanged since it was cached,
// else by loading it (every one with inRescan). The importer factory lists every importer
// described, and files are routed to its formats from then on. Call it once per start.
ImporterPluginReport DescribeImporterPlugins(bool inRescan = false);

}  // namespace ML
