/*
 * Keeps a map from names to counted handler references, together with a call counter, behind one
 * mutex that each function takes for its whole body. Lookups hand out copies, so callers hold no
 * lock while they use the results.
 */
#include "MLFoundation/MediaAcceleratorDatabase.h"

#include <map>
#include <mutex>
#include <utility>

namespace ML::MediaAcceleratorDatabase {

namespace {

struct Database {
  std::mutex mLock;
  std::map<Pilvart::UTF16String, ZNK::InterfaceRef<IMediaAcceleratorCopy>> mHandlers;
  size_t mRegisterCalls = 0;
};

Database& GetDatabase() {
  // Never destroyed: the handlers' code belongs to libraries that unload first.
  static Database* sDatabase = new Database;
  return *sDatabase;
}

}  // namespace

ZNK::Result RegisterAcceleratorHandler(const Pilvart::UTF16String& inName,
                                       const ZNK::InterfaceRef<IMediaAcceleratorCopy>& inHandler) {
  Database& database = GetDatabase();
  // Locals are destroyed in reverse order, so declaring this before the lock lets a handler's last
  // release run with the mutex already free.
  ZNK::InterfaceRef<IMediaAcceleratorCopy> replaced;  // released after the lock
  std::lock_guard lock(database.mLock);
  ++database.mRegisterCalls;
  if (inName.empty() || !inHandler) return ZNK::kGenericFailure;
  ZNK::InterfaceRef<IMediaAcceleratorCopy>& slot = database.mHandlers[inName];
  // A new name starts with an empty slot and takes the same path as a replacement; a repeat of the
  // same handler leaves the slot alone.
  if (!(slot == inHandler)) replaced = std::exchange(slot, inHandler);
  return ZNK::kSuccess;
}

ZNK::InterfaceRef<IMediaAcceleratorCopy> GetAcceleratorHandler(const Pilvart::UTF16String& inName) {
  Database& database = GetDatabase();
  std::lock_guard lock(database.mLock);
  auto it = database.mHandlers.find(inName);
  // The reference is copied before the lock is released, so a replacement at that moment cannot
  // take the handler away from the caller.
  return it == database.mHandlers.end() ? nullptr : it->second;
}

std::vector<Pilvart::UTF16String> GetHandlerNames() {
  Database& database = GetDatabase();
  std::lock_guard lock(database.mLock);
  std::vector<Pilvart::UTF16String> names;
  for (const auto& entry : database.mHandlers) names.push_back(entry.first);
  return names;
}

size_t GetRegisterCallCount() {
  Database& database = GetDatabase();
  std::lock_guard lock(database.mLock);
  return database.mRegisterCalls;
}

}  // namespace ML::MediaAcceleratorDatabase
