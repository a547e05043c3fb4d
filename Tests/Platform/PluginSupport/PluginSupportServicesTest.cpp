// The smaller services of the plug-in support library: callback instance ids, the suites
// record, the exception filter and the stress tester.

#include <gtest/gtest.h>

#include <set>

#include "PluginSupport/CallbackInstanceID.h"
#include "PluginSupport/ModuleStressTester.h"
#include "PluginSupport/PluginExceptionFilter.h"
#include "PluginSupport/PluginSuites.h"
#include "ZNK/WeakReference.h"

namespace {

struct IProbe : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("2C5E8A91-4B6D-4F0A-9E37-1D8B6C2F5A04");
};

int sAlive = 0;

class Plain final : public ZNK::Object<IProbe> {
 public:
  Plain() { ++sAlive; }
  ~Plain() override { --sAlive; }
};

class Weak final : public ZNK::WeakObject<IProbe, ZNK::IWeakReferenceCapable> {
 public:
  Weak() { ++sAlive; }
  ~Weak() override { --sAlive; }
};

TEST(CallbackInstanceIDs, IdsNameObjectsWeaklyWhenTheyAllowItAndStronglyOtherwise) {
  sAlive = 0;
  auto weak = ZNK::MakeWeakObject<Weak>();
  int32_t weakID =
      ML::CreateUniqueCallbackInstanceID(ZNK::InterfaceRef<ZNKUnknown>(weak->GetUnknown()));
  int32_t plainID = 0;
  {
    auto plain = ZNK::MakeObject<Plain>();
    plainID =
        ML::CreateUniqueCallbackInstanceID(ZNK::InterfaceRef<ZNKUnknown>(plain->GetUnknown()));
  }
  EXPECT_NE(0, weakID);
  EXPECT_NE(weakID, plainID);
  EXPECT_EQ(2, sAlive);  // the plain object lives while its id does
  EXPECT_EQ(weak->GetUnknown(), ML::GetRefFromCallbackInstanceID(weakID).Get());
  EXPECT_TRUE(ML::GetRefFromCallbackInstanceID(plainID));

  weak.Reset();
  EXPECT_EQ(1, sAlive);
  EXPECT_FALSE(ML::GetRefFromCallbackInstanceID(weakID));
  ML::RemoveIDFromInstanceIDMap(plainID);
  EXPECT_EQ(0, sAlive);
  EXPECT_FALSE(ML::GetRefFromCallbackInstanceID(plainID));
  ML::RemoveIDFromInstanceIDMap(plainID);  // unknown ids are ignored
  EXPECT_FALSE(ML::GetRefFromCallbackInstanceID(0));

  std::set<int32_t> ids;
  for (int i = 0; i < 100; ++i)
    ids.insert(ML::CreateUniqueCallbackInstanceID(ZNK::InterfaceRef<ZNKUnknown>()));
  EXPECT_EQ(100u, ids.size());
}

TEST(PluginSupportServices, SuitesRecordFilterAndStressTesterAnswerAsPlugInCallsNeed) {
  piSuites* suites = ML::GetPluginSuitePtr();
  ASSERT_NE(nullptr, suites);
  EXPECT_EQ(suites, ML::GetPluginSuitePtr());
  // Fields of packed records are read by value: they need not be aligned.
  piUtilityFuncs* utilityFuncs = suites->utilityFuncs;
  ASSERT_NE(nullptr, utilityFuncs);
  ImpGetFilterTextFunc getFilterText = utilityFuncs->getFilterText;
  EXPECT_EQ(nullptr, getFilterText);  // until the host offers one

  EXPECT_EQ(ML::kPluginExceptionHandled,
            ML::FilterWin32ExceptionThrownWhileCallingPlugin(ML::kPluginCppExceptionCode));

  EXPECT_EQ(0, ML::ModuleStressTester::DoStressTest(14, 0, 0));
  auto previous = ML::ModuleStressTester::SetScriptForTesting(
      [](int32_t inSelector, int32_t inType, intptr_t) { return inSelector * 10 + inType; });
  EXPECT_EQ(141, ML::ModuleStressTester::DoStressTest(14, 1, 0));
  EXPECT_FALSE(ML::ModuleStressTester::SetScriptForTesting(previous) == nullptr);
  EXPECT_EQ(0, ML::ModuleStressTester::DoStressTest(14, 1, 0));
}

}  // namespace
