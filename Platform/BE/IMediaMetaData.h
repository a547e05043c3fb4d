#pragma once
// The metadata of an opened media file as the project model sees it. Operations are added
// as the host's importers come to supply them.

#include <cstdint>
#include <utility>
#include <vector>

#include "MF/BinaryData.h"
#include "MF/PixelAspectRatio.h"
#include "Pilvart/Strings.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/Time.h"

// The fixed atom records a plug-in is handed (SDK/ImporterMetaData.h).
struct CreatorAtomRecord;
struct ProjectLinkAtomRecord;

namespace BE {

struct IMediaMetaData : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("3DFB9242-8F68-485C-B136-6D308E733F1C");

  // What the file's metadata says; MF::kPixelAspectRatio_Unknown when it says nothing.
  virtual MF::PixelAspectRatio GetPixelAspectRatio() = 0;
  // An MF::FieldType; MF::kFieldType_Unknown when the metadata says nothing.
  virtual int32_t GetFieldOrder() = 0;
  // Whether the host may write the file's metadata now.
  virtual bool CanWriteMetaData() { return false; }

  // The defaults below stand for metadata that says nothing and cannot be changed.
  static constexpr ZNK::Result kNotSupported = static_cast<ZNK::Result>(0xa00f0001u);

  // Raw metadata: type 0 the plug-in's blob under a four-character key, type 1 the file's
  // XMP packet; any other type answers 0xa00f0001.
  virtual ZNK::Result GetMetaData(const MF::BinaryData& /*inPrivateData*/, int32_t /*inType*/,
                                  uint32_t /*inKey*/, MF::BinaryData& /*outBytes*/) {
    return kNotSupported;
  }
  virtual ZNK::Result SetMetaData(const MF::BinaryData& /*inPrivateData*/, int32_t /*inType*/,
                                  uint32_t /*inKey*/, const MF::BinaryData& /*inBytes*/) {
    return kNotSupported;
  }
  // The atoms as fixed records; a get leaves the record alone when the file has none.
  virtual ZNK::Result GetCreatorAtom(const MF::BinaryData&, CreatorAtomRecord*) {
    return kNotSupported;
  }
  virtual ZNK::Result SetCreatorAtom(const MF::BinaryData&, const CreatorAtomRecord*) {
    return kNotSupported;
  }
  virtual ZNK::Result GetProjectLinkAtom(const MF::BinaryData&, ProjectLinkAtomRecord*) {
    return kNotSupported;
  }
  virtual ZNK::Result SetProjectLinkAtom(const MF::BinaryData&, const ProjectLinkAtomRecord*) {
    return kNotSupported;
  }

  // The logging information; invalid times and empty texts until read.
  virtual ZNK::Time GetStartTimecode() { return ZNK::kTime_Invalid; }
  virtual ZNK::Time GetAltTimecode() { return ZNK::kTime_Invalid; }
  virtual Pilvart::UTF16String GetLogComment() { return {}; }
  virtual Pilvart::UTF16String GetTapeName() { return {}; }
  virtual Pilvart::UTF16String GetAltTapeName() { return {}; }
  virtual bool GetIsDropFrame() { return false; }
  virtual bool GetHasTimecodes() { return false; }
  virtual std::vector<std::pair<ZNK::Time, ZNK::Time>> GetTimeRanges() { return {}; }
  virtual bool GetPreviewRenderOriginalHadNoAlpha() { return false; }
  // Whether a write of the metadata would be attempted now.
  virtual bool IsMetaDataWritable() { return false; }
};

using MediaMetaDataRef = ZNK::InterfaceRef<IMediaMetaData>;

}  // namespace BE
