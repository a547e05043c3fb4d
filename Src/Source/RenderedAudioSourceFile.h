#pragma once
// The audio source whose samples are rendered from an audio generator (a sequence's audio,
// typically) rather than read from a media file: each step mixes one block of 65,536
// frames through the compiler mixer, writes it into the ".cfa" and folds it into the
// ".pek" beside it. Blocks not rendered yet read as silence. Progress goes to
// "ML.Station.RenderedAudioSource" (or the step's station) as the messages below.
//
// Threads: steps on the audio source queue's thread or a client's (ProcessSynchronously),
// kept apart by the step-entry counter; reads from any thread through the base. The mixer
// lives only inside steps.
//
// Results of Step: 1 more work, 0 done, -1 failed (the error is stored and the source is
// finished; what was written stays), -2 aborted (the next run starts from the first
// block). The files are never deleted here; only the file-owner operations delete them.

#include <memory>

#include "AudioSupport/CompilerMixer.h"
#include "BE/ProjectModel.h"
#include "Source/AudioSourceFileImpl.h"
#include "ZNK/File.h"
#include "ZNK/MessageImpl.h"

namespace ML {

// Each message holds the generator it is about.
class RenderedAudioSourceProcessingStarted
    : public ZNK::MessageImpl<RenderedAudioSourceProcessingStarted> {
 public:
  static constexpr char kMessageTypeName[] = "ML::RenderedAudioSourceProcessingStarted";
  explicit RenderedAudioSourceProcessingStarted(BE::AudioRenderableRef inGenerator)
      : mGenerator(std::move(inGenerator)) {}
  BE::AudioRenderableRef mGenerator;
};

class RenderedAudioSourceProcessingProgress
    : public ZNK::MessageImpl<RenderedAudioSourceProcessingProgress> {
 public:
  static constexpr char kMessageTypeName[] = "ML::RenderedAudioSourceProcessingProgress";
  RenderedAudioSourceProcessingProgress(BE::AudioRenderableRef inGenerator, float inFraction)
      : mGenerator(std::move(inGenerator)), mFraction(inFraction) {}
  BE::AudioRenderableRef mGenerator;
  float mFraction;
};

class RenderedAudioSourceProcessingFinished
    : public ZNK::MessageImpl<RenderedAudioSourceProcessingFinished> {
 public:
  static constexpr char kMessageTypeName[] = "ML::RenderedAudioSourceProcessingFinished";
  explicit RenderedAudioSourceProcessingFinished(BE::AudioRenderableRef inGenerator)
      : mGenerator(std::move(inGenerator)) {}
  BE::AudioRenderableRef mGenerator;
};

// The identity of what a generator renders over [inStart, inStart + inDuration): a hash
// seeded with "RenderedAudioSourceFile" over the generator's SerializeState bytes and the
// start's and the duration's ticks (little-endian). A null Guid without a generator.
ZNK::Guid RenderedContentGuid(const BE::AudioRenderableRef& inGenerator,
                              const ZNK::Time& inDuration, const ZNK::Time& inStart);

class RenderedAudioSourceFile final : public AudioSourceFileImpl {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("02F8A641-0380-4C13-B8E4-64B71AE34607");
  static constexpr ZNK::Guid kIID = kClassID;

  // The three ways of making one; each answers an empty reference when the initialisation
  // fails. A null generator or a rate that is not positive fails the input contract.
  // From inStart (generator time) on; a new rendering unless an earlier one of the same
  // content is found complete.
  static ZNK::InterfaceRef<RenderedAudioSourceFile> Create(BE::AudioRenderableRef inAudioGenerator,
                                                           const ZNK::Time& inDuration,
                                                           const ZNK::Time& inStart,
                                                           const ZNK::FrameRate& inFrameRate,
                                                           const Pilvart::UTF16String& inNamePath);
  // From the generator's start, trying inExistingFilePath first.
  static ZNK::InterfaceRef<RenderedAudioSourceFile> CreateFromFile(
      const Pilvart::UTF16String& inExistingFilePath, const Pilvart::UTF16String& inNamePath,
      BE::AudioRenderableRef inAudioGenerator, const ZNK::Time& inDuration,
      const ZNK::FrameRate& inFrameRate);
  // As CreateFromFile, with the content Guid of the ".pek" beside inExistingFilePath when
  // it has a readable one.
  static ZNK::InterfaceRef<RenderedAudioSourceFile> CreateKeepingFile(
      const Pilvart::UTF16String& inExistingFilePath, const Pilvart::UTF16String& inNamePath,
      BE::AudioRenderableRef inAudioGenerator, const ZNK::Time& inDuration,
      const ZNK::FrameRate& inFrameRate);

  RenderedAudioSourceFile() = default;
  ~RenderedAudioSourceFile() override;

  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  int32_t Step(bool inAbort, const ZNK::ImmutableString& inStation) override;
  ZNK::ImmutableString GetStationName() override;
  // Ends a rendering under way without finishing it; what was written stays.
  void CancelProcessing() override;
  ZNK::Guid GetContentGuid() override { return mContentGuid; }
  bool PreallocatesFile() override { return false; }
  bool ReservesFileName() override { return true; }

  const BE::AudioRenderableRef& GetGenerator() const { return mGenerator; }
  ZNK::Time GetStartTime() const { return mStartTime; }
  bool IsRendering() const { return mStarted.load(); }

 private:
  enum class Form { kNew, kFromFile, kKeepingFile };

  ZNK::Result Init(Form inForm, const Pilvart::UTF16String& inExistingFilePath,
                   const Pilvart::UTF16String& inNamePath, BE::AudioRenderableRef inAudioGenerator,
                   const ZNK::Time& inDuration, const ZNK::Time& inStart,
                   const ZNK::FrameRate& inFrameRate);

  int32_t StartRendering(const ZNK::ImmutableString& inStation);
  int32_t RenderBlock(const ZNK::ImmutableString& inStation);
  void EndRendering(int32_t inResult, const ZNK::ImmutableString& inStation);
  void ReleaseWorkingState();

  BE::AudioRenderableRef mGenerator;
  ZNK::Time mStartTime;
  std::atomic<bool> mStarted{false};
  // Set once a rendering has begun; an untouched reservation is removed with the source.
  bool mEverStarted = false;
  std::unique_ptr<CompilerMixer> mMixer;
  ZNK::FrameRate mRenderRate;
  uint32_t mRenderChannels = 0;
  std::unique_ptr<AR::AudioBuffer> mOutputBlock;
  AudioPeakFileRef mWorkingPeakFile;
  std::unique_ptr<ZNK::File> mWriter;
  ZNK::Guid mContentGuid;
};

using RenderedAudioSourceFileRef = ZNK::InterfaceRef<RenderedAudioSourceFile>;

}  // namespace ML
