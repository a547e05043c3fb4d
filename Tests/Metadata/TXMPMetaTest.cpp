/*
 * Exercises SXMPMeta alone, without files: setting and reading each kind of value, serialising and
 * parsing packets, sharing of trees between copies, and the errors for bad input. Values are set
 * on one object, and the round-trip test reads them from it and from a second object parsed from
 * its packet. A ToolkitCallRecorder counts the toolkit calls from its construction on, so its
 * position in a test decides which objects are counted. With it the tests check that strings and
 * references taken are given back, also when a constructor throws.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Metadata/MediaFiles.h"
#include "Metadata/TXMPMeta.h"
#include "Support/XMPTestSupport.h"

namespace {

using OstravinTest::ToolkitCallRecorder;
using OstravinTest::XMPErrorNumber;
using namespace std::string_literals;

class TXMPMetaTest : public OstravinTest::XMPToolkitTest {};

TEST_F(TXMPMetaTest, EveryFormRoundTripsThroughAPacket) {
  const char* dm = XMPSchema::DynamicMedia();
  const char* dc = XMPSchema::DublinCore();
  const char* dim = XMPSchema::Dimensions();
  SXMPMeta meta;
  meta.SetProperty(XMPSchema::XMPBasic(), "CreatorTool", "Velquist Tool 1.0"s);
  // The text mixes a two-byte and a three-byte UTF-8 sequence with characters that XML has to
  // escape, so both encoding and escaping are put to the test.
  meta.SetProperty(dm, "tapeName", "Tape \xC3\xA9\xE2\x82\xAC <&>"s);
  meta.SetStructField(dm, "videoFrameSize", dim, "w", "1920"s);
  meta.SetStructField(dm, "startTimecode", dm, "timeValue", "01:00:00;00"s);
  meta.SetProperty_Int(dm, "startTimeScale", 30000);
  meta.SetProperty_Float(dm, "videoFrameRate", 29.97);
  meta.SetProperty(dm, "previewRenderOriginalHadNoAlpha", "True"s);
  meta.SetLocalizedText(dc, "description", "", "x-default", "A clip"s);

  std::string packet;
  meta.SerializeToBuffer(&packet);
  SXMPMeta copy(packet.data(), packet.size());

  using Check = std::function<void(const SXMPMeta&)>;
  struct Case {
    const char* what;
    Check check;
  } cases[] = {
      {"text",
       [&](const SXMPMeta& m) {
         std::string v;
         EXPECT_TRUE(m.GetProperty(XMPSchema::XMPBasic(), "CreatorTool", &v, nullptr));
         EXPECT_EQ(v, "Velquist Tool 1.0");
         EXPECT_TRUE(m.GetProperty(dm, "tapeName", &v, nullptr));
         EXPECT_EQ(v, "Tape \xC3\xA9\xE2\x82\xAC <&>");
       }},
      {"struct fields",
       [&](const SXMPMeta& m) {
         std::string v;
         // Starts non-zero so that the expected 0 proves the call really wrote the options.
         XMP_OptionBits options = 0xFFFF;
         EXPECT_TRUE(m.GetStructField(dm, "videoFrameSize", dim, "w", &v, &options));
         EXPECT_EQ(v, "1920");
         EXPECT_EQ(options, 0u);
         EXPECT_TRUE(m.GetStructField(dm, "startTimecode", dm, "timeValue", &v, nullptr));
         EXPECT_EQ(v, "01:00:00;00");
       }},
      {"numbers and booleans",
       [&](const SXMPMeta& m) {
         XMP_Int32 i = 0;
         double f = 0;
         bool b = false;
         EXPECT_TRUE(m.GetProperty_Int(dm, "startTimeScale", &i, nullptr));
         EXPECT_EQ(i, 30000);
         EXPECT_TRUE(m.GetProperty_Float(dm, "videoFrameRate", &f, nullptr));
         EXPECT_EQ(f, 29.97);
         EXPECT_TRUE(m.GetProperty_Bool(dm, "previewRenderOriginalHadNoAlpha", &b, nullptr));
         EXPECT_TRUE(b);
       }},
      {"localised text",
       [&](const SXMPMeta& m) {
         std::string language, value;
         XMP_OptionBits options = 0;
         EXPECT_TRUE(
             m.GetLocalizedText(dc, "description", "", "x-default", &language, &value, &options));
         EXPECT_EQ(language, "x-default");
         EXPECT_EQ(value, "A clip");
         EXPECT_NE(options, 0u);  // an item with a language qualifier
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Running each check on the original as well tells a fault in setting or reading from one in
    // serialising or parsing.
    c.check(meta);
    c.check(copy);
  }
}

TEST_F(TXMPMetaTest, AbsentPropertiesLeaveOutputsAndReleaseNothing) {
  const char* dm = XMPSchema::DynamicMedia();
  SXMPMeta meta;
  meta.SetProperty(dm, "present", "yes"s);
  // Made after the property is set, so only the lookups below are counted. The outputs start with
  // recognisable values, true for the boolean, so a getter that clears its output on a miss is
  // caught.
  ToolkitCallRecorder recorder;
  std::string text = "untouched", language = "untouched";
  XMP_OptionBits options = 77;
  XMP_Int32 i = 77;
  double f = 77;
  bool b = true;
  EXPECT_FALSE(meta.GetProperty(dm, "absent", &text, &options));
  EXPECT_FALSE(meta.GetStructField(dm, "absent", dm, "field", &text, &options));
  EXPECT_FALSE(meta.GetProperty_Int(dm, "absent", &i, &options));
  EXPECT_FALSE(meta.GetProperty_Float(dm, "absent", &f, &options));
  EXPECT_FALSE(meta.GetProperty_Bool(dm, "absent", &b, &options));
  EXPECT_FALSE(meta.GetLocalizedText(XMPSchema::DublinCore(), "title", "", "x-default", &language,
                                     &text, &options));
  EXPECT_EQ(text, "untouched");
  EXPECT_EQ(language, "untouched");
  EXPECT_EQ(options, 77u);
  EXPECT_EQ(i, 77);
  EXPECT_EQ(f, 77);
  EXPECT_TRUE(b);
  // A miss hands out no string, so there must be no call to release one.
  EXPECT_EQ(recorder.Count("Meta_Unlock"), 0u);

  // Without an output the answer still says whether the property is there; a found text is
  // released once.
  EXPECT_TRUE(meta.GetProperty(dm, "present", nullptr, nullptr));
  EXPECT_EQ(recorder.Count("Meta_Unlock"), 1u);
}

TEST_F(TXMPMetaTest, APacketThatDoesNotParseThrowsAndLeavesNoReference) {
  SXMPMeta good;
  good.SetProperty(XMPSchema::DublinCore(), "format", "audio/wav"s);
  std::string valid;
  good.SerializeToBuffer(&valid, 0x10 /* no packet wrapper */);
  // Ends in front of the first rdf:Description, which leaves the elements opened before it
  // unclosed.
  std::string cut = valid.substr(0, valid.find("<rdf:Description"));
  std::string mismatched = valid;
  // Both tags are 12 characters long. The changed one no longer matches its opening tag.
  mismatched.replace(mismatched.find("</dc:format>"), 12, "</dc:formax>");
  ToolkitCallRecorder recorder;
  for (const std::string& packet : {"hello"s, cut, "<a><b></a>"s, mismatched}) {
    SCOPED_TRACE(packet);
    int32_t number = XMPErrorNumber([&] { SXMPMeta meta(packet.data(), packet.size()); });
    EXPECT_GT(number, 0);
  }
  EXPECT_EQ(recorder.Count("Meta_Create"), 4u);
  // When a constructor throws, the destructor does not run, so the constructor itself has to drop
  // the reference it took. Four packets give four trees made and four released; the attempt below
  // comes after these counts.
  EXPECT_EQ(recorder.Count("Meta_DecrementRef"), 4u);
  // Caught as any standard exception, the failure still tells what went wrong.
  try {
    SXMPMeta meta("hello", 5);
    ADD_FAILURE() << "parsed";
  } catch (const std::exception& e) {
    // Checked with the pointer form first, because the cast to a reference below would throw
    // std::bad_cast for another type.
    ASSERT_NE(dynamic_cast<const XMP_Error*>(&e), nullptr);
    EXPECT_STREQ(e.what(), dynamic_cast<const XMP_Error&>(e).GetErrMsg());
    EXPECT_STRNE(e.what(), "");
  }

  // A length of zero is no error: it gives a tree without properties, which serialises as one
  // empty rdf:Description.
  SXMPMeta empty("", 0);
  std::string packet;
  empty.SerializeToBuffer(&packet, 0x10 /* no packet wrapper */);
  EXPECT_EQ(packet.find("rdf:Description rdf:about=\"\"/>") != std::string::npos, true) << packet;
}

