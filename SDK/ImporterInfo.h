#ifndef OSTRAVIN_SDK_IMPORTER_INFO_H
#define OSTRAVIN_SDK_IMPORTER_INFO_H
/*
 * What a plug-in tells the host about itself: its capabilities (selector 0), its formats
 * one index at a time (selector 14) and the subtypes of a format (selector 54).
 */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

enum {
  kImporterHandlerNameLength = 256, /* UTF-16 units of the accelerator-handler name buffer */
  kImporterFormatNameLength = 256,
  kImporterFormatShortNameLength = 32,
  kImporterExtensionListLength = 256,
  kImporterFormatReservedLength = 200,
  kImporterSubtypeNameLength = 256
};

/* Format flags a plug-in sets in ImporterFormatRecord.flags. */
enum {
  kImporterFormatFlagAudioOnly = 0x4,
  kImporterFormatFlagAudioVideo = 0x8,
  kImporterFormatFlagStill = 0x10,
  /* Added by the host from canWriteMetaData and importerWritesMetaData. */
  kImporterFormatFlagCanWriteMetaData = 0x200,
  kImporterFormatFlagImporterWritesMetaData = 0x400
};

#pragma pack(push, 1)

/*
 * Capabilities, filled by the plug-in during selector 0. The host presets importerType,
 * keepLoaded = 1 and acceleratorHandlerName; every other field is 0. Booleans are non-zero
 * for true.
 */
typedef struct ImporterInfoRecord {
  int32_t importerType;
  int32_t canOpen;
  int32_t canSave;
  int32_t canDelete;
  int32_t canResize;
  int32_t canDoSubsize;
  int32_t canDoContinuousTime;
  int32_t noFile;
  int32_t addToMenu;
  int32_t hasSetup;
  int32_t reserved40;
  int32_t setupOnDblClick;
  int32_t keepLoaded;
  int32_t priority;
  int32_t canAsync;
  int32_t canCreate;
  int32_t canCalcSizes;
  int32_t canTrim;
  int32_t avoidAudioConform;
  /* Host-owned buffer of kImporterHandlerNameLength units; write a NUL-terminated name. */
  ImpUTF16Char* acceleratorHandlerName;
  int32_t canCopy;
  int32_t hasInstanceString;
  int32_t canValidatePrefs;
  int32_t reserved[19];
} ImporterInfoRecord;
IMP_ASSERT_OFFSET(ImporterInfoRecord, importerType, 0, 0);
IMP_ASSERT_OFFSET(ImporterInfoRecord, canOpen, 4, 4);
IMP_ASSERT_OFFSET(ImporterInfoRecord, canSave, 8, 8);
IMP_ASSERT_OFFSET(ImporterInfoRecord, canDelete, 12, 12);
IMP_ASSERT_OFFSET(ImporterInfoRecord, canResize, 16, 16);
IMP_ASSERT_OFFSET(ImporterInfoRecord, canDoSubsize, 20, 20);
IMP_ASSERT_OFFSET(ImporterInfoRecord, canDoContinuousTime, 24, 24);
IMP_ASSERT_OFFSET(ImporterInfoRecord, noFile, 28, 28);
IMP_ASSERT_OFFSET(ImporterInfoRecord, addToMenu, 32, 32);
IMP_ASSERT_OFFSET(ImporterInfoRecord, hasSetup, 36, 36);
IMP_ASSERT_OFFSET(ImporterInfoRecord, reserved40, 40, 40);
IMP_ASSERT_OFFSET(ImporterInfoRecord, setupOnDblClick, 44, 44);
IMP_ASSERT_OFFSET(ImporterInfoRecord, keepLoaded, 48, 48);
IMP_ASSERT_OFFSET(ImporterInfoRecord, priority, 52, 52);
IMP_ASSERT_OFFSET(ImporterInfoRecord, canAsync, 56, 56);
IMP_ASSERT_OFFSET(ImporterInfoRecord, canCreate, 60, 60);
IMP_ASSERT_OFFSET(ImporterInfoRecord, canCalcSizes, 64, 64);
IMP_ASSERT_OFFSET(ImporterInfoRecord, canTrim, 68, 68);
IMP_ASSERT_OFFSET(ImporterInfoRecord, avoidAudioConform, 72, 72);
IMP_ASSERT_OFFSET(ImporterInfoRecord, acceleratorHandlerName, 76, 76);
IMP_ASSERT_OFFSET(ImporterInfoRecord, canCopy, 80, 84);
IMP_ASSERT_OFFSET(ImporterInfoRecord, hasInstanceString, 84, 88);
IMP_ASSERT_OFFSET(ImporterInfoRecord, canValidatePrefs, 88, 92);
IMP_ASSERT_OFFSET(ImporterInfoRecord, reserved, 92, 96);
IMP_ASSERT_SIZE(ImporterInfoRecord, 168, 172);

/* One format (selector 14); zero-filled by the host before each call. Texts are 8-bit. */
typedef struct ImporterFormatRecord {
  int32_t fileType; /* four-character code; 0: the index describes no format */
  int32_t flags;    /* kImporterFormatFlag... */
  int32_t canWriteMetaData;
  char formatName[kImporterFormatNameLength];
  char formatShortName[kImporterFormatShortNameLength];
  /* Extensions without dot, each NUL-terminated; an empty one ends the list. */
  char extensionList[kImporterExtensionListLength];
  int32_t hasReservedData;
  char reservedData[kImporterFormatReservedLength];
  int32_t importerWritesMetaData;
} ImporterFormatRecord;
IMP_ASSERT_OFFSET(ImporterFormatRecord, fileType, 0, 0);
IMP_ASSERT_OFFSET(ImporterFormatRecord, flags, 4, 4);
IMP_ASSERT_OFFSET(ImporterFormatRecord, canWriteMetaData, 8, 8);
IMP_ASSERT_OFFSET(ImporterFormatRecord, formatName, 12, 12);
IMP_ASSERT_OFFSET(ImporterFormatRecord, formatShortName, 268, 268);
IMP_ASSERT_OFFSET(ImporterFormatRecord, extensionList, 300, 300);
IMP_ASSERT_OFFSET(ImporterFormatRecord, hasReservedData, 556, 556);
IMP_ASSERT_OFFSET(ImporterFormatRecord, reservedData, 560, 560);
IMP_ASSERT_OFFSET(ImporterFormatRecord, importerWritesMetaData, 760, 760);
IMP_ASSERT_SIZE(ImporterFormatRecord, 764, 764);

/*
 * One element of the subtype list of selector 54. The plug-in allocates the whole list as
 * one block with DyNewPtr; its size divided by sizeof(ImporterSubtypeEntry) is the count.
 */
typedef struct ImporterSubtypeEntry {
  int32_t subtype;
  ImpUTF16Char name[kImporterSubtypeNameLength]; /* NUL-terminated */
} ImporterSubtypeEntry;
IMP_ASSERT_OFFSET(ImporterSubtypeEntry, subtype, 0, 0);
IMP_ASSERT_OFFSET(ImporterSubtypeEntry, name, 4, 4);
IMP_ASSERT_SIZE(ImporterSubtypeEntry, 516, 516);

#pragma pack(pop)

IMP_EXTERN_C_END

#ifdef __cplusplus
namespace ML {
typedef ::ImporterInfoRecord ImporterInfoRecord;
}
#endif

#endif /* OSTRAVIN_SDK_IMPORTER_INFO_H */
