#include "ClassData/ClassData.h"

#include <map>
#include <mutex>

namespace {

std::mutex sMutex;
std::map<uint32_t, void*>& Table() {
  static std::map<uint32_t, void*> sTable;
  return sTable;
}

}  // namespace

extern "C" int32_t SetClassData(uint32_t inClassID, void* inClassData) {
  try {
    std::lock_guard<std::mutex> lock(sMutex);
    if (inClassData)
      Table()[inClassID] = inClassData;
    else
      Table().erase(inClassID);
    return 0;
  } catch (...) {
    return -1;  // nothing may leave a function that plug-ins call
  }
}

extern "C" void* GetClassData(uint32_t inClassID) {
  std::lock_guard<std::mutex> lock(sMutex);
  auto found = Table().find(inClassID);
  return found == Table().end() ? nullptr : found->second;
}
