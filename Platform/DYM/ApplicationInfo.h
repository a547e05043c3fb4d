#pragma once
// What the host application tells the libraries about itself. The application (or a test)
// sets it before it starts the import host; until then the defaults below hold.

#include <cstdint>
#include <string>

namespace DYM {

enum class Feature : int32_t {
  MultipleSequences,
};

struct ApplicationInfo {
  std::string mName = "Ostravin";  // UTF-8
  std::string mVersion = "1.0";    // UTF-8
  // The suite's application kinds are 1, 2 and 5; 0 is none of them.
  int32_t mType = 0;
  bool mHeadless = false;
  bool mMultipleSequences = true;
};

ApplicationInfo GetApplicationInfo();
void SetApplicationInfo(const ApplicationInfo& inInfo);

std::string GetApplicationName();
std::string GetApplicationVersion();
int32_t GetApplicationType();
bool IsHeadless();
bool IsFeatureEnabled(Feature inFeature);

}  // namespace DYM
