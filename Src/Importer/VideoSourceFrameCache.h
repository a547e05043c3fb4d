#pragma once
// A video stream's front end to the shared frame cache: turns (stream Guid, frame format,
// frame number, the importer's private data) into a cache key, and stores and finds
// frames under it. It holds no frames and no lock: the shared cache keeps and guards
// them, and a key depends on its arguments only.

#include <cstdint>
#include <vector>

#include "BE/FrameFormat.h"
#include "MF/BinaryData.h"
#include "Pilvart/Strings.h"
#include "VF/IVideoFrame.h"
#include "ZNK/Guid.h"
#include "ZNK/Object.h"

namespace ML {

struct IVideoSourceFrameCache : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("AA5C308A-3B81-4ECE-B16B-1326ACE62D84");
};

class VideoSourceFrameCache final : public ZNK::Object<IVideoSourceFrameCache> {
 public:
  static constexpr int32_t kCachePriority = 4;

  VideoSourceFrameCache();

  // The key of one frame; the same pieces give the same key within a process.
  static ZNK::Guid MakeKey(const ZNK::Guid& inStreamGuid, const BE::FrameFormat& inFormat,
                           uint32_t inFrameNumber, const MF::BinaryData& inPrivateData);

  // Stores the frame under its own format and bounds (the name is not used), then calls
  // the host's frame-caching hook. ZNK::NullInterfaceException for a null frame.
  void CacheFrame(uint32_t inFrameNumber, MF::VideoFrameRef inFrame,
                  const Pilvart::UTF16String& inName, const MF::BinaryData& inPrivateData,
                  ZNK::Guid inStreamGuid);
  // The first of the formats, in order, that is cached; null for none.
  MF::VideoFrameRef FindFrame(uint32_t inFrameNumber, const std::vector<BE::FrameFormat>& inFormats,
                              const MF::BinaryData& inPrivateData, ZNK::Guid inStreamGuid);

  const ZNK::Guid& GetUniqueID() const { return mUniqueID; }

 private:
  ZNK::Guid mUniqueID;
};

using VideoSourceFrameCacheRef = ZNK::InterfaceRef<VideoSourceFrameCache>;

}  // namespace ML
