#pragma once
// Messages of the importer family: those an importer posts to its own station and handles
// there on the UI thread, and the progress of deferred indexing.

#include <cstdint>

#include "Importer/IImporterPrivate.h"
#include "Pilvart/Strings.h"
#include "ZNK/MessageImpl.h"

namespace ML {

// A refresh that waited for refreshes to be enabled may run now.
class RefreshMediaMessage : public ZNK::MessageImpl<RefreshMediaMessage> {
 public:
  static constexpr char kMessageTypeName[] = "ML::RefreshMediaMessage";
};

// Deferred indexing of the file whose importer has this instance string, posted to
// "ML.Station.ConformedAudio".
class IndexingStarted : public ZNK::MessageImpl<IndexingStarted> {
 public:
  static constexpr char kMessageTypeName[] = "ML::IndexingStarted";
  explicit IndexingStarted(Pilvart::UTF16String inName) : mName(std::move(inName)) {}
  Pilvart::UTF16String mName;
};

class IndexingProgress : public ZNK::MessageImpl<IndexingProgress> {
 public:
  static constexpr char kMessageTypeName[] = "ML::IndexingProgress";
  IndexingProgress(Pilvart::UTF16String inName, float inProgress)
      : mName(std::move(inName)), mProgress(inProgress) {}
  Pilvart::UTF16String mName;
  float mProgress;  // 0 to 1, as the plug-in reported it
};

// Posted at the end of every run that posted IndexingStarted, after a failure too.
class IndexingFinished : public ZNK::MessageImpl<IndexingFinished> {
 public:
  static constexpr char kMessageTypeName[] = "ML::IndexingFinished";
  explicit IndexingFinished(Pilvart::UTF16String inName) : mName(std::move(inName)) {}
  Pilvart::UTF16String mName;
};

class IndexingFailed : public ZNK::MessageImpl<IndexingFailed> {
 public:
  static constexpr char kMessageTypeName[] = "ML::IndexingFailed";
  IndexingFailed(Pilvart::UTF16String inName, int32_t inResult)
      : mName(std::move(inName)), mResult(inResult) {}
  Pilvart::UTF16String mName;
  int32_t mResult;  // a result code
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