TEST_F(TXMPMetaTest, PacketsNestedTooDeeplyAreRefusedBeforeTheyAreParsed) {
  using OstravinTest::NestedPacket;
  using OstravinTest::Nesting;
  // Widens byte by byte, which is right for ASCII text only: 'x' becomes 00 78 in big-endian order
  // and 78 00 in little-endian. The s suffix matters, since it keeps the zero byte in the literal.
  auto utf16 = [](const std::string& inText, bool inBigEndian) {
    std::string wide = inBigEndian ? "\xFE\xFF"s : ""s;  // little-endian without a mark
    for (char c : inText) wide += inBigEndian ? "\0"s + c : c + "\0"s;
    return wide;
  };
  std::string shallow = NestedPacket(20, Nesting::kStructures);
  // The packets' wrapper takes its namespace from the toolkit.
  ASSERT_STRNE(XMPToolkit::StandardNamespaceURI("x"), "");
  // Markup that only looks like nesting: in a comment, a CDATA section and quoted values.
  std::string disguised = shallow;
  // The 2000 opening brackets are far more than the 512 levels allowed, so a depth count that does
  // not skip comments and CDATA would refuse this valid packet.
  disguised.insert(disguised.find("<dc:v>"), "<!--" + std::string(2000, '<') + "-->");
  disguised.replace(disguised.find(">x<"), 3, "><![CDATA[" + std::string(2000, '<') + "]]><");
  std::string siblings = shallow;
  std::string many;
  // Each element closes itself, so the depth does not grow. The '>' inside the quoted value is a
  // trap: a scan that ended the tag there would miss the closing slash and count 2000 open
  // elements. The number in the name keeps the properties distinct.
  for (int i = 0; i < 2000; ++i) many += "<dc:e" + std::to_string(i) + " rdf:resource='a>b'/>";
  siblings.insert(siblings.find("<dc:v>"), many);

  struct Case {
    const char* mName;
    std::string mPacket;
    bool mRefused;
  };
  // The first two cases pin the limit from both sides: 512 must parse and 513 must be refused.
  const Case kCases[] = {
      {"at the bound", NestedPacket(512, Nesting::kStructures), false},
      {"one past it", NestedPacket(513, Nesting::kStructures), true},
      {"arrays of arrays", NestedPacket(50000, Nesting::kArrays), true},
      {"UTF-16 big-endian", utf16(NestedPacket(513, Nesting::kStructures), true), true},
      {"UTF-16 little-endian", utf16(NestedPacket(513, Nesting::kStructures), false), true},
      {"markup in comments, CDATA and values", disguised, false},
      {"many empty siblings", siblings, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mName);
    if (c.mRefused) {
      EXPECT_EQ(XMPErrorNumber([&] { SXMPMeta meta(c.mPacket.data(), c.mPacket.size()); }),
                XMPToolkit::kErrBadXMP);
    } else {
      EXPECT_NO_THROW(SXMPMeta(c.mPacket.data(), c.mPacket.size()));
    }
  }
}

