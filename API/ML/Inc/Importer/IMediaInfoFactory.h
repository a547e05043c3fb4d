#pragma once
// The import of a media file: an importer for the path, shared through the importer pool
// or made by the modules that claim the path, highest priority first.

#include "BE/IMediaInfo.h"
#include "Importer/IMediaModule.h"
#include "MF/BinaryData.h"
#include "MF/PixelAspectRatio.h"
#include "Pilvart/Strings.h"
#include "ZNK/FrameRate.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/ParamRect.h"

namespace ML {

struct IMediaInfoFactory : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("D1CDE6FB-7E90-4D4F-927D-D524641184B7");

  // inNumberedStills asks for the file as the first of a numbered still sequence (a pooled
  // importer is reused only when it agrees); inNoSetup skips the plug-in's setup. The
  // private data and preferences may come back changed (by a setup, or from the pool).
  // 0 with an importer; kMLResult_ImporterDeclined with none when the module declined;
  // kMLResult_NoImporterForFile when no module claims the path; kMLResult_ImporterStopSearch
  // when a module ended the search; else the last module's failure.
  virtual ZNK::Result CreateMediaInfo(const Pilvart::UTF16String& inPath,
                                      ZNK::FrameRate inVideoRate, ZNK::FrameRate inAudioRate,
                                      const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
                                      const MF::PixelAspectRatio& inPixelAspectRatio,
                                      bool inNumberedStills, bool& outFlag,
                                      BE::MediaInfoRef& outMediaInfo, MF::BinaryData& ioPrivateData,
                                      ImporterPreferences& ioPreferences, bool inNoSetup) = 0;
};

}  // namespace ML
