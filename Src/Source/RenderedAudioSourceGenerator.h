#pragma once
// Wraps a sequence's audio renderable (see Importer/AudioSequenceSourceGenerator.h): most
// operations pass on to it unchanged; PreRender also renders the sequence into a rendered
// audio source through the audio source factory, and CreateStreamRenderer plays that
// source. No lock: callers do not call PreRender and CreateStreamRenderer of one generator
// at the same time. Every passed-on operation throws ZNK::NullInterfaceException when the
// sequence has no audio renderable.

#include <atomic>
#include <vector>

#include "AR/IAudioSource.h"
#include "BE/ProjectModel.h"
#include "MF/IAbort.h"

namespace ML {

class RenderedAudioSourceGenerator final : public BE::IAudioRenderable, public MF::IAbort {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("E20A4421-71BA-4E56-A47E-37B56F9F1C6B");
  static constexpr ZNK::Guid kIID = kClassID;

  RenderedAudioSourceGenerator() = default;

  int32_t AddRef() override;
  int32_t Release() override;
  // BE::IAudioRenderable, the class ID, MF::IAbort and ZNKUnknown; else
  // kMLResult_InterfaceNotFound.
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // BE::IAudioRenderable
  int32_t GetChannelType() override;
  ZNK::FrameRate GetFrameRate() override;
  ZNK::Time GetDuration() override;
  Pilvart::UTF16String GetName() override { return {}; }
  BE::SequenceRef GetSequence() override;
  // One frame more than the sequence's renderable: the rendered file's own.
  int32_t GetLatencyFrames(const ZNK::FrameRate& inRate, int32_t inChannelType,
                           bool inRealTime) override;
  // Passes the call on; unless inAbort already says so, makes a new "Export to Tape"
  // rendered source of the whole sequence and renders it on this thread unless it is
  // finished. A failed or aborted rendering stays stored in the source.
  void PreRender(const ZNK::Time& inStart, const ZNK::Time& inEnd,
                 ZNK::InterfaceRef<MF::IAbort> inAbort) override;
  bool IsPreRendered() override;
  void InvalidatePreRender() override;
  // A stream renderer (AR::IAudioGenerator) of the rendered source into inContext (an
  // AR::IAudioRenderContext); the stream renderer factory's result. The context's
  // generator change is always balanced. ZNK::NullInterfaceException for a null context
  // or before any PreRender. A rendering that did not finish is not played as silence:
  // the sequence's own renderable is asked instead.
  ZNK::Result CreateStreamRenderer(ZNK::InterfaceRef<ZNKUnknown> inContext,
                                   ZNK::InterfaceRef<ZNKUnknown>* outGenerator) override;
  void SerializeState(std::vector<uint8_t>& ioState, int32_t inFlags) override;
  void NotifyChanged() override {}

  // MF::IAbort
  bool IsAborted() override { return false; }

  // For CreateAudioSequenceSourceGenerator.
  void Init(BE::SequenceRef inSequence);
  const ZNK::InterfaceRef<AR::IAudioSourceFile>& GetRendered() const { return mRendered; }

 private:
  ~RenderedAudioSourceGenerator();
  BE::IAudioRenderable& Renderable();

  std::atomic<int32_t> mRefCount{0};
  BE::SequenceRef mSequence;
  BE::AudioRenderableRef mRenderable;
  ZNK::InterfaceRef<AR::IAudioSourceFile> mRendered;
  // Renderings that a later PreRender replaced: one may still be playing, so their files
  // go only with the generator.
  std::vector<ZNK::InterfaceRef<AR::IAudioSourceFile>> mReplaced;
};

}  // namespace ML
