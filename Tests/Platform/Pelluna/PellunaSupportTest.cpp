#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pelluna/PellunaSupport.h"
#include "Pelluna/SDKErrors.h"

namespace {

namespace PS = ML::PellunaSupport;

struct TableV1 {
  int (*mFunction)();
};
int One() { return 1; }
int Two() { return 2; }
const TableV1 kTableA{&One};
const TableV1 kTableB{&Two};

TEST(PellunaSupport, InitializeAndShutdownAreCounted) {
  EXPECT_LT(PS::Shutdown(), 0);  // nothing to shut down: refused
  EXPECT_EQ(PS::GetInitializeCount(), 0);
  EXPECT_EQ(PS::Initialize(), 0);
  EXPECT_EQ(PS::Initialize(), 0);
  EXPECT_EQ(PS::GetInitializeCount(), 2);
  EXPECT_EQ(PS::Shutdown(), 0);
  EXPECT_EQ(PS::GetInitializeCount(), 1);
  EXPECT_EQ(PS::Shutdown(), 0);
  EXPECT_EQ(PS::GetInitializeCount(), 0);
}

TEST(PellunaSupport, SuitesAreFoundByExactNameAndVersion) {
  EXPECT_EQ(PS::RegisterSuite("Cache Suite", 1, &kTableA), 0);
  EXPECT_EQ(PS::RegisterSuite("Cache Suite", 2, &kTableB), 0);
  EXPECT_EQ(PS::FindSuite("Cache Suite", 1), &kTableA);
  EXPECT_EQ(PS::FindSuite("Cache Suite", 2), &kTableB);
  EXPECT_EQ(PS::FindSuite("Cache Suite", 3), nullptr);
  EXPECT_EQ(PS::FindSuite("cache suite", 1), nullptr);
  EXPECT_EQ(PS::FindSuite(nullptr, 1), nullptr);

  // A host that starts again registers its suites again; that must succeed.
  EXPECT_EQ(PS::RegisterSuite("Cache Suite", 1, &kTableB), 0);
  EXPECT_EQ(PS::FindSuite("Cache Suite", 1), &kTableB);

  // Suites outlive a shut-down of the support library.
  PS::Initialize();
  PS::Shutdown();
  EXPECT_EQ(PS::FindSuite("Cache Suite", 2), &kTableB);
}

TEST(PellunaSupport, BadRegistrationsAndUnterminatedNamesAreRefused) {
  EXPECT_LT(PS::RegisterSuite(nullptr, 1, &kTableA), 0);
  EXPECT_LT(PS::RegisterSuite("", 1, &kTableA), 0);
  EXPECT_LT(PS::RegisterSuite("Suite", 1, nullptr), 0);

  const std::string longest(PS::kMaxSuiteNameLength, 'x');
  EXPECT_EQ(PS::RegisterSuite(longest.c_str(), 1, &kTableA), 0);
  EXPECT_EQ(PS::FindSuite(longest.c_str(), 1), &kTableA);
  const std::string tooLong = longest + "x";
  EXPECT_LT(PS::RegisterSuite(tooLong.c_str(), 1, &kTableA), 0);

  // A plug-in's name without a terminator is read no further than the bound (the
  // sanitizer build catches an overread).
  std::vector<char> unterminated(PS::kMaxSuiteNameLength + 1, 'x');
  EXPECT_EQ(PS::FindSuite(unterminated.data(), 1), nullptr);
}

TEST(SDKErrors, KeepTheLastErrorAndWarningUntilCleared) {
  EXPECT_TRUE(ML::SDKErrors::GetSDKErrorString().empty());
  ML::SDKErrors::SetSDKErrorString(u"first");
  ML::SDKErrors::SetSDKErrorString(u"The file is busy");
  ML::SDKErrors::SetSDKWarningString(u"inconsistent");
  EXPECT_EQ(ML::SDKErrors::GetSDKErrorString(), u"The file is busy");
  EXPECT_EQ(ML::SDKErrors::GetSDKWarningString(), u"inconsistent");
  ML::SDKErrors::ClearSDKStrings();
  EXPECT_TRUE(ML::SDKErrors::GetSDKErrorString().empty());
  EXPECT_TRUE(ML::SDKErrors::GetSDKWarningString().empty());
}

}  // namespace
