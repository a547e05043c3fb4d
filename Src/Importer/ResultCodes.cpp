#include "Importer/ResultCodes.h"

namespace ML {
namespace {

// The number a plug-in answers and the code the host sees. Rows marked one-way translate
// only from the plug-in's number; the code translates back to the default number.
struct ErrorRow {
  std::int32_t importerError;
  ZNK::Result result;
  bool oneWay;
};

using ResultDetail::Code;

constexpr ErrorRow kErrorTable[] = {
    {0, 0, false},
    {1, kMLResult_ImporterFrameTooLarge, false},
    {2, kMLResult_UnsupportedFileType, false},
    {3, kMLResult_ImporterUnsupported, true},
    {4, kMLResult_OutOfMemory, false},
    {6, kMLResult_ImporterBadImageSize, false},
    {7, Code(0xa007006au), false},
    {8, Code(0xa007006bu), false},
    {9, Code(0xa007006cu), false},
    {10, Code(0xa007006du), false},
    {11, Code(0xa007006eu), false},
    {12, kMLResult_ImporterNoInfo, false},
    {13, Code(0xa007006fu), false},
    {14, Code(0xa0070070u), false},
    {15, Code(0xa0070071u), false},
    {17, kMLResult_ImporterDeclined, false},
    {18, kMLResult_ImporterMoreStreams, false},
    {19, kMLResult_ImporterNoMoreStreams, false},
    {23, Code(0xa0070074u), false},
    {25, Code(0xa0070078u), false},
    {26, Code(0xa007007au), false},
    {27, kMLResult_ImporterStopSearch, false},
    {28, kMLResult_ImporterFrameCacheMiss, false},
    {300, kMLResult_Cancelled, false},
};

// What a plug-in number or a result code without a row of its own translates to.
constexpr ZNK::Result kUnknownImporterError = kMLResult_ImporterGeneralError;
constexpr std::int32_t kUnknownResult = 5;

}  // namespace

std::int32_t ImporterErrorToZNKResult(std::int32_t inImporterError) {
  for (const ErrorRow& row : kErrorTable)
    if (row.importerError == inImporterError) return row.result;
  return kUnknownImporterError;
}

std::int32_t ImporterErrorFromZNKResult(std::int32_t inResult) {
  for (const ErrorRow& row : kErrorTable)
    if (!row.oneWay && row.result == inResult) return row.importerError;
  return kUnknownResult;
}

}  // namespace ML
