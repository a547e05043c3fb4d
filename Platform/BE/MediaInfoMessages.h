#pragma once
// Messages an importer posts to its own station about the media it stands for.

#include "ZNK/MessageImpl.h"

namespace BE {

// The media's streams or state changed: listeners ask the importer again.
class MediaInfoChangedMessage : public ZNK::MessageImpl<MediaInfoChangedMessage> {
 public:
  static constexpr char kMessageTypeName[] = "BE::MediaInfoChangedMessage";
};

}  // namespace BE
