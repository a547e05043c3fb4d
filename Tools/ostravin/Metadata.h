#pragma once
// `ostravin metadata FILE [--set FIELD=VALUE ...] [--json]`: shows a file's technical and
// descriptive XMP fields, its IDs and its creator, and changes the fields asked for.

#include <string>
#include <vector>

#include "Command.h"

namespace OstravinTool {

extern const Command kMetadataCommand;

// 0 when the fields were shown (and written), 1 when the file's metadata could not be read
// or written, 2 for bad usage.
int Metadata(const std::vector<std::string>& inArguments);

}  // namespace OstravinTool
