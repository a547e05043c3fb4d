#pragma once
// Result codes of the import host, and the translation between them and the small error
// numbers that importer plug-ins answer with.
//
// A result is a signed 32-bit value; a negative one is a failure. Plain success is 0 or
// kMLResult_Success.

#include <cstdint>

#include "ZNK/Result.h"

namespace ML {

namespace ResultDetail {
constexpr ZNK::Result Code(std::uint32_t inBits) { return static_cast<ZNK::Result>(inBits); }
}  // namespace ResultDetail

// Success-class codes of the import layer.
inline constexpr ZNK::Result kMLResult_Success = ResultDetail::Code(0x20070000u);
inline constexpr ZNK::Result kMLResult_ImporterNoInfo = ResultDetail::Code(0x20070002u);
inline constexpr ZNK::Result kMLResult_ImporterDeclined = ResultDetail::Code(0x20070003u);
inline constexpr ZNK::Result kMLResult_ImporterMoreStreams = ResultDetail::Code(0x20070004u);
inline constexpr ZNK::Result kMLResult_WaitTimedOut = ResultDetail::Code(0x200f0002u);

// Failures of the import layer.
inline constexpr ZNK::Result kMLResult_WaveformAborted = ResultDetail::Code(0xa0070001u);
inline constexpr ZNK::Result kMLResult_ImporterStopSearch = ResultDetail::Code(0xa0070010u);
inline constexpr ZNK::Result kMLResult_FrameNotCached = ResultDetail::Code(0xa0070015u);
inline constexpr ZNK::Result kMLResult_NoImporterForFile = ResultDetail::Code(0xa0070064u);
inline constexpr ZNK::Result kMLResult_ImporterFrameTooLarge = ResultDetail::Code(0xa0070065u);
inline constexpr ZNK::Result kMLResult_UnsupportedFileType = ResultDetail::Code(0xa0070066u);
inline constexpr ZNK::Result kMLResult_ImporterGeneralError = ResultDetail::Code(0xa0070068u);
inline constexpr ZNK::Result kMLResult_ImporterBadImageSize = ResultDetail::Code(0xa0070069u);
inline constexpr ZNK::Result kMLResult_ImporterFrameCacheMiss = ResultDetail::Code(0xa0070075u);
inline constexpr ZNK::Result kMLResult_ImporterUnsupported = ResultDetail::Code(0xa0070077u);
inline constexpr ZNK::Result kMLResult_ImporterNoMoreStreams = ResultDetail::Code(0xa0070079u);
inline constexpr ZNK::Result kMLResult_AudioFileCreateFailed = ResultDetail::Code(0xa00700c8u);
inline constexpr ZNK::Result kMLResult_AudioFileWriteFailed = ResultDetail::Code(0xa00700c9u);
inline constexpr ZNK::Result kMLResult_AudioSourceReadFailed = ResultDetail::Code(0xa00700cau);
inline constexpr ZNK::Result kMLResult_AudioBlockNotCached = ResultDetail::Code(0xa007012fu);
inline constexpr ZNK::Result kMLResult_TrimUnsupportedFormat = ResultDetail::Code(0xa00701f5u);
inline constexpr ZNK::Result kMLResult_TrimNotPossible = ResultDetail::Code(0xa00701f6u);
inline constexpr ZNK::Result kMLResult_TrimFailed = ResultDetail::Code(0xa00701fbu);

// Framework, audio-file and general failures.
inline constexpr ZNK::Result kMLResult_InterfaceNotFound = ResultDetail::Code(0xa00a0001u);
inline constexpr ZNK::Result kMLResult_NoPeakFile = ResultDetail::Code(0xa00c00cbu);
inline constexpr ZNK::Result kMLResult_Failed = ResultDetail::Code(0xa00f0001u);
inline constexpr ZNK::Result kMLResult_FileNotFound = ResultDetail::Code(0xa00f0003u);
inline constexpr ZNK::Result kMLResult_OutOfMemory = ResultDetail::Code(0xa00f0006u);
inline constexpr ZNK::Result kMLResult_Cancelled = ResultDetail::Code(0xa00f0007u);
inline constexpr ZNK::Result kMLResult_FileBusy = ResultDetail::Code(0xa00f0009u);
inline constexpr ZNK::Result kMLResult_Timeout = ResultDetail::Code(0xa00f000bu);

// A plug-in's error number as a result code: 0 stays 0, numbers without a code of their
// own become kMLResult_ImporterGeneralError. Pure; any thread.
std::int32_t ImporterErrorToZNKResult(std::int32_t inImporterError);

// A result code as a plug-in error number: 0 stays 0, codes without a number of their own
// (kMLResult_Success among them) become 5. Pure; any thread.
std::int32_t ImporterErrorFromZNKResult(std::int32_t inResult);

}  // namespace ML
