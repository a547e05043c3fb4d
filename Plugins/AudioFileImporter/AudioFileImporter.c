/*
 * The importer of audio files over libsndfile. It describes itself and its formats; the
 * formats are those of the library's build that this plug-in knows file types for.
 */

#include <sndfile.h>
#include <string.h>

#include "SDK/ImporterSDK.h"

#define AFI_FILE_TYPE(a, b, c, d) \
  ((int32_t)((uint32_t)(a) | (uint32_t)(b) << 8 | (uint32_t)(c) << 16 | (uint32_t)(d) << 24))

typedef struct AudioFormat {
  int32_t fileType;
  int majorFormat; /* libsndfile's SF_FORMAT_... */
  const char* name;
  const char* shortName;
  const char* extensions[3]; /* without dot; NULL ends the list */
} AudioFormat;

static const AudioFormat kFormats[] = {
    {AFI_FILE_TYPE('W', 'A', 'V', 'E'), SF_FORMAT_WAV, "WAVE audio", "WAV", {"wav", "wave", NULL}},
    {AFI_FILE_TYPE('A', 'I', 'F', 'F'),
     SF_FORMAT_AIFF,
     "AIFF audio",
     "AIFF",
     {"aif", "aiff", NULL}},
    {AFI_FILE_TYPE('F', 'L', 'A', 'C'), SF_FORMAT_FLAC, "FLAC audio", "FLAC", {"flac", NULL, NULL}},
    {AFI_FILE_TYPE('O', 'G', 'G', ' '), SF_FORMAT_OGG, "Ogg audio", "Ogg", {"ogg", "oga", NULL}},
    {AFI_FILE_TYPE('C', 'A', 'F', ' '),
     SF_FORMAT_CAF,
     "Core audio format",
     "CAF",
     {"caf", NULL, NULL}},
};
enum { kFormatCount = sizeof kFormats / sizeof kFormats[0] };

/* Whether this build of libsndfile reads the major format at all. */
static int LibraryReads(int inMajorFormat) {
  int count = 0;
  if (sf_command(NULL, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count) != 0) return 0;
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info;
    memset(&info, 0, sizeof info);
    info.format = i;
    if (sf_command(NULL, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 &&
        (info.format & SF_FORMAT_TYPEMASK) == inMajorFormat)
      return 1;
  }
  return 0;
}

static void CopyText(char* outField, size_t inFieldSize, const char* inText) {
  size_t length = strlen(inText);
  if (length >= inFieldSize) length = inFieldSize - 1;
  memcpy(outField, inText, length);
  outField[length] = '\0';
}

/* The index-th format that the library reads. */
static const AudioFormat* FormatAt(int32_t inIndex) {
  int32_t seen = 0;
  for (int i = 0; i < kFormatCount; ++i) {
    if (!LibraryReads(kFormats[i].majorFormat)) continue;
    if (seen++ == inIndex) return &kFormats[i];
  }
  return NULL;
}

static int32_t DescribeFormat(intptr_t inIndex, ImporterFormatRecord* outRecord) {
  const AudioFormat* format =
      inIndex >= 0 && inIndex < kFormatCount ? FormatAt((int32_t)inIndex) : NULL;
  if (!format || !outRecord) return kImporterErrorNoMoreFormats;
  outRecord->fileType = format->fileType;
  outRecord->flags = kImporterFormatFlagAudioOnly;
  CopyText(outRecord->formatName, sizeof outRecord->formatName, format->name);
  CopyText(outRecord->formatShortName, sizeof outRecord->formatShortName, format->shortName);
  /* Each extension NUL-terminated, an empty one last. */
  size_t at = 0;
  for (int e = 0; e < 3 && format->extensions[e]; ++e) {
    size_t length = strlen(format->extensions[e]);
    if (at + length + 2 > sizeof outRecord->extensionList) break;
    memcpy(outRecord->extensionList + at, format->extensions[e], length + 1);
    at += length + 1;
  }
  outRecord->extensionList[at] = '\0';
  return kImporterErrorNone;
}

IMP_EXPORT int32_t xImportEntry(int32_t inSelector, ImporterStandardParms* inStdParms,
                                void* inParam1, void* inParam2) {
  (void)inStdParms;
  switch (inSelector) {
    case kImporterSelectorInit: {
      ImporterInfoRecord* info = (ImporterInfoRecord*)inParam1;
      if (!info) return kImporterErrorUnsupported;
      info->canOpen = 1;
      info->priority = 0;
      return kImporterErrorNone;
    }
    case kImporterSelectorShutdown:
      return kImporterErrorNone;
    case kImporterSelectorQueryVersion8:
      return kImporterAnswerVersion8;
    case kImporterSelectorQueryVersion7:
      return kImporterAnswerVersion7;
    case kImporterSelectorGetIndexedFileType:
      return DescribeFormat((intptr_t)inParam1, (ImporterFormatRecord*)inParam2);
    default:
      return kImporterErrorUnsupported;
  }
}
