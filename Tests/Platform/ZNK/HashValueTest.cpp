/*
 * Pins the exact values of the 96-bit mix hash and their layout as a GUID. Data is mixed into
 * three 32-bit words chunk by chunk, and a separate byte count completes the 128 bits. The
 * expected numbers are literals, so a change to the mixing shows up as a failure here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Support/ContractCapture.h"
#include "ZNK/HashValue.h"
#include "ZNK/MixHash.h"

namespace {

using ZNK::HashValue;

// Stored identities derive from these values: they must never change.
TEST(MixHash, GoldenValues) {
  struct {
    const char* mText;
    uint32_t mH0, mH1, mH2;
  } cases[] = {
      {"a", 0x9454baa3u, 0xb711c708u, 0x29eec818u},
      {"abc", 0x0b91c470u, 0x4770cdf5u, 0x251e4793u},
      {"abcdefghijkl", 0x92253599u, 0x7b6ff99eu, 0x0b1b3ea5u},  // one whole block
      {"abcdefghijklm", 0x92ee6a52u, 0x55587d47u, 0x3122b031u},
      {"The quick brown fox jumps over the lazy dog", 0x79a46a4du, 0xfa689f29u, 0xfc1558deu},
  };
  for (const auto& c : cases) {
    HashValue h;
    ZNK::MixHash::MixInData(h, c.mText, std::strlen(c.mText));
    EXPECT_EQ(h.h0, c.mH0) << c.mText;
    EXPECT_EQ(h.h1, c.mH1) << c.mText;
    EXPECT_EQ(h.h2, c.mH2) << c.mText;
    EXPECT_EQ(h.byteCount, 0u) << "the byte count is the caller's";
  }
  // Chunks mix in sequence: the same chunks give the same value, other chunking another.
  HashValue chunked;
  // Add mixes and also counts, here 2 + 1 = 3, whereas MixInData above leaves the count at zero.
  chunked.Add("ab", 2);
  chunked.Add("c", 1);
  EXPECT_EQ(chunked.h0, 0x64057adau);
  EXPECT_EQ(chunked.h1, 0x5b5a5174u);
  EXPECT_EQ(chunked.h2, 0x89397bb5u);
  EXPECT_EQ(chunked.byteCount, 3u);
  EXPECT_NE(chunked, HashValue("abc"));
}

TEST(MixHash, NoBytesChangeNothing) {
  HashValue h("seed");
  const HashValue before = h;
  // A null pointer is accepted as long as the length is zero; with a length of 4 it breaks the
  // contract below and must leave the hash untouched.
  ZNK::MixHash::MixInData(h, nullptr, 0);
  ZNK::MixHash::MixInData(h, "x", 0);
  EXPECT_EQ(h, before);

  OstravinTest::ContractCapture contracts;
  contracts.ExpectInputContract([&] { ZNK::MixHash::MixInData(h, nullptr, 4); }, "inData != NULL",
                                "MixHash");
  EXPECT_EQ(h, before);
}

TEST(HashValue, SeedAndGuidLayout) {
  EXPECT_EQ(HashValue(nullptr), HashValue());
  EXPECT_EQ(HashValue().ToGuid(), ZNK::Guid());

  const HashValue abc("abc");
  EXPECT_EQ(abc.byteCount, 3u);
  const ZNK::Guid g = abc.ToGuid();
  // The words are written in order with the high byte first: 0b91c470, 4770cdf5, 251e4793, then
  // the byte count 00000003.
  EXPECT_EQ(g.AsUTF8String(), "0B91C470-4770-CDF5-251E-479300000003");
  const std::array<uint8_t, 8> tail = {0x25, 0x1e, 0x47, 0x93, 0, 0, 0, 3};
  EXPECT_EQ(g.mData4, tail);

  HashValue made;
  made.h0 = 0x01020304;
  made.h1 = 0x05060708;
  made.h2 = 0x090a0b0c;
  made.byteCount = 0x0d0e0f10;
  EXPECT_EQ(made.ToGuid(), ZNK::Guid::Literal("01020304-0506-0708-090A-0B0C0D0E0F10"));
}

}  // namespace
