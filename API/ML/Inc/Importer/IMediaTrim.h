#pragma once
// Sizes, copies and trims of an importer's media file: query an importer (BE::IMediaInfo)
// for it. The file importer answers it. An importer keeps one progress callback at a time,
// so these operations must not overlap on one importer.

#include <cstdint>

#include "MF/BinaryData.h"
#include "Pilvart/Strings.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/Time.h"

namespace BE {
struct IMedia;
struct IProject;
}  // namespace BE

namespace ML {

struct IMediaTrim : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("33657E8F-BBA6-419F-A039-E85762A7F52B");

  // Progress as a fraction of 1; false stops the operation.
  using ProgressCallback = bool (*)(float inFraction, void* inUser);

  // The module's capabilities.
  virtual bool CanCalcSizes() = 0;
  virtual bool CanTrim() = 0;
  virtual bool CanSave() = 0;
  virtual bool CanCopy() = 0;

  // The plug-in saves the file under inSecondPath; on success that becomes the file's path.
  // kMLResult_FrameTooLarge's code (the translation of plug-in error 1) when the plug-in
  // lacks SDK version 8.
  virtual ZNK::Result SaveAs(const MF::BinaryData& inPrivateData,
                             const Pilvart::UTF16String& inFirstPath,
                             const Pilvart::UTF16String& inSecondPath, bool inFlag,
                             ProgressCallback inCallback, void* inUser) = 0;
  // The plug-in's figure when it has one, else the file's length.
  virtual ZNK::Result GetSizeOnDisk(const MF::BinaryData& inPrivateData, uint64_t& outBytes) = 0;
  virtual ZNK::Result EstimateTrimmedSize(const MF::BinaryData& inPrivateData, ZNK::Time inIn,
                                          ZNK::Time inDuration, uint64_t& outBytes) = 0;
  // Copies the file to ioDestination (the plug-in may choose another path, which is then
  // answered there). kMLResult_FileNotFound for a missing source; EINVAL of the file layer
  // (ZNK::FileResultFromErrno) when the destination is the source itself, also through a
  // hard or symbolic link. The copy keeps the
  // source's modification time; a failed or stopped copy leaves no destination file.
  // outMediaState: the destination's media-state ID as UTF-16 text.
  virtual ZNK::Result CopyFile(const MF::BinaryData& inPrivateData,
                               Pilvart::UTF16String& ioDestination, ProgressCallback inCallback,
                               void* inUser, MF::BinaryData& outMediaState) = 0;
  // The plug-in writes the range into a new file. kMLResult_Cancelled when the callback
  // stopped it; kMLResult_TrimNotPossible, kMLResult_TrimUnsupportedFormat and
  // kMLResult_TrimFailed as the plug-in answers; EINVAL onto the source itself.
  virtual ZNK::Result TrimFile(const MF::BinaryData& inPrivateData,
                               const Pilvart::UTF16String& inDestination, ZNK::Time inIn,
                               ZNK::Time inDuration, bool inFirstFlag, bool inSecondFlag,
                               ProgressCallback inCallback, void* inUser) = 0;
  // Trims the range of inMedia (a media of the project, whose importer is normally this one)
  // into inDestination, then gives the new file this file's logging data (its timecodes
  // moved by inIn) through an importer opened at the project's settings. Failure of that
  // hand-over does not change the answer. The project must not be null (input contract); a
  // project without settings raises ZNK::NullInterfaceException. kMLResult_ImporterUnsupported
  // when no master clip with a media of an importer can be made of inMedia; 0 also when
  // the callback stopped the trim; else TrimFile's answer.
  virtual ZNK::Result TrimIntoProject(const ZNK::InterfaceRef<BE::IProject>& inProject,
                                      const ZNK::InterfaceRef<BE::IMedia>& inMedia,
                                      const Pilvart::UTF16String& inDestination, ZNK::Time inIn,
                                      ZNK::Time inDuration, const MF::BinaryData& inPrivateData,
                                      bool inFirstFlag, bool inSecondFlag,
                                      ProgressCallback inCallback, void* inUser) = 0;
  // Clamps the range to the media and asks the plug-in what it can do; false when it cannot
  // trim the range (left unchanged then).
  virtual bool CheckTrimRange(const MF::BinaryData& inPrivateData, bool inFirstFlag,
                              bool inSecondFlag, ZNK::Time& ioIn, ZNK::Time& ioDuration) = 0;
  // Whether the importer of inMedia can trim it: a numbered still sequence can, a single
  // still cannot; else, when its module can trim, CheckTrimRange from 0 over the duration of
  // the media's first video (inVideo) or audio stream, inVideo as the first flag. False
  // without a media, an importer that trims, or a stream of the asked type.
  virtual bool CanTrimMedia(const ZNK::InterfaceRef<BE::IMedia>& inMedia,
                            const MF::BinaryData& inPrivateData, bool inVideo,
                            bool inSecondFlag) = 0;
  // From a plug-in operation's progress: a false answer of the caller's callback cancels
  // the plug-in's running operation.
  virtual void ReportProgress(float inFraction) = 0;
  // A numbered still sequence's frame 1 named for a trim: inName in the file's folder,
  // numbered with as many digits as the duration has frames.
  virtual Pilvart::UTF16String GetTrimmedStillFileName(const Pilvart::UTF16String& inName,
                                                       ZNK::Time inDuration) = 0;
};

}  // namespace ML
