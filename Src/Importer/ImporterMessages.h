#pragma once
// Messages an importer posts to its own station, handled there on the UI thread.

#include "ZNK/MessageImpl.h"

namespace ML {

// A refresh that waited for refreshes to be enabled may run now.
class RefreshMediaMessage : public ZNK::MessageImpl<RefreshMediaMessage> {
 public:
  static constexpr char kMessageTypeName[] = "ML::RefreshMediaMessage";
};

}  // namespace ML
