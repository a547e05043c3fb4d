/*
 * Offers a sequence's audio as a renderable that can be rendered to a file ahead of playback. Init
 * fetches the sequence's own renderable, and the plain queries are forwarded to it. PreRender
 * makes a rendered source and fills it synchronously; CreateStreamRenderer then plays from that
 * source, or falls back to the sequence's renderable when the source is unfinished or failed.
 * PreRender must therefore come first, as CreateStreamRenderer throws without a rendered source.
 * The generator owns the files it has rendered and deletes them when it is destroyed.
 */
#include "Source/RenderedAudioSourceGenerator.h"

#include "AR/AudioRenderer.h"
#include "BE/IFileOwner.h"
#include "BE/ISourceFactory.h"
#include "Importer/AudioSequenceSourceGenerator.h"
#include "Importer/ResultCodes.h"
#include "Pilvart/Contract.h"
#include "Source/AudioSourceFactory.h"
#include "ZNK/ClassFactory.h"
#include "ZNK/Exception.h"

namespace ML {

namespace {

const char16_t kRenderedName[] = u"Export to Tape";

// Ends the context's generator change however the caller leaves.
class GeneratorChange {
 public:
  // Holds the context by reference, so the context must outlive this object; in
  // CreateStreamRenderer it is declared first and so destroyed last.
  explicit GeneratorChange(AR::IAudioRenderContext& inContext) : mContext(inContext) {
    mContext.BeginGeneratorChange();
  }
  ~GeneratorChange() { mContext.EndGeneratorChange(); }
  GeneratorChange(const GeneratorChange&) = delete;
  GeneratorChange& operator=(const GeneratorChange&) = delete;

