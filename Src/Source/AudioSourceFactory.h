#pragma once
// The import host's source factory for the project model: makes rendered audio sources
// (Source/RenderedAudioSourceFile). It keeps no state, exists once per process (built on
// first use, destroyed by its last release) and is registered under
// kAudioSourceFactoryClassID at start-up. Its operations may run on any thread.

#include "BE/ISourceFactory.h"
#include "Importer/Ostravin.h"
#include "OstravinSingleton.h"

namespace ML {

class AudioSourceFactory final : public BE::ISourceFactory {
 public:
  static constexpr ZNK::Guid kClassID = kAudioSourceFactoryClassID;

  int32_t AddRef() override { return OstravinSingleton<AudioSourceFactory>::AddRef(); }
  int32_t Release() override { return OstravinSingleton<AudioSourceFactory>::Release(); }
  // BE::ISourceFactory and ZNKUnknown; kMLResult_InterfaceNotFound for anything else.
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // Each answers the new source as AR::IAudioSourceFile, or an empty reference when its
  // initialisation failed. A null generator or a rate that is not positive fails the
  // input contract.
  void CreateRenderedAudioSource(ZNK::InterfaceRef<AR::IAudioSourceFile>& outSource,
                                 BE::AudioRenderableRef inGenerator, ZNK::Time inDuration,
                                 ZNK::Time inStart, ZNK::FrameRate inRate,
                                 Pilvart::UTF16String inNamePath) override;
  void CreateRenderedAudioSourceFromFile(ZNK::InterfaceRef<AR::IAudioSourceFile>& outSource,
                                         BE::AudioRenderableRef inGenerator, ZNK::Time inDuration,
                                         ZNK::FrameRate inRate, Pilvart::UTF16String inNamePath,
                                         Pilvart::UTF16String inExistingFilePath) override;
  void CreateRenderedAudioSourceKeepingFile(ZNK::InterfaceRef<AR::IAudioSourceFile>& outSource,
                                            BE::AudioRenderableRef inGenerator,
                                            ZNK::Time inDuration, ZNK::FrameRate inRate,
                                            Pilvart::UTF16String inNamePath,
                                            Pilvart::UTF16String inExistingFilePath) override;
  void Reserved() override {}

 private:
  friend class OstravinSingleton<AudioSourceFactory>;
  AudioSourceFactory() = default;
  ~AudioSourceFactory() = default;
};

extern template class OstravinSingleton<AudioSourceFactory>;

namespace Ostravin {
ZNK::InterfaceRef<AudioSourceFactory> GetAudioSourceFactorySingleton();
ZNK::CriticalSection& GetAudioSourceFactorySingletonLock();
// The class creator of kAudioSourceFactoryClassID: the singleton as ZNKUnknown.
void CreateAudioSourceFactoryInstance(ZNK::InterfaceRef<ZNKUnknown>& outObject);
}  // namespace Ostravin

}  // namespace ML
