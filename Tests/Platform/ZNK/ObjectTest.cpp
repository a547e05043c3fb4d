/*
 * Exercises reference-counted objects, the smart reference that holds them, and GUID text and byte
 * conversion. Small interfaces, each carrying its own GUID, are implemented by two classes: one
 * inherits its counting from ZNK::Object, the other counts by hand. References convert from one
 * interface to another, by plain up-cast where the types allow it and by a run-time query
 * otherwise. File-level counters bumped in the destructors show when an object died, so each
 * lifetime test zeroes its counter first and reads it after an inner block has dropped the
 * references.
 */
#include <gtest/gtest.h>

#include <atomic>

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
// Lists IAlpha and IBeta but not IGamma, so a query for IGamma has to come back empty.
class Thing : public ZNK::Object<IAlpha, IBeta> {
 public:
  int Value() override { return 7; }
  ~Thing() override { ++sDestroyed; }
};

TEST(InterfaceRef, QueryCountsAndReleases) {
  sDestroyed = 0;
  {
    auto thing = ZNK::MakeObject<Thing>();
    ZNK::InterfaceRef<IBeta> beta(thing);   // up-cast, no query
    ZNK::InterfaceRef<IAlpha> alpha(beta);  // query
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->Value(), 7);
    ZNK::InterfaceRef<IGamma> gamma(beta);
    EXPECT_FALSE(gamma);
    alpha = alpha;  // self-assignment keeps the object
    EXPECT_EQ(alpha->Value(), 7);
    // thing, beta and alpha still hold the object here; leaving the block drops them, and the
    // destructor must then run exactly once.
    EXPECT_EQ(sDestroyed, 0);
  }
  EXPECT_EQ(sDestroyed, 1);
}

TEST(InterfaceRef, EmptyDereferenceThrowsNullInterface) {
  ZNK::InterfaceRef<IAlpha> empty;
  EXPECT_THROW(empty->Value(), ZNK::NullInterfaceException);
  // Converting an empty reference gives another empty one; only dereferencing throws.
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
  // Text output is upper case without braces, so the 4c87 given above comes back as 4C87.
  EXPECT_EQ(id.AsString(), u"ABBB22E3-1D4D-4C87-8BFF-3162577F0528");
  EXPECT_EQ(ZNK::Guid(id.AsString()), id);
  EXPECT_EQ(ZNK::Guid("{abbb22e3-1d4d-4c87-8bff-3162577f0528}"), id);
  // In turn: empty, cut short, a non-hex last digit, a wrong separator, and an opening brace with
  // no closing one.
  for (const char* bad :
       {"", "ABBB22E3", "ABBB22E3-1D4D-4c87-8BFF-3162577F052G",
        "ABBB22E3x1D4D-4c87-8BFF-3162577F0528", "{ABBB22E3-1D4D-4c87-8BFF-3162577F0528"})
    EXPECT_FALSE(ZNK::Guid::TryParse(bad).has_value()) << bad;
  auto a = ZNK::Guid::CreateUnique(), b = ZNK::Guid::CreateUnique();
  EXPECT_NE(a, b);
  // 32 hex digits and 4 dashes.
  EXPECT_EQ(a.AsString().size(), 36u);
  EXPECT_EQ(ZNK::Guid::FromBytes(a.GetGUID().data()), a);
}

// A class over several interfaces that leaves counting to its subclass: references to it
// count through the sub-object it names.
struct IMedia : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("12121212-3434-5656-7878-9A9A9A9A9A9A");
};
struct IFileLike : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("21212121-4343-6565-8787-A9A9A9A9A9A9");
};
// Both bases derive from ZNKUnknown separately, so a MediaBase holds two such sub-objects and a
// plain conversion to ZNKUnknown would be ambiguous. The alias settles which one is used.
class MediaBase : public IMedia, public IFileLike {
 public:
  using ZNKCountThrough = IFileLike;
  int Answer() const { return 5; }
};
int sCountedThrough = 0;
class MediaImpl : public MediaBase {
 public:
  int32_t AddRef() override { return mCount.fetch_add(1) + 1; }
  // This one override serves both bases. The new count is kept in a local because mCount is gone
  // once the object deletes itself.
  int32_t Release() override {
    int32_t left = mCount.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }
  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override {
    *outInterface = nullptr;
    // The cast picks the IMedia sub-object before the type is lost in void*. IFileLike is not
    // answered here, so references to it must come from an up-cast.
    if (inIID == IMedia::kIID) *outInterface = static_cast<IMedia*>(this);
    if (!*outInterface) return ZNK::kInterfaceNotSupported;
    AddRef();
    return ZNK::kSuccess;
  }
  ~MediaImpl() override { ++sCountedThrough; }

 private:
  // Starts at zero: the first InterfaceRef brings it to one.
  std::atomic<int32_t> mCount{0};
};

TEST(InterfaceRef, CountsThroughTheNamedSubObject) {
  sCountedThrough = 0;
  {
    ZNK::InterfaceRef<MediaBase> media(new MediaImpl);
    ZNK::InterfaceRef<MediaBase> copy = media;
    EXPECT_EQ(copy->Answer(), 5);
    ZNK::InterfaceRef<IFileLike> file(media);
    ZNK::InterfaceRef<IMedia> queried(file);
    EXPECT_TRUE(queried);
    // Drops one of four references; copy, file and queried keep the object alive.
    media.Reset();
    EXPECT_EQ(sCountedThrough, 0);
  }
  EXPECT_EQ(sCountedThrough, 1);
}

}  // namespace
