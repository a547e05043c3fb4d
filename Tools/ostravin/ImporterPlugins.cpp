#include "ImporterPlugins.h"

#include "Importer/ImporterFactory.h"

namespace OstravinTool {

std::string FileTypeText(int32_t inFileType) {
  std::string chars;
  for (int shift = 0; shift < 32; shift += 8) {
    char c = char(uint32_t(inFileType) >> shift & 0xff);
    if (c < 0x20 || c > 0x7e) {
      chars.clear();
      break;
    }
    chars += c;
  }
  std::string text = chars.empty() ? "" : "'" + chars + "' ";
  return text + "(" + std::to_string(inFileType) + ")";
}

std::vector<ML::PluginDescription> DescribeImporterPlugins(bool inRescan) {
  // The plug-in support library keeps the factory (and so its modules) for good; a
  // start-up that registered it already leaves this a no-op.
  ML::RegisterPluginModuleFactory(
      ZNK::InterfaceRef<ML::IPluginModuleFactory>(ML::ImporterFactory::Create()));
  return ML::PluginDiscovery::DescribePlugins(inRescan);
}

}  // namespace OstravinTool
