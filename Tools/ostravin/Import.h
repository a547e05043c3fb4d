#pragma once
// `ostravin import FILE... [--json]`: opens each file as an import would and shows the
// importer that opened it, the file's identities and the format of every stream group.

#include <string>
#include <vector>

#include "Command.h"

namespace OstravinTool {

extern const Command kImportCommand;
// 0 when every file was opened, 1 when one was not, 2 for bad usage.
int Import(const std::vector<std::string>& inArguments);

}  // namespace OstravinTool
