/*
 * Answers requests for rendered audio sources by handing each one to a creation function of
 * RenderedAudioSourceFile and passing the result back as AR::IAudioSourceFile. Object lifetime and
 * reference counting lie with OstravinSingleton, so the class creator at the end hands out the
 * same shared object as the singleton getter.
 */
#include "Source/AudioSourceFactory.h"

#include "AR/IAudioSource.h"
#include "Importer/ResultCodes.h"
#include "Source/RenderedAudioSourceFile.h"
#include "ZNK/Exception.h"

namespace ML {

// Pairs with the extern template declaration in the header, so the singleton's members are
// instantiated in this translation unit.
template class OstravinSingleton<AudioSourceFactory>;

namespace {

ZNK::InterfaceRef<AR::IAudioSourceFile> AsSourceFile(const RenderedAudioSourceFileRef& inSource) {
  return ZNK::InterfaceRef<AR::IAudioSourceFile>(inSource);
}

}  // namespace

ZNK::Result AudioSourceFactory::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (!outInterface) return kMLResult_InterfaceNotFound;
  if (inIID != BE::ISourceFactory::kIID && inIID != ZNKUnknown::kIID) {
    *outInterface = nullptr;
    return kMLResult_InterfaceNotFound;
  }
  *outInterface = static_cast<BE::ISourceFactory*>(this);
  // The pointer handed out counts as a reference that the caller has to release.
  AddRef();
  return ZNK::kSuccess;
}

void AudioSourceFactory::CreateRenderedAudioSource(
    ZNK::InterfaceRef<AR::IAudioSourceFile>& outSource, BE::AudioRenderableRef inGenerator,
    ZNK::Time inDuration, ZNK::Time inStart, ZNK::FrameRate inRate,
    Pilvart::UTF16String inNamePath) {
  outSource = AsSourceFile(RenderedAudioSourceFile::Create(std::move(inGenerator), inDuration,
                                                           inStart, inRate, inNamePath));
}

void AudioSourceFactory::CreateRenderedAudioSourceFromFile(
    ZNK::InterfaceRef<AR::IAudioSourceFile>& outSource, BE::AudioRenderableRef inGenerator,
    ZNK::Time inDuration, ZNK::FrameRate inRate, Pilvart::UTF16String inNamePath,
    Pilvart::UTF16String inExistingFilePath) {
  // The existing path goes before the name path here, the reverse of this method's own parameters.
  // Both have the same string type, so the compiler would accept a swap.
  outSource = AsSourceFile(RenderedAudioSourceFile::CreateFromFile(
      inExistingFilePath, inNamePath, std::move(inGenerator), inDuration, inRate));
}

void AudioSourceFactory::CreateRenderedAudioSourceKeepingFile(
    ZNK::InterfaceRef<AR::IAudioSourceFile>& outSource, BE::AudioRenderableRef inGenerator,
    ZNK::Time inDuration, ZNK::FrameRate inRate, Pilvart::UTF16String inNamePath,
    Pilvart::UTF16String inExistingFilePath) {
  outSource = AsSourceFile(RenderedAudioSourceFile::CreateKeepingFile(
      inExistingFilePath, inNamePath, std::move(inGenerator), inDuration, inRate));
}

namespace Ostravin {

ZNK::InterfaceRef<AudioSourceFactory> GetAudioSourceFactorySingleton() {
  return OstravinSingleton<AudioSourceFactory>::Get();
}

ZNK::CriticalSection& GetAudioSourceFactorySingletonLock() {
  return OstravinSingleton<AudioSourceFactory>::GetLock();
}

void CreateAudioSourceFactoryInstance(ZNK::InterfaceRef<ZNKUnknown>& outObject) {
  // The local reference keeps the singleton alive until outObject holds its own.
  ZNK::InterfaceRef<AudioSourceFactory> factory = GetAudioSourceFactorySingleton();
  outObject = ZNK::InterfaceRef<ZNKUnknown>(static_cast<BE::ISourceFactory*>(factory.Get()));
  if (!outObject) throw ZNK::InterfaceNotFoundException();
}

}  // namespace Ostravin

}  // namespace ML
