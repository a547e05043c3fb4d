#pragma once
// The host's own view of an importer, beside what the project model sees of it.

#include <cstdint>

#include "Importer/IImporterInstance.h"
#include "Pilvart/Strings.h"
#include "ZNK/InterfaceRef.h"

namespace ML {

struct IImporterPrivate : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("24A738C5-DFBB-4637-B175-FDB6A0065985");

  // Pixel depth of the last stream group set up with video.
  virtual int16_t GetPixelDepth() = 0;
  // Instance 0's plug-in instance data.
  virtual void* GetInstanceData() = 0;
  virtual bool GetStreamFlagA() = 0;
  // The media has several stream groups and the application supports them.
  virtual bool GetStreamFlagC() = 0;
  virtual bool GetMetaDataCapable() = 0;
  // Empty for an index out of range.
  virtual ImporterInstanceRef GetInstance(int32_t inIndex) = 0;
  // The importer's id inside a separate importer process.
  virtual int32_t GetProcessSideID() = 0;
  // Lets refreshes run again; runs the one that waited, if any, through the UI thread.
  virtual void PostRefreshMedia() = 0;
  // Posts to the importer's own station a refresh that also ends its pending state.
  virtual void PostIndexingRefresh() = 0;
  virtual Pilvart::UTF16String GetInstanceString(int32_t inIndex) = 0;

  // The id the importer factory gave the importer; -1 until it has one. The importer pool
  // files the importer under it.
  virtual int32_t GetUniqueID() = 0;
};

using ImporterPrivateRef = ZNK::InterfaceRef<IImporterPrivate>;

}  // namespace ML
