/*
 * Checks the class factory, which maps class IDs to creator functions and builds objects on
 * request. The tests register creators for a small widget class, create instances by ID, and tell
 * them apart by the number each widget reports. Separate IDs for each test keep registrations in
 * one from affecting the other.
 */
#include <gtest/gtest.h>

#include "ZNK/ClassFactory.h"
#include "ZNK/Object.h"

namespace {

// The ID identifies the interface, as distinct from the class IDs below, which select what the
// factory creates.
struct IWidget : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("5A1D0C3E-1111-4A2B-9C3D-000000000001");
  virtual int Kind() = 0;
};

class Widget : public ZNK::Object<IWidget> {
 public:
  explicit Widget(int inKind) : mKind(inKind) {}
  int Kind() override { return mKind; }

 private:
  int mKind;
};

constexpr ZNK::Guid kFirstClassID = ZNK::Guid::Literal("5A1D0C3E-2222-4A2B-9C3D-000000000001");
constexpr ZNK::Guid kSecondClassID = ZNK::Guid::Literal("5A1D0C3E-2222-4A2B-9C3D-000000000002");
constexpr ZNK::Guid kInnerClassID = ZNK::Guid::Literal("5A1D0C3E-2222-4A2B-9C3D-000000000003");
constexpr ZNK::Guid kOuterClassID = ZNK::Guid::Literal("5A1D0C3E-2222-4A2B-9C3D-000000000004");
constexpr ZNK::Guid kThrowingClassID = ZNK::Guid::Literal("5A1D0C3E-2222-4A2B-9C3D-000000000005");

// Gives -1 if the object is missing or offers no IWidget, a value no creator here uses, so a
// failed creation cannot pass for a widget.
int Kind(const ZNK::InterfaceRef<ZNKUnknown>& inObject) {
  ZNK::InterfaceRef<IWidget> widget(inObject);
  return widget ? widget->Kind() : -1;
}

TEST(ClassFactory, RegistersOnceAndCreatesThroughTheCreator) {
  // An unknown class ID gives an empty reference and not an exception.
  EXPECT_FALSE(ZNK::CreateClassInstanceRef(kFirstClassID));
  EXPECT_FALSE(ZNK::ClassFactory::IsRegistered(kFirstClassID));

  // Each creator captures its own number by value, so the kind of a created widget reveals which
  // registration produced it.
  auto makeKind = [](int inKind) {
    return [inKind](ZNK::InterfaceRef<ZNKUnknown>& outObject) {
      outObject = ZNK::InterfaceRef<ZNKUnknown>(ZNK::MakeObject<Widget>(inKind)->GetUnknown());
    };
  };
  EXPECT_EQ(ZNK::ClassFactory::RegisterZNKClass(kFirstClassID, "kFirstClassID", "Widget",
                                                makeKind(1), ZNKGetClassCategories),
            ZNK::kSuccess);
  // A repeated registration (a second start-up) changes nothing.
  EXPECT_EQ(ZNK::ClassFactory::RegisterZNKClass(kFirstClassID, "kFirstClassID", "Widget",
                                                makeKind(2), ZNKGetClassCategories),
            ZNK::kSuccess);
  // A null creator is refused with a failure code, and the ID stays unregistered.
  EXPECT_TRUE(ZNK::Failed(
      ZNK::ClassFactory::RegisterZNKClass(kSecondClassID, "kSecondClassID", "Widget", nullptr)));
  EXPECT_FALSE(ZNK::ClassFactory::IsRegistered(kSecondClassID));

  // The result is 1 and not 2: the repeated registration reported success, but the first creator
  // stayed in place. The second call shows that a creator can be used more than once.
  EXPECT_EQ(Kind(ZNK::CreateClassInstanceRef(kFirstClassID)), 1);
  EXPECT_EQ(Kind(ZNK::CreateClassInstanceRef(kFirstClassID)), 1);
}

TEST(ClassFactory, CreatorsMayCreateOtherClassesAndThrow) {
  ZNK::ClassFactory::RegisterZNKClass(
      kInnerClassID, "kInnerClassID", "Widget", [](ZNK::InterfaceRef<ZNKUnknown>& outObject) {
        outObject = ZNK::InterfaceRef<ZNKUnknown>(ZNK::MakeObject<Widget>(7)->GetUnknown());
      });
  // The registry is not locked while a creator runs.
  ZNK::ClassFactory::RegisterZNKClass(kOuterClassID, "kOuterClassID", "Outer",
                                      [](ZNK::InterfaceRef<ZNKUnknown>& outObject) {
                                        outObject = ZNK::CreateClassInstanceRef(kInnerClassID);
                                      });
  // Creating the outer class runs its creator, which calls the factory again for the inner class.
  // The widget of kind 7 comes back through both calls.
  EXPECT_EQ(Kind(ZNK::CreateClassInstanceRef(kOuterClassID)), 7);

  ZNK::ClassFactory::RegisterZNKClass(
      kThrowingClassID, "kThrowingClassID", "Missing",
      [](ZNK::InterfaceRef<ZNKUnknown>&) { throw ZNK::InterfaceNotFoundException(); });
  // An exception from a creator reaches the caller with its type intact, and is not turned into
  // the empty reference that an unknown ID gives.
  EXPECT_THROW(ZNK::CreateClassInstanceRef(kThrowingClassID), ZNK::InterfaceNotFoundException);
}

}  // namespace
