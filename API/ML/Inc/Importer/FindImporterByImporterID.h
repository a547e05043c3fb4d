#pragma once
// Finding an opened importer again by the unique id the import host gave it.

#include <cstdint>

#include "ZNK/InterfaceRef.h"

namespace ML {

struct IImporterPrivate;

// The live importer with this id, as its private interface; empty when no pooled importer
// has it (ids 0 and -1 are never filed).
ZNK::InterfaceRef<IImporterPrivate> FindImporterByImporterID(std::int32_t inImporterID);

}  // namespace ML
