#pragma once
// The test importer's metadata blob selectors (23 and 24).

#include <cstdint>

#include "TestImporterFiles.h"

namespace TestImporter {

// Selector 23, p2 the blob record: the scripted blob of the record's key in two calls (size,
// then bytes); no bytes for a key without one.
std::int32_t GetMetaData(const Script& inScript, void* inP1, void* inP2, LogFields& ioFields);
// Selector 24, p2 the blob record: logs the key and the bytes.
std::int32_t SetMetaData(const Script& inScript, void* inP1, void* inP2, LogFields& ioFields);

}  // namespace TestImporter
