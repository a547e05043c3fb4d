#pragma once
// The importer factory as the rest of the host sees it: the registry of importer modules
// and the creator of importers for a module and an instance string.

#include <cstdint>
#include <vector>

#include "BE/IMediaInfo.h"
#include "Importer/IMediaModule.h"
#include "MF/BinaryData.h"
#include "MF/PixelAspectRatio.h"
#include "Pilvart/Strings.h"
#include "ZNK/FrameRate.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/ParamRect.h"

namespace ML {

using MediaModuleRef = ZNK::InterfaceRef<IMediaModule>;
using MediaModuleList = std::vector<MediaModuleRef>;

struct IImporterFactory : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("8DB73A9C-526F-4145-B454-98603C920FC2");

  // Registers the module's formats (extensions and cross references) and lists it.
  virtual void RegisterModule(const MediaModuleRef& inModule) = 0;
  // Each appends to the caller's vector, in the order the modules were listed. The
  // still, audio-only and audio-and-video lists hold each module at most once.
  virtual void GetModules(MediaModuleList& ioModules) = 0;
  virtual void GetSyntheticModules(MediaModuleList& ioModules) = 0;
  virtual void GetStillModules(MediaModuleList& ioModules) = 0;
  virtual void GetAudioOnlyModules(MediaModuleList& ioModules) = 0;
  virtual void GetAudioVideoModules(MediaModuleList& ioModules) = 0;

  // An importer of the module for the instance string (a file type in decimal) and path;
  // not pooled. A declining module gives kMLResult_ImporterGeneralError.
  virtual ZNK::Result CreateImporter(
      const MediaModuleRef& inMediaModule, const Pilvart::UTF16String& inInstanceString,
      const Pilvart::UTF16String& inPath, ZNK::FrameRate inVideoRate, ZNK::FrameRate inAudioRate,
      const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
      const MF::PixelAspectRatio& inPixelAspectRatio, MF::BinaryData& ioPrivateData,
      ImporterPreferences& ioPreferences, BE::MediaInfoRef& outMediaInfo) = 0;
  // The same with the first listed module whose match name begins with inMatchName;
  // kMLResult_NoImporterForFile when there is none.
  virtual ZNK::Result CreateImporterForInstanceString(
      const Pilvart::UTF16String& inMatchName, const Pilvart::UTF16String& inInstanceString,
      ZNK::FrameRate inVideoRate, ZNK::FrameRate inAudioRate,
      const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
      const MF::PixelAspectRatio& inPixelAspectRatio, MF::BinaryData& ioPrivateData,
      ImporterPreferences& ioPreferences, BE::MediaInfoRef& outMediaInfo,
      const Pilvart::UTF16String& inPath) = 0;
  // The first listed module whose importer ID is the instance string's number (or that
  // number byte-reversed); else the highest-priority module of that number as a file type.
  virtual MediaModuleRef FindModuleForInstanceString(
      const Pilvart::UTF16String& inInstanceString) = 0;

  virtual bool IsStillFileType(int32_t inFileType) = 0;
  virtual bool IsStillFilePath(const Pilvart::UTF16String& inPath) = 0;
  virtual bool IsSyntheticInstanceString(const Pilvart::UTF16String& inInstanceString) = 0;
  // From now on new importers are not pooled.
  virtual void SetDoNotPool() = 0;
};

}  // namespace ML
