#pragma once
// `ostravin info`: the version, the plug-in folders and the registry.

#include "Command.h"

namespace OstravinTool {

extern const Command kInfoCommand;

}  // namespace OstravinTool
