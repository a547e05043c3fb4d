#pragma once
// `ostravin filters [KIND]`: the open-dialog filter and the extension set of each kind of
// importable file, as the installed plug-ins make them.

#include <string>
#include <vector>

#include "Command.h"

namespace OstravinTool {

extern const Command kFiltersCommand;

// KIND is still, audio, movie or all; without one every kind is shown. 0, or 2 for an
// unknown kind or a further argument.
int Filters(const std::vector<std::string>& inArguments);

}  // namespace OstravinTool
