#pragma once
// A media file's technical and descriptive XMP fields read and changed by path, through the
// metadata manager: reads see a write still pending, and a change is a scheduled write.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Pilvart/Strings.h"
#include "ZNK/Result.h"

namespace ML {

using MetaDataFieldList = std::vector<std::pair<std::string, std::string>>;  // name, UTF-8 value

struct MediaFileMetaData {
  MetaDataFieldList mTechnical;    // present fields only, in a fixed order
  MetaDataFieldList mDescriptive;  // present fields only, in a fixed order
  // The file's identities as an import gives them (from the XMP when reliable).
  std::string mDocumentID;
  std::string mContentStateID;
  std::string mCreatorTool;
  std::string mCreatorExtension;  // of the creator atom; empty without one
  std::string mProjectPath;
  bool mWritable = false;
};

// The names --set style callers may give: the descriptive fields and the compressors.
const std::vector<std::string>& GetSettableMetaDataFields();

// 0, or kMLResult_Failed when the file has no readable XMP (no handler, or a packet that
// does not parse); outMeta is then untouched.
ZNK::Result ReadMediaFileMetaData(const Pilvart::UTF16String& inPath, MediaFileMetaData& outMeta);

// Takes each field by the update rule (an empty value never erases, an equal one is not
// rewritten) and schedules the write. "shotDate" is an XMP date, stored as UTC.
// kMLResult_Success (nothing scheduled, inOnDone never called) when nothing changed;
// kMLResult_Failed for an unknown field, a bad value, a file without readable or writable
// XMP; else the schedule's answer, and inOnDone is told the write's result on the UI
// thread. outChanged lists the fields that were written.
ZNK::Result WriteMediaFileMetaData(const Pilvart::UTF16String& inPath,
                                   const MetaDataFieldList& inFields,
                                   std::function<void(int32_t)> inOnDone,
                                   std::vector<std::string>* outChanged = nullptr,
                                   std::string* outError = nullptr);

}  // namespace ML
