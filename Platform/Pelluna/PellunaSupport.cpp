/*
 * Keeps an initialize count and a map of function tables, both behind one mutex. The two are
 * independent: registering and finding suites do not look at the count, so they work before
 * Initialize and after the last Shutdown. Names are checked and copied before the lock is taken.
 */
#include "Pelluna/PellunaSupport.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "ZNK/Result.h"

namespace ML::PellunaSupport {

namespace {

struct Suites {
  std::mutex mLock;
  int32_t mInitializeCount = 0;
  std::map<std::pair<std::string, int32_t>, const void*> mTables;
};

Suites& GetSuites() {
  // Never destroyed: plug-in threads may still call in while the process exits.
  static Suites* sSuites = new Suites;
  return *sSuites;
}

// Empty for a null name or one without a terminator within the bound.
std::string BoundedName(const char* inName) {
  if (!inName) return {};
  // Looking one byte past the limit tells a name of 255 bytes, which is accepted, from a longer
  // one, which gives 256 and is refused; nothing beyond that byte is read.
  const size_t length = strnlen(inName, kMaxSuiteNameLength + 1);
  if (length > kMaxSuiteNameLength) return {};
  return std::string(inName, length);
}

}  // namespace

int32_t Initialize() {
  Suites& suites = GetSuites();
  std::lock_guard lock(suites.mLock);
  ++suites.mInitializeCount;
  return ZNK::kSuccess;
}

int32_t Shutdown() {
  Suites& suites = GetSuites();
  std::lock_guard lock(suites.mLock);
  if (suites.mInitializeCount == 0) return ZNK::kGenericFailure;
  --suites.mInitializeCount;
  return ZNK::kSuccess;
}

int32_t GetInitializeCount() {
  Suites& suites = GetSuites();
  std::lock_guard lock(suites.mLock);
  return suites.mInitializeCount;
}

int32_t RegisterSuite(const char* inName, int32_t inVersion, const void* inFunctions) {
  std::string name = BoundedName(inName);
  if (name.empty() || !inFunctions) return ZNK::kGenericFailure;
  Suites& suites = GetSuites();
  std::lock_guard lock(suites.mLock);
  // Only the pointer is stored, so the table must outlive its use by plug-ins, even after a
  // replacement, since earlier FindSuite results still point to it.
  suites.mTables[{std::move(name), inVersion}] = inFunctions;
  return ZNK::kSuccess;
}

const void* FindSuite(const char* inName, int32_t inVersion) {
  std::string name = BoundedName(inName);
  if (name.empty()) return nullptr;
  Suites& suites = GetSuites();
  std::lock_guard lock(suites.mLock);
  auto it = suites.mTables.find({std::move(name), inVersion});
  return it == suites.mTables.end() ? nullptr : it->second;
}

}  // namespace ML::PellunaSupport
