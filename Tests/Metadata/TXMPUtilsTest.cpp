/*
 * Checks the struct field path builder and the property removal of SXMPUtils on real SXMPMeta
 * objects. A composed path is proved by a round trip: a value set through it must come back from
 * GetStructField, which gets the schema and names separately. Failing calls run inside
 * XMPErrorNumber, which turns the toolkit's exception into a number to compare. The failure cases
 * also check that the caller's string or metadata is left as it was.
 */
#include <gtest/gtest.h>

#include "Metadata/TXMPUtils.h"
#include "Support/XMPTestSupport.h"

namespace {

using OstravinTest::ToolkitCallRecorder;
using OstravinTest::XMPErrorNumber;
using namespace std::string_literals;

class TXMPUtilsTest : public OstravinTest::XMPToolkitTest {};

TEST_F(TXMPUtilsTest, ComposedPathsAddressStructureFields) {
  const char* atom = "http://example.org/ns/atom/";
  // Must come before the cases: a path is built from registered prefixes, and a URI without one
  // ends in kErrBadSchema, as the calls further down show.
  SXMPMeta::RegisterNamespace(atom, "atomTest", nullptr);
  struct Case {
    const char* schema;
    const char* structName;
    const char* fieldSchema;
    const char* field;
    const char* path;
  } cases[] = {
      {atom, "windowsAtom", atom, "extension", "atomTest:windowsAtom/atomTest:extension"},
      {XMPSchema::DynamicMedia(), "videoFrameSize", XMPSchema::Dimensions(), "w",
       "xmpDM:videoFrameSize/stDim:w"},
      {XMPSchema::DynamicMedia(), "xmpDM:projectRef", XMPSchema::DynamicMedia(), "type",
       "xmpDM:projectRef/xmpDM:type"},
  };
  for (const Case& c : cases) {
    std::string path;
    SXMPUtils::ComposeStructFieldPath(c.schema, c.structName, c.fieldSchema, c.field, &path);
    EXPECT_EQ(path, c.path);
    SXMPMeta meta;
    meta.SetProperty(c.schema, path.c_str(), "value"s);
    std::string value;
    EXPECT_TRUE(
        meta.GetStructField(c.schema, c.structName, c.fieldSchema, c.field, &value, nullptr));
    EXPECT_EQ(value, "value");
  }
  // The failing calls below share this string, so the one check at the end shows that none of them
  // wrote to its output.
  std::string path = "untouched";
  EXPECT_EQ(XMPErrorNumber([&] {
              SXMPUtils::ComposeStructFieldPath("http://unregistered/", "s", atom, "f", &path);
            }),
            XMPToolkit::kErrBadSchema);
  EXPECT_EQ(XMPErrorNumber([&] {
              SXMPUtils::ComposeStructFieldPath(atom, "s", "http://unregistered/", "f", &path);
            }),
            XMPToolkit::kErrBadSchema);
  EXPECT_EQ(
      XMPErrorNumber([&] { SXMPUtils::ComposeStructFieldPath(atom, "s", atom, "a/b", &path); }),
      XMPToolkit::kErrBadXPath);
  EXPECT_EQ(XMPErrorNumber([&] { SXMPUtils::ComposeStructFieldPath(atom, "", atom, "f", &path); }),
            XMPToolkit::kErrBadParam);
  EXPECT_EQ(path, "untouched");
}

TEST_F(TXMPUtilsTest, RemovePropertiesOfNothingThrowsWithoutCallingTheToolkit) {
  // Has to exist before the call under test, or a toolkit call made there would go unseen.
  ToolkitCallRecorder recorder;
  std::string message;
  EXPECT_EQ(XMPErrorNumber([] { SXMPUtils::RemoveProperties(nullptr, "", "", 1); }, &message), 4);
  EXPECT_EQ(message, "Null output SXMPMeta pointer");
  EXPECT_TRUE(recorder.Calls().empty());
}

TEST_F(TXMPUtilsTest, RemoveProperties) {
  const char* dc = XMPSchema::DublinCore();
  const char* dm = XMPSchema::DynamicMedia();
  // Removal changes the object in place, so each scenario starts from a new one with two
  // properties in one schema and one in another.
  auto filled = [&] {
    SXMPMeta meta;
    meta.SetProperty(dc, "format", "audio/wav"s);
    meta.SetLocalizedText(dc, "title", "", "x-default", "Title"s);
    meta.SetProperty(dm, "tapeName", "Tape"s);
    return meta;
  };
  auto has = [](const SXMPMeta& m, const char* schema, const char* name) {
    return m.GetProperty(schema, name, nullptr, nullptr);
  };
  SXMPMeta one = filled();
  SXMPUtils::RemoveProperties(&one, dc, "format");
  EXPECT_FALSE(has(one, dc, "format"));
  EXPECT_TRUE(has(one, dc, "title"));

  SXMPMeta schema = filled();
  // An empty property name widens the removal to the whole schema; tapeName, in the other schema,
  // marks where it ends.
  SXMPUtils::RemoveProperties(&schema, dc, "", 1);
  EXPECT_FALSE(has(schema, dc, "format"));
  EXPECT_FALSE(has(schema, dc, "title"));
  EXPECT_TRUE(has(schema, dm, "tapeName"));

  SXMPMeta all = filled();
  SXMPUtils::RemoveProperties(&all, "", "", 1);
  EXPECT_FALSE(has(all, dm, "tapeName"));
  EXPECT_FALSE(has(all, dc, "title"));

  // Which properties are internal is not known: keeping them cannot be asked for.
  SXMPMeta kept = filled();
  // The refusal has to come before anything is removed, hence the look at tapeName afterwards.
  EXPECT_EQ(XMPErrorNumber([&] { SXMPUtils::RemoveProperties(&kept, "", "", 0); }),
            XMPToolkit::kErrBadOptions);
  EXPECT_TRUE(has(kept, dm, "tapeName"));
}

}  // namespace
