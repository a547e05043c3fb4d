#pragma once
// An importer module as the rest of the host sees it: names, formats, priority and the
// creation of media info for a file.

#include <cstdint>
#include <map>
#include <vector>

#include "BE/IMediaInfo.h"
#include "Importer/FileDesc.h"
#include "MF/BinaryData.h"
#include "MF/PixelAspectRatio.h"
#include "Pilvart/Strings.h"
#include "ZNK/FrameRate.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/ParamRect.h"

namespace ML {

// Preferences handed to importers (and, for plug-ins with a setup, their dependency map).
using ImporterPreferences = std::map<Pilvart::UTF16String, Pilvart::UTF16String>;

struct IMediaModule : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("D04F7E39-5CFD-42F3-B956-2B8787BC5E52");

  virtual void GetMatchName(Pilvart::UTF16String& outName) = 0;
  virtual void GetTitle(Pilvart::UTF16String& outTitle) = 0;
  // Append to the caller's vector.
  virtual void GetSupportedFileTypes(std::vector<FileDesc>& ioFileTypes) = 0;
  virtual void GetSupportedInstanceStrings(std::vector<Pilvart::UTF16String>& ioStrings) = 0;
  virtual int32_t GetPriority() = 0;
  virtual bool CheckPriority(int32_t inPriority) = 0;
  virtual int32_t GetImporterID() = 0;
  virtual bool HasSetup() = 0;
  virtual bool CanValidatePrefs() = 0;
  virtual bool IsNoFile() = 0;
  // Creates an importer for a file (or a file-less source) and gives it out as media info.
  // inNumberedStills asks for a numbered still sequence; inNoSetup skips the plug-in's
  // setup; inByPath is true when the factory imports a file by its path.
  virtual ZNK::Result CreateMediaInfo(ZNK::InterfaceRef<BE::IMediaInfo>& outMediaInfo,
                                      const Pilvart::UTF16String& inPath, int32_t inFileType,
                                      MF::BinaryData& ioPrivateData,
                                      ImporterPreferences& ioPreferences,
                                      ZNK::FrameRate inVideoRate, ZNK::FrameRate inAudioRate,
                                      const ZNK::ParamRect<ZNK::CRect>& inFrameBounds,
                                      const MF::PixelAspectRatio& inPixelAspectRatio,
                                      bool inNumberedStills, bool& outFlag, bool inNoSetup,
                                      bool inByPath) const = 0;
};

}  // namespace ML
