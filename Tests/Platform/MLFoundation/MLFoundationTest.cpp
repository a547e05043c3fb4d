#include <gtest/gtest.h>

#include "MLFoundation/MLFoundation.h"
#include "MLFoundation/MLTests.h"

namespace {

ZNK::Result FixedIDs(const Pilvart::UTF16String& inPath, bool inAddMissingIDs,
                     ZNK::Guid& outDocumentID, ZNK::Guid& outContentStateID) {
  outDocumentID = ZNK::Guid(1, 2, 3, {});
  outContentStateID = ZNK::Guid(4, 5, 6, {});
  return inAddMissingIDs || inPath.empty() ? -1 : 0;
}

TEST(MLFoundation, DocumentIDFunctionIsRegisteredAndReplaced) {
  EXPECT_EQ(ML::MLFoundation::GetRegisteredDocumentIDAndContentStateFunction(), nullptr);
  ML::MLFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(&FixedIDs);
  auto function = ML::MLFoundation::GetRegisteredDocumentIDAndContentStateFunction();
  ASSERT_EQ(function, &FixedIDs);
  ZNK::Guid document, contentState;
  EXPECT_EQ(function(u"/media/a.wav", false, document, contentState), 0);
  EXPECT_EQ(document.mData1, 1u);
  ML::MLFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(nullptr);
  EXPECT_EQ(ML::MLFoundation::GetRegisteredDocumentIDAndContentStateFunction(), nullptr);
}

TEST(MLFoundation, TestSuitesAreKeptOnceInOrder) {
  // The registry never looks inside a suite, so stand-in addresses do.
  char suites[2];
  auto* first = reinterpret_cast<ZNK::TestSuite*>(&suites[0]);
  auto* second = reinterpret_cast<ZNK::TestSuite*>(&suites[1]);
  ML::MLTests::AddTest(first);
  ML::MLTests::AddTest(nullptr);
  ML::MLTests::AddTest(second);
  ML::MLTests::AddTest(first);
  EXPECT_EQ(ML::MLTests::GetTests(), (std::vector<ZNK::TestSuite*>{first, second}));
}

}  // namespace
