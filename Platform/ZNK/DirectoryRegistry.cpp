#include "ZNK/DirectoryRegistry.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "ZNK/PathUtils.h"

namespace ZNK {
namespace {

std::string Setting(const char* inName) {
  const char* value = std::getenv(inName);
  return value ? std::string(value) : std::string();
}

Pilvart::UTF16String LocalizedPluginFolder() {
  std::string folder = Setting("OSTRAVIN_PLUGINS_LOCALIZED_DIR");
  if (folder.empty()) {
    std::string list = Setting("OSTRAVIN_PLUGIN_PATH");
    for (size_t start = 0; start <= list.size() && folder.empty();) {
      size_t colon = list.find(':', start);
      if (colon == std::string::npos) colon = list.size();
      folder = list.substr(start, colon - start);
      start = colon + 1;
    }
  }
  if (folder.empty()) {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LocalizedPluginFolder), &info) && info.dli_fname) {
      std::string library = info.dli_fname;
      size_t slash = library.rfind('/');
      std::string libraries =
          slash == std::string::npos ? std::string(".") : library.substr(0, slash);
      // A build keeps plug-ins beside its library folder, an install below it.
      folder = libraries + "/../plugins";
      if (!PathUtils::IsDirectory(PathUtils::FromOSPath(folder)))
        folder = libraries + "/ostravin/plugins";
    }
  }
  return folder.empty() ? Pilvart::UTF16String()
                        : PathUtils::ToNormalizedPath(PathUtils::FromOSPath(folder));
}

}  // namespace

Pilvart::UTF16String DirectoryRegistry::FindDirectory(const Pilvart::UTF16String& inName) {
  if (inName == u"plugins.localized") return LocalizedPluginFolder();
  return {};
}

}  // namespace ZNK
