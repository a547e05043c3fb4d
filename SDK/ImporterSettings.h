#ifndef OSTRAVIN_SDK_IMPORTER_SETTINGS_H
#define OSTRAVIN_SDK_IMPORTER_SETTINGS_H
/*
 * Selector 38 with this record as its second parameter: the exchange of the plug-in's
 * settings block. With a null buffer the plug-in writes the size it needs; with a buffer
 * it fills it (and may shrink the size).
 */

#include "ImporterABI.h"

IMP_EXTERN_C_BEGIN

#pragma pack(push, 1)

typedef struct ImporterSettingsRecord {
  void* buffer;       /* null: asking for the size */
  int32_t bufferSize; /* bytes; the plug-in writes the size it needs or used */
  uint8_t firstTime;  /* 1 when the caller had no settings yet */
  int32_t timelineID; /* callback instance id of a timeline object, 0 for none */
  int32_t reserved13; /* 0 */
  int32_t timeValue;  /* in the time base below; 0 without a timeline */
  int32_t timeScale;  /* of the importer's video rate; 0 without a timeline */
  int32_t sampleSize; /* of the importer's video rate; 0 without a timeline */
  int32_t sessionID;  /* callback instance id of the call's dependency session */
} ImporterSettingsRecord;
IMP_ASSERT_OFFSET(ImporterSettingsRecord, buffer, 0, 0);
IMP_ASSERT_OFFSET(ImporterSettingsRecord, bufferSize, 4, 8);
IMP_ASSERT_OFFSET(ImporterSettingsRecord, firstTime, 8, 12);
IMP_ASSERT_OFFSET(ImporterSettingsRecord, timelineID, 9, 13);
IMP_ASSERT_OFFSET(ImporterSettingsRecord, reserved13, 13, 17);
IMP_ASSERT_OFFSET(ImporterSettingsRecord, timeValue, 17, 21);
IMP_ASSERT_OFFSET(ImporterSettingsRecord, timeScale, 21, 25);
IMP_ASSERT_OFFSET(ImporterSettingsRecord, sampleSize, 25, 29);
IMP_ASSERT_OFFSET(ImporterSettingsRecord, sessionID, 29, 33);
IMP_ASSERT_SIZE(ImporterSettingsRecord, 33, 37);

#pragma pack(pop)

IMP_EXTERN_C_END

#endif /* OSTRAVIN_SDK_IMPORTER_SETTINGS_H */
