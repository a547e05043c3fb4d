#include "ZNK/ClassFactory.h"

#include <map>
#include <mutex>

namespace ZNK {
namespace {

struct Registry {
  std::mutex mMutex;
  std::map<Guid, ClassCreator> mCreators;
};

// Never destroyed: classes may be created while other statics are torn down.
Registry& TheRegistry() {
  static Registry* sRegistry = new Registry;
  return *sRegistry;
}

}  // namespace

// The names serve only to identify a class to people; nothing looks them up.
Result ClassFactory::RegisterZNKClass(const Guid& inClassID, const char* /*inIDName*/,
                                      const char* /*inClassName*/, ClassCreator inCreator,
                                      ClassCategoriesFunction /*inCategories*/) {
  if (!inCreator) return kGenericFailure;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mMutex);
  r.mCreators.try_emplace(inClassID, std::move(inCreator));
  return kSuccess;
}

bool ClassFactory::IsRegistered(const Guid& inClassID) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mMutex);
  return r.mCreators.count(inClassID) != 0;
}

bool ClassFactory::UnregisterZNKClass(const Guid& inClassID) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mMutex);
  return r.mCreators.erase(inClassID) != 0;
}

InterfaceRef<ZNKUnknown> CreateClassInstanceRef(const Guid& inClassID) {
  ClassCreator creator;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mMutex);
    auto it = r.mCreators.find(inClassID);
    if (it == r.mCreators.end()) return {};
    creator = it->second;
  }
  InterfaceRef<ZNKUnknown> object;
  creator(object);
  return object;
}

}  // namespace ZNK

std::vector<ZNK::Guid> ZNKGetClassCategories() { return {}; }
