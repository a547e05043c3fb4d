#include <gtest/gtest.h>

#include <cstdint>

#include "Importer/Importer.h"
#include "Importer/ResultCodes.h"

namespace {

using ML::Importer;

struct Translation {
  std::int32_t importerError;
  std::uint32_t result;
  bool roundTrips;  // false: the code translates back to 5
};

// Every row of both tables.
const Translation kTranslations[] = {
    {0, 0x0, true},         {1, 0xa0070065, true},  {2, 0xa0070066, true},  {3, 0xa0070077, false},
    {4, 0xa00f0006, true},  {6, 0xa0070069, true},  {7, 0xa007006a, true},  {8, 0xa007006b, true},
    {9, 0xa007006c, true},  {10, 0xa007006d, true}, {11, 0xa007006e, true}, {12, 0x20070002, true},
    {13, 0xa007006f, true}, {14, 0xa0070070, true}, {15, 0xa0070071, true}, {17, 0x20070003, true},
    {18, 0x20070004, true}, {19, 0xa0070079, true}, {23, 0xa0070074, true}, {25, 0xa0070078, true},
    {26, 0xa007007a, true}, {27, 0xa0070010, true}, {28, 0xa0070075, true}, {300, 0xa00f0007, true},
};

TEST(ResultCodes, EveryListedPairTranslatesBothWays) {
  for (const Translation& t : kTranslations) {
    SCOPED_TRACE(t.importerError);
    auto result = static_cast<std::int32_t>(t.result);
    EXPECT_EQ(result, Importer::ImporterErrorToZNKResult(t.importerError));
    EXPECT_EQ(t.roundTrips ? t.importerError : 5, Importer::ImporterErrorFromZNKResult(result));
  }
}

TEST(ResultCodes, UnlistedNumbersAndCodesTakeTheDefaults) {
  for (std::int32_t error : {5, 16, 20, 21, 22, 24, 29, 299, 301, 400, -1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(error);
    EXPECT_EQ(ML::kMLResult_ImporterGeneralError, Importer::ImporterErrorToZNKResult(error));
  }
  for (std::int32_t code :
       {ML::kMLResult_Success, ML::kMLResult_ImporterGeneralError, ML::kMLResult_Failed,
        ML::kMLResult_NoImporterForFile, ML::kMLResult_ImporterUnsupported,
        ML::kMLResult_InterfaceNotFound, std::int32_t{1}, std::int32_t{-1}, INT32_MIN}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(5, Importer::ImporterErrorFromZNKResult(code));
  }
}

TEST(ResultCodes, SuccessClassCodesAreNotFailures) {
  for (ZNK::Result code :
       {ML::kMLResult_Success, ML::kMLResult_ImporterNoInfo, ML::kMLResult_ImporterDeclined,
        ML::kMLResult_ImporterMoreStreams, ML::kMLResult_WaitTimedOut})
    EXPECT_TRUE(ZNK::Succeeded(code)) << std::hex << code;
  for (ZNK::Result code :
       {ML::kMLResult_WaveformAborted, ML::kMLResult_NoImporterForFile, ML::kMLResult_TrimFailed,
        ML::kMLResult_NoPeakFile, ML::kMLResult_Cancelled, ML::kMLResult_Timeout})
    EXPECT_TRUE(ZNK::Failed(code)) << std::hex << code;
}

}  // namespace
