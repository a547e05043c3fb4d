#pragma once
// Well-known folders by name.
//
// "plugins.localized", the folder of the plug-ins' localised files: the setting
// OSTRAVIN_PLUGINS_LOCALIZED_DIR; without it the first folder of OSTRAVIN_PLUGIN_PATH;
// without that the default plug-in folder: in a build <build>/plugins, beside the library
// folder; in an install <libdir>/ostravin/plugins.

#include "Pilvart/Strings.h"

namespace ZNK {

class DirectoryRegistry {
 public:
  // The folder's normalised path (no trailing '/'), or empty for a name not known here.
  static Pilvart::UTF16String FindDirectory(const Pilvart::UTF16String& inName);
};

}  // namespace ZNK
