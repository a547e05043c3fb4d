#pragma once
// Process-wide settings a test changes, restored when the test's scope ends, so a case
// leaves nothing behind for the next one in the same process.

#include "DYM/ApplicationInfo.h"
#include "MF/FileManager.h"

namespace OstravinTest {

class ScopedOpenFileLimit {
 public:
  explicit ScopedOpenFileLimit(uint64_t inLimit) : mPrevious(MF::FileManager::GetOpenFileLimit()) {
    MF::FileManager::SetOpenFileLimit(inLimit);
  }
  ~ScopedOpenFileLimit() { MF::FileManager::SetOpenFileLimit(mPrevious); }
  ScopedOpenFileLimit(const ScopedOpenFileLimit&) = delete;
  ScopedOpenFileLimit& operator=(const ScopedOpenFileLimit&) = delete;

  void Set(uint64_t inLimit) { MF::FileManager::SetOpenFileLimit(inLimit); }

 private:
  uint64_t mPrevious;
};

class ScopedApplicationInfo {
 public:
  explicit ScopedApplicationInfo(const DYM::ApplicationInfo& inInfo)
      : mPrevious(DYM::GetApplicationInfo()) {
    DYM::SetApplicationInfo(inInfo);
  }
  ~ScopedApplicationInfo() { DYM::SetApplicationInfo(mPrevious); }
  ScopedApplicationInfo(const ScopedApplicationInfo&) = delete;
  ScopedApplicationInfo& operator=(const ScopedApplicationInfo&) = delete;

 private:
  DYM::ApplicationInfo mPrevious;
};

}  // namespace OstravinTest