 private:
  AR::IAudioRenderContext& mContext;
};

// A destructor must not throw: a source that cannot delete its files keeps them.
void DeleteRenderedFiles(const ZNK::InterfaceRef<AR::IAudioSourceFile>& inSource) noexcept {
  try {
    auto owner = ZNK::InterfaceRef<BE::IFileOwner>::Query(inSource.Get());
    if (owner) owner->DeleteFiles();
  } catch (...) {
  }
}

}  // namespace

int32_t RenderedAudioSourceGenerator::AddRef() { return mRefCount.fetch_add(1) + 1; }

int32_t RenderedAudioSourceGenerator::Release() {
  // Works on the value the subtraction returned, so only the thread that takes the count from 1 to
  // 0 deletes, and no member is read after the delete.
  const int32_t left = mRefCount.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

ZNK::Result RenderedAudioSourceGenerator::QueryInterface(const ZNK::Guid& inIID,
                                                         void** outInterface) {
  if (!outInterface) return kMLResult_InterfaceNotFound;
  // The casts matter because the two interfaces are separate bases with addresses of their own.
  // ZNKUnknown is answered through IAudioRenderable each time, so callers can compare that pointer
  // to tell whether two interfaces belong to one object.
  if (inIID == BE::IAudioRenderable::kIID || inIID == kClassID || inIID == ZNKUnknown::kIID)
    *outInterface = static_cast<BE::IAudioRenderable*>(this);
  else if (inIID == MF::IAbort::kIID)
    *outInterface = static_cast<MF::IAbort*>(this);
  else {
    *outInterface = nullptr;
    return kMLResult_InterfaceNotFound;
  }
  AddRef();
  return ZNK::kSuccess;
}

RenderedAudioSourceGenerator::~RenderedAudioSourceGenerator() {
  for (const auto& replaced : mReplaced) DeleteRenderedFiles(replaced);
  if (mRendered) DeleteRenderedFiles(mRendered);
}

void RenderedAudioSourceGenerator::Init(BE::SequenceRef inSequence) {
  mSequence = std::move(inSequence);
  // Only a missing sequence is refused here. A missing renderable shows later, when Renderable()
  // throws on first use.
  if (!mSequence) throw ZNK::NullInterfaceException();
  ZNK::InterfaceRef<ZNKUnknown> renderable;
  mSequence->GetRenderable(renderable, BE::kMediaType_Audio);
  mRenderable = BE::AudioRenderableRef::Query(renderable.Get());
}

BE::IAudioRenderable& RenderedAudioSourceGenerator::Renderable() {
  if (!mRenderable) throw ZNK::NullInterfaceException();
  return *mRenderable;
}

int32_t RenderedAudioSourceGenerator::GetChannelType() { return Renderable().GetChannelType(); }
ZNK::FrameRate RenderedAudioSourceGenerator::GetFrameRate() { return Renderable().GetFrameRate(); }
ZNK::Time RenderedAudioSourceGenerator::GetDuration() { return Renderable().GetDuration(); }
BE::SequenceRef RenderedAudioSourceGenerator::GetSequence() { return Renderable().GetSequence(); }

int32_t RenderedAudioSourceGenerator::GetLatencyFrames(const ZNK::FrameRate& inRate,
                                                       int32_t inChannelType, bool inRealTime) {
  // One frame more than the sequence's renderable reports: 512 becomes 513.
  return Renderable().GetLatencyFrames(inRate, inChannelType, inRealTime) + 1;
}

bool RenderedAudioSourceGenerator::IsPreRendered() { return Renderable().IsPreRendered(); }
void RenderedAudioSourceGenerator::InvalidatePreRender() { Renderable().InvalidatePreRender(); }

void RenderedAudioSourceGenerator::SerializeState(std::vector<uint8_t>& ioState, int32_t inFlags) {
  Renderable().SerializeState(ioState, inFlags);
}

void RenderedAudioSourceGenerator::PreRender(const ZNK::Time& inStart, const ZNK::Time& inEnd,
                                             ZNK::InterfaceRef<MF::IAbort> inAbort) {
  Renderable().PreRender(inStart, inEnd, inAbort);
  // An abort during the sequence's own pre-render leaves mRendered untouched, so an earlier
  // rendering stays in use.
  if (inAbort && inAbort->IsAborted()) return;
  // Through its class ID, which start-up registers for the singleton; without start-up,
  // the singleton itself.
  ZNK::InterfaceRef<ZNKUnknown> object = ZNK::CreateClassInstanceRef(kAudioSourceFactoryClassID);
  if (!object)
    object = ZNK::InterfaceRef<ZNKUnknown>(
        static_cast<BE::ISourceFactory*>(Ostravin::GetAudioSourceFactorySingleton().Get()));
  auto factory = BE::SourceFactoryRef::Query(object.Get());
  if (!mRenderable || !mSequence || !factory) throw ZNK::NullInterfaceException();
  ZNK::Time duration;
  mSequence->GetDuration(duration);
  ZNK::InterfaceRef<AR::IAudioSourceFile> rendered;
  // Renders mRenderable, not this object, from time zero over the sequence's present duration.
  factory->CreateRenderedAudioSource(rendered, mRenderable, duration, ZNK::kTime_Zero,
                                     mRenderable->GetFrameRate(), kRenderedName);
  // Stream renderers handed out earlier may still read the old source, so it is kept, files
  // included, until the destructor runs.
  if (mRendered) mReplaced.push_back(std::move(mRendered));
  mRendered = std::move(rendered);
  // A source that is already complete needs no work. The result is not looked at here:
  // CreateStreamRenderer checks for an unfinished or failed source itself.
  if (mRendered && !mRendered->IsFinished(false))
    mRendered->ProcessSynchronously(inAbort, ZNK::ImmutableString());
}

ZNK::Result RenderedAudioSourceGenerator::CreateStreamRenderer(
    ZNK::InterfaceRef<ZNKUnknown> inContext, ZNK::InterfaceRef<ZNKUnknown>* outGenerator) {
  auto context = ZNK::InterfaceRef<AR::IAudioRenderContext>::Query(inContext.Get());
  if (!context) throw ZNK::NullInterfaceException();
  // Covers both ways of making a renderer below, and ends the change when something throws.
  GeneratorChange change(*context);
  auto source = ZNK::InterfaceRef<AR::IAudioSource>::Query(mRendered.Get());
  if (!source) throw ZNK::NullInterfaceException();
  // Partial silence would play as if it were the sequence; its own renderable answers
  // instead, and says so when it cannot play.
  if (!mRendered->IsFinished(false) || ZNK::Failed(mRendered->GetError()))
    return Renderable().CreateStreamRenderer(inContext, outGenerator);
  ZNK::InterfaceRef<AR::IAudioGenerator> generator;
  const ZNK::Result result = AR::AudioRendererFactory::CreateAudioStreamRenderer(
      context, source->GetFrameRate(), source, AR::AudioRendererFactory::kPlayWholeSource, 1.0,
      nullptr, &generator);
  // outGenerator may be null, in which case the caller gets only the result.
  if (outGenerator) *outGenerator = ZNK::InterfaceRef<ZNKUnknown>(generator);
  return result;
}

BE::AudioRenderableRef CreateAudioSequenceSourceGenerator(BE::SequenceRef inSequence) {
  // The reference owns the object before Init runs, so a throw from Init releases it.
  ZNK::InterfaceRef<RenderedAudioSourceGenerator> generator(new RenderedAudioSourceGenerator);
  PLV_INPUT_CONTRACT(inSequence != NULL);
  generator->Init(std::move(inSequence));
  return BE::AudioRenderableRef(static_cast<BE::IAudioRenderable*>(generator.Get()));
}

}  // namespace ML