TEST_F(TXMPMetaTest, CopiesShareOneTree) {
  const char* dc = XMPSchema::DublinCore();
  ToolkitCallRecorder recorder;
  {
    SXMPMeta first;
    SXMPMeta second(first);
    SXMPMeta third(first.GetInternalRef());
    SXMPMeta other;
    // The assignment has to drop the tree that other was created with and share the one of second.
    // The self-assignment after it must not release the tree still in use.
    other = second;
    other = other;
    third.SetProperty(dc, "format", "audio/wav"s);
    for (const SXMPMeta* m : {&first, &second, &other}) {
      std::string v;
      EXPECT_TRUE(m->GetProperty(dc, "format", &v, nullptr));
      EXPECT_EQ(v, "audio/wav");
      EXPECT_EQ(m->GetInternalRef(), first.GetInternalRef());
    }
  }
  // Two trees were made and every count taken was dropped again.
  EXPECT_EQ(recorder.Count("Meta_Create"), 2u);
  // A new tree starts with one reference that no increment call accounts for, hence the 2 for the
  // two trees. The inner block has ended by now, so all four objects have dropped theirs.
  EXPECT_EQ(recorder.Count("Meta_IncrementRef") + 2, recorder.Count("Meta_DecrementRef"));
}

TEST_F(TXMPMetaTest, NamespacesAndBadArguments) {
  std::string prefix;
  EXPECT_TRUE(SXMPMeta::RegisterNamespace("http://example.org/ns/clip/", "clip", &prefix));
  EXPECT_EQ(prefix, "clip:");
  SXMPMeta meta;
  meta.SetProperty("http://example.org/ns/clip/", "take", "3"s);
  std::string packet;
  meta.SerializeToBuffer(&packet);
  EXPECT_NE(packet.find("<clip:take>3</clip:take>"), std::string::npos) << packet;
  // A prefix already taken gives another one.
  EXPECT_FALSE(SXMPMeta::RegisterNamespace("http://example.org/ns/other/", "clip", &prefix));
  EXPECT_NE(prefix, "clip:");

  // A namespace has to be registered before a property can be set in it.
  EXPECT_EQ(XMPErrorNumber([&] { meta.SetProperty("http://unregistered/", "x", "1"s); }),
            XMPToolkit::kErrBadSchema);
  // The s suffix keeps the zero byte, so the toolkit wrapper gets all three characters and can
  // refuse them.
  EXPECT_EQ(XMPErrorNumber([&] { meta.SetProperty(XMPSchema::DublinCore(), "format", "a\0b"s); }),
            XMPToolkit::kErrBadParam);
  EXPECT_EQ(XMPErrorNumber([&] {
              meta.SetProperty(XMPSchema::DublinCore(), "format", "\xC3"s);  // cut UTF-8
            }),
            XMPToolkit::kErrBadParam);
  EXPECT_EQ(XMPErrorNumber([&] { meta.SetProperty(XMPSchema::DublinCore(), "a/[", "1"s); }),
            XMPToolkit::kErrBadXPath);
  // Both refused values were meant for this property, so its absence shows that a failed set
  // leaves nothing behind.
  EXPECT_FALSE(meta.GetProperty(XMPSchema::DublinCore(), "format", nullptr, nullptr));
}

}  // namespace
