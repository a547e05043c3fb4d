#pragma once
// What the commands that look at importer plug-ins share.

#include <cstdint>
#include <string>
#include <vector>

#include "PluginSupport/PluginDiscovery.h"

namespace OstravinTool {

// "'TEST' (1414743380)": the four characters of the code in memory order when they are
// printable, then the number.
std::string FileTypeText(int32_t inFileType);

// Makes the importer factory the module factory for importer plug-ins and has the
// plug-ins of the configured folders described, from the registry cache where it is
// current; with inRescan every plug-in is loaded anew. Their formats go to the factory.
std::vector<ML::PluginDescription> DescribeImporterPlugins(bool inRescan);

}  // namespace OstravinTool
