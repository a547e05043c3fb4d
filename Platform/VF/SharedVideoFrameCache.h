#pragma once
// The process-wide cache of decoded frames, keyed by Guid. Frames are stored read-only;
// the bytes of all frames stay under a cap by dropping the lowest priority first and,
// within a priority, the frame used longest ago. Thread-safe.

#include <cstdint>

#include "VF/IVideoFrame.h"
#include "ZNK/Guid.h"

namespace VF::SharedVideoFrameCache {

inline constexpr int64_t kDefaultByteCap = int64_t(512) << 20;

// Stores inFrame under inKey (replacing what the key held) and marks it read-only. A
// null frame, or one larger than the whole cap, is not stored.
void InsertIntoCache(const MF::VideoFrameRef& inFrame, const ZNK::Guid& inKey, int32_t inPriority);
// The frame under the key, or null; a hit counts as a use.
MF::VideoFrameRef RetrieveFromCache(const ZNK::Guid& inKey);

// Lowering the cap drops frames at once.
void SetByteCap(int64_t inBytes);
int64_t GetByteCap();
int64_t GetByteCount();
int32_t GetEntryCount();
void Clear();

}  // namespace VF::SharedVideoFrameCache
