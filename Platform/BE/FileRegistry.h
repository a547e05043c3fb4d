#pragma once
// The project model's file registry: which owner holds which file, and what owners told
// it about their files. Owners are held weakly when they allow it, so the registry never
// keeps one alive; others are only remembered, never called.
//
// Threads: any; one lock, never held while an owner is called.

#include <cstdint>
#include <vector>

#include "BE/IFileOwner.h"
#include "Pilvart/Strings.h"
#include "ZNK/Result.h"

namespace BE {

class FileRegistry {
 public:
  struct Notification {
    int32_t mValue;
    Pilvart::UTF16String mPath;
    int32_t mSecondValue;
  };

  // An owner registered again for the same path is kept once.
  void RegisterFileOwner(int32_t inValue, const Pilvart::UTF16String& inPath, IFileOwner* inOwner);
  void UnregisterFileOwner(const Pilvart::UTF16String& inPath, IFileOwner* inOwner);
  void NotifyFile(int32_t inValue, const Pilvart::UTF16String& inPath, int32_t inSecondValue);
  // A conformation of the media at inPath ended while its files were asked to be let go.
  void ConformationEnded(const Pilvart::UTF16String& inMediaPath);
  std::vector<Pilvart::UTF16String> GetEndedConformations();

  // Asks the live owners of the path to let it go; answers how many were asked.
  size_t ReleaseFile(const Pilvart::UTF16String& inPath);

  size_t GetOwnerCount(const Pilvart::UTF16String& inPath);
  std::vector<Notification> GetNotifications();
  void Clear();
};

FileRegistry& GetFileRegistry();

}  // namespace BE
