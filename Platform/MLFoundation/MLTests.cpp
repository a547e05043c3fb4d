/*
 * Collects suite pointers in one list guarded by a mutex and hands out copies of it, so a caller
 * can walk its copy without holding the lock.
 */
#include "MLFoundation/MLTests.h"

#include <algorithm>
#include <mutex>

namespace ML::MLTests {

namespace {

struct Registry {
  std::mutex mLock;
  std::vector<ZNK::TestSuite*> mSuites;
};

Registry& GetRegistry() {
  // Never destroyed: the suites' code belongs to libraries that unload first.
  static Registry* sRegistry = new Registry;
  return *sRegistry;
}

}  // namespace

void AddTest(ZNK::TestSuite* inSuite) {
  if (!inSuite) return;
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mLock);
  // Compares addresses only, so two separate suite objects with the same content are both kept.
  if (std::find(registry.mSuites.begin(), registry.mSuites.end(), inSuite) ==
      registry.mSuites.end())
    registry.mSuites.push_back(inSuite);
}

std::vector<ZNK::TestSuite*> GetTests() {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mLock);
  return registry.mSuites;
}

}  // namespace ML::MLTests
