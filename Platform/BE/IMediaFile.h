#pragma once
// The project model's view of the file behind an opened media source: its identities, and
// what the project can do to the file itself (refresh after a change, delete).

#include <cstdint>

#include "BE/IMediaInfo.h"
#include "MF/BinaryData.h"
#include "Pilvart/Strings.h"
#include "ZNK/Guid.h"
#include "ZNK/InterfaceRef.h"

namespace BE {

struct IMediaFile : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("10DF352D-CA53-4BD9-9868-2307EFF2ACA7");

  virtual void GetFilePath(Pilvart::UTF16String& outPath) = 0;
  // Which file this is, and which state of its content; null when unknown.
  virtual ZNK::Guid GetDocumentID() = 0;
  virtual ZNK::Guid GetContentStateID() = 0;
  // The file is about to be used elsewhere: instances let go of it where they can.
  virtual void NotifyInstances(const Pilvart::UTF16String& inPath,
                               const MF::BinaryData& inPrivateData) = 0;
  // Looks at the file again after it may have changed on disk.
  virtual ZNK::Result Refresh(const Pilvart::UTF16String& inPath,
                              const MF::BinaryData& inPrivateData,
                              const DependencyMap& inPreferences) = 0;
  virtual ZNK::Result DeleteFile(const Pilvart::UTF16String& inPath) = 0;
  virtual bool HasFile() = 0;
};

using MediaFileRef = ZNK::InterfaceRef<IMediaFile>;

}  // namespace BE
