#pragma once
// Entry points of the import host that a host application calls.

#include <cstdint>

#include "MF/BinaryData.h"
#include "Pilvart/Strings.h"
#include "ZNK/Guid.h"

namespace ML {

// Class IDs under which the host's factories and queue are created.
constexpr ZNK::Guid kImporterFactoryClassID =
    ZNK::Guid::Literal("ABBB22E3-1D4D-4c87-8BFF-3162577F0528");
constexpr ZNK::Guid kAudioSourceFactoryClassID =
    ZNK::Guid::Literal("5CC3ADF1-363F-4987-AA9F-D50918CFAE31");
constexpr ZNK::Guid kAudioSourceQueueClassID =
    ZNK::Guid::Literal("906e2354-35b8-4988-82dc-5867839c6200");
// The ID under which the importer factory is the plug-in support library's module factory
// for importer plug-ins.
constexpr ZNK::Guid kImporterPluginModuleFactoryID =
    ZNK::Guid::Literal("BA1058CD-0007-44E4-BF1A-0EF51307B979");

extern const char16_t kStationConformedAudio[];       // "ML.Station.ConformedAudio"
extern const char16_t kStationRenderedAudioSource[];  // "ML.Station.RenderedAudioSource"
extern const char16_t
    kStationImporterProcessNotification[];  // "ML.Station.ImporterProcessNotification"

namespace Ostravin {

// The library's version text, "major.minor.patch".
const char* GetVersionString();

// Counted: the first call starts the host, every call needs its Shutdown; the last
// Shutdown stops it. Both answer 0. A start-up that fails part-way undoes what it did and
// rethrows.
int32_t Initialize();
int32_t Shutdown();
// The number of Initialize calls not yet matched by a Shutdown.
int32_t GetStartCount();

// Importers run in a separate process from now on (only the flag exists here).
void SetLoadImportersInSeparateProcess();
bool GetLoadImportersInSeparateProcess();

// Called after every frame the video frame cache inserts; may be called on any thread.
void SetNotificationForImporterFrameCaching(void (*inHook)());
void (*GetNotificationForImporterFrameCaching())();

using ReadMetadataFromPathFunction = int32_t (*)(const Pilvart::UTF16String& inPath,
                                                 bool inAddMissingIDs, MF::BinaryData& outPacket,
                                                 bool* outWritable, bool* outIDsUnreliable);
// The host's own reader of a file's XMP; null restores the metadata manager's.
void SetReadMetadataFromPathFunction(ReadMetadataFromPathFunction inFunction);
// A file's XMP packet through the installed reader, or the metadata manager's.
int32_t ReadMetadataFromPath(const Pilvart::UTF16String& inPath, bool inAddMissingIDs,
                             MF::BinaryData& outPacket, bool* outWritable, bool* outIDsUnreliable);

}  // namespace Ostravin
}  // namespace ML
