/*
 * Checks that a blob owns a copy of its bytes, compares by content and refuses a real pointer with
 * a size of zero.
 */
#include <gtest/gtest.h>

#include "MF/BinaryData.h"
#include "Support/ContractCapture.h"

namespace {

TEST(BinaryData, CopiesBytesAndChecksItsContract) {
  // The zero in the middle shows that the length comes from the size, not from a terminator.
  const uint8_t bytes[] = {1, 2, 3, 0, 5};
  const MF::BinaryData data(bytes, sizeof bytes);
  ASSERT_EQ(data.Size(), 5u);
  EXPECT_NE(data.Data(), bytes);
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), std::vector<uint8_t>(bytes, bytes + 5));
  EXPECT_EQ(data, MF::BinaryData(bytes, sizeof bytes));
  // The blob {1, 2} is a prefix of the longer one and sorts before it.
  EXPECT_LT(MF::BinaryData(bytes, 2), data);

  // A null pointer gives an empty blob whatever the size.
  EXPECT_TRUE(MF::BinaryData(nullptr, 0).IsEmpty());
  EXPECT_TRUE(MF::BinaryData(nullptr, 64).IsEmpty());
  EXPECT_EQ(MF::BinaryData(nullptr, 64), MF::BinaryData());

  OstravinTest::ContractCapture contracts;
  contracts.ExpectInputContract([&] { MF::BinaryData bad(bytes, 0); },
                                "(inData == NULL) || (inSize > 0)", "MFBinaryData");
}

}  // namespace
