#pragma once
// `ostravin route FILE...`: which importer modules claim each file, in the order an import
// of it would try them.

#include "Command.h"

namespace OstravinTool {

extern const Command kRouteCommand;

}  // namespace OstravinTool
