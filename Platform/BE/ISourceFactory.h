#pragma once
// What the project model asks for audio files rendered from an audio generator (the
// audio of a sequence, typically). The import host supplies the implementation.

#include "BE/ProjectModel.h"
#include "Pilvart/Strings.h"
#include "ZNK/FrameRate.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/Time.h"

namespace AR {
struct IAudioSourceFile;
}

namespace BE {

struct ISourceFactory : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("8CB557CD-DF46-4F00-9260-857E0FDC6572");

  // Each answers the new rendered source, or an empty reference when it could not be made.
  // inDuration of the generator's audio, from inStart (generator time) on, at inRate; the
  // file is named after inNamePath's file part.
  virtual void CreateRenderedAudioSource(ZNK::InterfaceRef<AR::IAudioSourceFile>& outSource,
                                         AudioRenderableRef inGenerator, ZNK::Time inDuration,
                                         ZNK::Time inStart, ZNK::FrameRate inRate,
                                         Pilvart::UTF16String inNamePath) = 0;
  // The same from the generator's start, trying inExistingFilePath first for a finished
  // rendering of the same content.
  virtual void CreateRenderedAudioSourceFromFile(ZNK::InterfaceRef<AR::IAudioSourceFile>& outSource,
                                                 AudioRenderableRef inGenerator,
                                                 ZNK::Time inDuration, ZNK::FrameRate inRate,
                                                 Pilvart::UTF16String inNamePath,
                                                 Pilvart::UTF16String inExistingFilePath) = 0;
  // As the one before, but the content is that of the ".pek" beside inExistingFilePath when
  // it has one: a file rendered from an older state of the generator is still accepted.
  virtual void CreateRenderedAudioSourceKeepingFile(
      ZNK::InterfaceRef<AR::IAudioSourceFile>& outSource, AudioRenderableRef inGenerator,
      ZNK::Time inDuration, ZNK::FrameRate inRate, Pilvart::UTF16String inNamePath,
      Pilvart::UTF16String inExistingFilePath) = 0;
  // Kept for the callers' table of operations; does nothing.
  virtual void Reserved() = 0;
};

using SourceFactoryRef = ZNK::InterfaceRef<ISourceFactory>;

}  // namespace BE
