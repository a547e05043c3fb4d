#include "Indexing.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <future>
#include <string>

#include "Importer/ImporterDeferredProcessing.h"
#include "Importer/IndexingMessages.h"
#include "Importer/Ostravin.h"
#include "ZNK/Listener.h"
#include "ZNK/StationUtils.h"
#include "ZNK/UIThread.h"

namespace OstravinTool {
namespace {

constexpr int kBarWidth = 30;

class IndexingView final : public ZNK::Listener {
 public:
  IndexingView(std::FILE* inOutput, bool inProgressBar)
      : mOutput(inOutput), mProgressBar(inProgressBar) {
    ZNK::StationUtils::AddListener(ML::kStationConformedAudio, this);
  }
  ~IndexingView() override { ZNK::StationUtils::RemoveListener(ML::kStationConformedAudio, this); }

  void HandleMessage(const Pilvart::UTF16String&, const ZNK::Message& inMessage) override {
    if (auto* started = ZNK::MessageCast<ML::IndexingStarted>(inMessage)) {
      Show(started->mName, 0, "started");
    } else if (auto* progress = ZNK::MessageCast<ML::IndexingProgress>(inMessage)) {
      // The plug-in's number: kept inside the bar whatever it says.
      const float fraction = std::isfinite(progress->mProgress)
                                 ? std::fmin(1.0f, std::fmax(0.0f, progress->mProgress))
                                 : 0.0f;
      Show(progress->mName, fraction, nullptr);
    } else if (auto* failed = ZNK::MessageCast<ML::IndexingFailed>(inMessage)) {
      char text[32];
      std::snprintf(text, sizeof text, "failed 0x%08" PRIx32, uint32_t(failed->mResult));
      Show(failed->mName, mFraction, text);
      mFailed = true;
    } else if (auto* finished = ZNK::MessageCast<ML::IndexingFinished>(inMessage)) {
      Show(finished->mName, mFraction, "finished");
      if (mProgressBar) std::fprintf(mOutput, "\n");
    }
    std::fflush(mOutput);
  }

  bool Failed() const { return mFailed; }

 private:
  // On a terminal one line per file, drawn again in place; otherwise a line per message.
  void Show(const Pilvart::UTF16String& inName, float inFraction, const char* inEvent) {
    mFraction = inFraction;
    const std::string name = Pilvart::UTF16to8(inName);
    const int percent = int(std::lround(inFraction * 100));
    if (!mProgressBar) {
      if (inEvent)
        std::fprintf(mOutput, "indexing %s: %s\n", name.c_str(), inEvent);
      else
        std::fprintf(mOutput, "indexing %s: %d%%\n", name.c_str(), percent);
      return;
    }
    const int filled = int(std::lround(inFraction * kBarWidth));
    // Padded, so that a shorter line covers the longer one drawn before.
    std::fprintf(mOutput, "\rindexing %s [%s%s] %3d%% %-20s", name.c_str(),
                 std::string(filled, '#').c_str(), std::string(kBarWidth - filled, ' ').c_str(),
                 percent, inEvent ? inEvent : "");
  }

  std::FILE* mOutput;
  bool mProgressBar;
  float mFraction = 0;
  bool mFailed = false;
};

}  // namespace

int FinishIndexing(std::FILE* inOutput, bool inProgressBar) {
  ZNK::InterfaceRef<ZNK::ThreadedWorkQueue> queue = ML::GetDeferredMediaProcessingQueue();
  if (!queue) return 0;
  IndexingView view(inOutput, inProgressBar);
  // A finished run may make the importer read its media info again, and that may ask for
  // more indexing: done only once the queue is idle and nothing is left to deliver.
  for (;;) {
    auto idle = std::async(std::launch::async, [&queue] { queue->WaitUntilIdle(); });
    while (idle.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout)
      ZNK::UIThread::Pump();
    while (ZNK::UIThread::GetPendingCount() > 0 && ZNK::UIThread::Pump() > 0) {
    }
    if (queue->GetPendingCount() == 0) break;
  }
  return view.Failed() ? 1 : 0;
}

}  // namespace OstravinTool
