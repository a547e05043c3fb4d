#pragma once
// What deferred indexing tells the host application, on its UI thread, through the station
// "ML.Station.ConformedAudio". The name is the indexed file's instance string.

#include <cstdint>
#include <utility>

#include "Pilvart/Strings.h"
#include "ZNK/MessageImpl.h"

namespace ML {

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

}  // namespace ML
