#pragma once
// `ostravin route FILE...`: which importer modules claim each file, in the order an import
// of it would try them.

#include <string>
#include <vector>

namespace OstravinTool {

// 0 when every file is claimed, 1 when one is not, 2 without a file.
int Route(const std::vector<std::string>& inArguments);

}  // namespace OstravinTool
