#pragma once
// The most-recently-used set of importer instances: at most five instances that their
// plug-in allows to be quieted stay open; adding a further one quiets the oldest when it is
// idle. The set holds weak references only and lives for the process.

#include <cstddef>
#include <vector>

#include "Importer/IImporterInstance.h"

namespace ML {

// Does nothing for an instance that cannot be quieted. Evicted instances are asked to
// close (CloseIfIdle) outside the set's lock; one that stays open goes back in as the
// oldest entry. May be called with the instance's own lock held.
void AddOpenedImporterToMRUCache(IImporterInstance& inInstance);

namespace ImporterInstanceMRU {
// What tests look at: the number of entries (live or not), and the live instances newest
// first.
size_t GetEntryCountForTesting();
std::vector<ImporterInstanceRef> GetInstancesForTesting();
}  // namespace ImporterInstanceMRU

}  // namespace ML
