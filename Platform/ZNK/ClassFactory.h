#pragma once
// Process-wide registry of creatable classes by class ID.

#include <functional>
#include <vector>

#include "ZNK/Guid.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/Result.h"
#include "ZNK/Unknown.h"

namespace ZNK {

// Makes (or finds) the object of a class and stores its root interface in outObject.
using ClassCreator = std::function<void(InterfaceRef<ZNKUnknown>& outObject)>;
// Answers the categories a class belongs to. Nothing here looks classes up by category;
// registrations take the function for the callers' sake.
using ClassCategoriesFunction = std::vector<Guid> (*)();

class ClassFactory {
 public:
  // Registers a class once: registering an ID again keeps the first registration and
  // answers success, so a repeated start-up changes nothing. A null creator is refused.
  static Result RegisterZNKClass(const Guid& inClassID, const char* inIDName,
                                 const char* inClassName, ClassCreator inCreator,
                                 ClassCategoriesFunction inCategories = nullptr);

  static bool IsRegistered(const Guid& inClassID);
  // Forgets a registration (a start-up that failed part-way undoes its own); false when
  // the class was not registered.
  static bool UnregisterZNKClass(const Guid& inClassID);
};

// Calls the registered creator of the class (outside the registry's lock, so creators
// may create other classes) and returns the object; empty when the class is not
// registered. What the creator throws reaches the caller.
InterfaceRef<ZNKUnknown> CreateClassInstanceRef(const Guid& inClassID);

}  // namespace ZNK

// The categories function of classes that belong to no category.
std::vector<ZNK::Guid> ZNKGetClassCategories();
