#pragma once
// Messages an importer posts to its own station about the media it stands for.

#include "ZNK/MessageImpl.h"

namespace BE {

// The media's streams or state changed: listeners ask the importer again.
class MediaInfoChangedMessage : public ZNK::MessageImpl<MediaInfoChangedMessage> {
 public:
  static constexpr char kMessageTypeName[] = "BE::MediaInfoChangedMessage";
};

// The media's file is gone from disk.
class MediaInfoDeletedMessage : public ZNK::MessageImpl<MediaInfoDeletedMessage> {
 public:
  static constexpr char kMessageTypeName[] = "BE::MediaInfoDeletedMessage";
};

// The media's metadata may have changed: listeners read it again.
class MediaMetaDataChangedMessage : public ZNK::MessageImpl<MediaMetaDataChangedMessage> {
 public:
  static constexpr char kMessageTypeName[] = "BE::MediaMetaDataChangedMessage";
};

// The media's logging information (timecodes, tape names, log comment) may have changed.
class MediaMetaDataLoggingInfoChangedMessage
    : public ZNK::MessageImpl<MediaMetaDataLoggingInfoChangedMessage> {
 public:
  static constexpr char kMessageTypeName[] = "BE::MediaMetaDataLoggingInfoChangedMessage";
};

}  // namespace BE
