#include <gtest/gtest.h>

#include "MLFoundation/MediaAcceleratorDatabase.h"
#include "ZNK/Object.h"

namespace {

namespace DB = ML::MediaAcceleratorDatabase;

int sHandlersAlive = 0;

class Handler : public ZNK::Object<ML::IMediaAcceleratorCopy> {
 public:
  Handler() { ++sHandlersAlive; }
  ~Handler() override { --sHandlersAlive; }
  ZNK::Result ReattachAccelerator(const Pilvart::UTF16String&,
                                  const Pilvart::UTF16String&) override {
    return ZNK::kSuccess;
  }
};

TEST(MediaAcceleratorDatabase, RepeatedRegistrationIsIdempotentAndKeepsTheHandler) {
  {
    auto handler = ZNK::MakeObject<Handler>();
    ZNK::InterfaceRef<ML::IMediaAcceleratorCopy> copy(handler);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(DB::RegisterAcceleratorHandler(u"Cache", copy), 0);
    EXPECT_EQ(DB::GetRegisterCallCount(), 3u);
    EXPECT_EQ(DB::GetHandlerNames(), std::vector<Pilvart::UTF16String>{u"Cache"});
    EXPECT_EQ(DB::GetAcceleratorHandler(u"Cache").Get(), copy.Get());
    EXPECT_EQ(handler->AddRef(), 4);  // test's two, the database's one, this call
    handler->Release();
  }
  EXPECT_EQ(sHandlersAlive, 1);  // the database keeps it for the process

  // A later handler under the same name replaces it; the earlier one is released.
  auto later = ZNK::MakeObject<Handler>();
  EXPECT_EQ(DB::RegisterAcceleratorHandler(u"Cache", later), 0);
  EXPECT_EQ(sHandlersAlive, 1);
  EXPECT_EQ(DB::GetAcceleratorHandler(u"Cache").Get(), later.Get());
  EXPECT_FALSE(DB::GetAcceleratorHandler(u"Other"));
}

TEST(MediaAcceleratorDatabase, RefusesEmptyNamesAndNullHandlers) {
  EXPECT_LT(DB::RegisterAcceleratorHandler(u"", ZNK::MakeObject<Handler>()), 0);
  EXPECT_LT(DB::RegisterAcceleratorHandler(u"Cache", nullptr), 0);
  EXPECT_TRUE(DB::GetHandlerNames().empty());
  EXPECT_EQ(DB::GetRegisterCallCount(), 2u);
  EXPECT_EQ(sHandlersAlive, 0);
}

}  // namespace
