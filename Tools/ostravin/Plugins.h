#pragma once
// `ostravin plugins`: the plug-ins found, how each was described, and their formats.

#include "Command.h"

namespace OstravinTool {

extern const Command kPluginsCommand;

}  // namespace OstravinTool
