#pragma once
// Messages an importer posts to its own station and handles there on the UI thread, and the
// one it posts when it has read its media info again after indexing.

#include <cstdint>

#include "Importer/IImporterPrivate.h"
#include "Importer/IndexingMessages.h"
#include "Pilvart/Strings.h"
#include "ZNK/MessageImpl.h"

namespace ML {

// A refresh that waited for refreshes to be enabled may run now.
class RefreshMediaMessage : public ZNK::MessageImpl<RefreshMediaMessage> {
 public:
  static constexpr char kMessageTypeName[] = "ML::RefreshMediaMessage";
};

// Read the media info again: posted by the indexing twin to the importer that asked for the
// work (false), or by an importer to itself (true, which also ends its pending state).
class IndexingRefreshMessage : public ZNK::MessageImpl<IndexingRefreshMessage> {
 public:
  static constexpr char kMessageTypeName[] = "ML::IndexingRefreshMessage";
  explicit IndexingRefreshMessage(bool inClearPending) : mClearPending(inClearPending) {}
  bool mClearPending;
};

// The importer read its media info again after indexing; posted to
// "ML.Station.ImporterProcessNotification". The message holds the importer.
class ImporterIndexingComplete : public ZNK::MessageImpl<ImporterIndexingComplete> {
 public:
  static constexpr char kMessageTypeName[] = "ML::ImporterIndexingComplete";
  explicit ImporterIndexingComplete(ImporterPrivateRef inImporter)
      : mImporter(std::move(inImporter)) {}
  ImporterPrivateRef mImporter;
};

}  // namespace ML
