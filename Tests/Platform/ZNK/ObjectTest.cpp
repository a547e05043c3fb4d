#include <gtest/gtest.h>

#include "ZNK/Object.h"

namespace {

struct IAlpha : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("11111111-2222-3333-4444-555555555555");
  virtual int Value() = 0;
};
struct IBeta : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
};
struct IGamma : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("99999999-2222-3333-4444-555555555555");
};

int sDestroyed = 0;
class Thing : public ZNK::Object<IAlpha, IBeta> {
 public:
  int Value() override { return 7; }
  ~Thing() override { ++sDestroyed; }
};

TEST(InterfaceRef, QueryCountsAndReleases) {
  sDestroyed = 0;
  {
    auto thing = ZNK::MakeObject<Thing>();
    ZNK::InterfaceRef<IBeta> beta(thing);  // up-cast, no query
    ZNK::InterfaceRef<IAlpha> alpha(beta);  // query
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->Value(), 7);
    ZNK::InterfaceRef<IGamma> gamma(beta);
    EXPECT_FALSE(gamma);
    alpha = alpha;  // self-assignment keeps the object
    EXPECT_EQ(alpha->Value(), 7);
    EXPECT_EQ(sDestroyed, 0);
  }
  EXPECT_EQ(sDestroyed, 1);
}

TEST(InterfaceRef, EmptyDereferenceThrowsNullInterface) {
  ZNK::InterfaceRef<IAlpha> empty;
  EXPECT_THROW(empty->Value(), ZNK::NullInterfaceException);
  ZNK::InterfaceRef<IGamma> fromEmpty(empty);
  EXPECT_FALSE(fromEmpty);
  try {
    *empty;
  } catch (const ZNK::Exception& e) {
    EXPECT_STREQ(e.what(), "A NULL interface pointer has been dereferenced.");
  }
}

TEST(Guid, TextRoundTripAndParsing) {
  constexpr auto id = ZNK::Guid::Literal("ABBB22E3-1D4D-4c87-8BFF-3162577F0528");
  EXPECT_EQ(id.AsString(), u"ABBB22E3-1D4D-4C87-8BFF-3162577F0528");
  EXPECT_EQ(ZNK::Guid(id.AsString()), id);
  EXPECT_EQ(ZNK::Guid("{abbb22e3-1d4d-4c87-8bff-3162577f0528}"), id);
  for (const char* bad : {"", "ABBB22E3", "ABBB22E3-1D4D-4c87-8BFF-3162577F052G",
                          "ABBB22E3x1D4D-4c87-8BFF-3162577F0528", "{ABBB22E3-1D4D-4c87-8BFF-3162577F0528"})
    EXPECT_FALSE(ZNK::Guid::TryParse(bad).has_value()) << bad;
  auto a = ZNK::Guid::CreateUnique(), b = ZNK::Guid::CreateUnique();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.AsString().size(), 36u);
  EXPECT_EQ(ZNK::Guid::FromBytes(a.GetGUID().data()), a);
}

}  // namespace
