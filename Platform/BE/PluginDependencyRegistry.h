#pragma once
// Dependencies a plug-in records for a clip (key and value texts, for example the files its
// settings refer to), gathered while the host tracks one plug-in call.

#include <map>

#include "Pilvart/Strings.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/InterfaceRef.h"

namespace BE {

using PluginDependencyMap = std::map<Pilvart::UTF16String, Pilvart::UTF16String>;

struct IPluginDependencyRegistry : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("9FB0749C-ECAA-4B44-BEC0-438ECCAE53E9");

  virtual void SetDependency(const Pilvart::UTF16String& inKey,
                             const Pilvart::UTF16String& inValue) = 0;
  // Empty when the key has no value.
  virtual Pilvart::UTF16String GetDependency(const Pilvart::UTF16String& inKey) = 0;
  virtual void DeleteDependency(const Pilvart::UTF16String& inKey) = 0;
};

namespace Utils {

// The registry's map and tracking flag; reference counting comes from the derived class.
// Changes made while tracking is off are ignored, so that only the tracked call records.
class PluginDependencyRegistry : public IPluginDependencyRegistry {
 public:
  void SetDependency(const Pilvart::UTF16String& inKey,
                     const Pilvart::UTF16String& inValue) override;
  Pilvart::UTF16String GetDependency(const Pilvart::UTF16String& inKey) override;
  void DeleteDependency(const Pilvart::UTF16String& inKey) override;

  void SetDependencies(const PluginDependencyMap& inDependencies);
  void GetDependencies(PluginDependencyMap& outDependencies) const;
  void SetTrackingFlag(bool inTracking);
  bool GetTrackingFlag() const;

 protected:
  PluginDependencyRegistry() = default;
  ~PluginDependencyRegistry() override = default;

 private:
  // Plug-ins call in from their own threads while the host thread waits in the call.
  mutable ZNK::CriticalSection mLock;
  PluginDependencyMap mDependencies;
  bool mTracking = false;
};

}  // namespace Utils
}  // namespace BE
