#pragma once
// The test importer's file selectors: each fills the log fields of its call and answers.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TestImporterScript.h"

namespace TestImporter {

using LogFields = std::vector<std::pair<std::string, std::string>>;

// Selector 41: p1 the delete record. A scripted answer other than 0 leaves the file alone;
// otherwise the file is removed, as a plug-in that owns the format would.
std::int32_t DeleteFile(const Script& inScript, void* inP1, void* inP2, LogFields& ioFields);

// An open file holds a descriptor of the file from its opening until it is quieted, as a
// plug-in that reads it would; ioDescriptor is -1 while none is held.
void HoldFile(const std::string& inPath, int& ioDescriptor);
void ReleaseFile(int& ioDescriptor);

}  // namespace TestImporter
