#pragma once
// A process-wide value that another part of the host installs later (a creator, a
// registrar): read and replaced under a lock, never destroyed.

#include <mutex>
#include <utility>

namespace ML {

template <class T>
class InstalledHook {
 public:
  // The one hook of its kind in the process.
  static InstalledHook& Instance() {
    static InstalledHook* sHook = new InstalledHook;
    return *sHook;
  }

  T Exchange(T inValue) {
    std::lock_guard lock(mMutex);
    return std::exchange(mValue, std::move(inValue));
  }
  T Get() const {
    std::lock_guard lock(mMutex);
    return mValue;
  }

 private:
  InstalledHook() = default;

  mutable std::mutex mMutex;
  T mValue{};
};

}  // namespace ML
