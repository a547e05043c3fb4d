/*
 * Checks how SXMPDocOps tracks changes to the parts of a document and turns them into history
 * entries, instance IDs and change IDs. The usual path is to open a metadata tree, note changed
 * parts, then prepare for a save, which clears the dirty state and gives the noted parts the new
 * instance ID. Other tests start from handwritten histories, to pin down which event decides a
 * part's ID, or from a file time later than the stored metadata date. The tree belongs to the test
 * and is handed over by pointer, so results can be read straight from it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Metadata/TXMPDocOps.h"
#include "Metadata/TXMPUtils.h"
#include "Support/XMPTestSupport.h"

namespace {

using OstravinTest::XMPErrorNumber;

class XMPDocOps : public OstravinTest::XMPToolkitTest {
 protected:
  std::string Get(const char* inSchema, const char* inName) {
    std::string value;
    mMeta.GetProperty(inSchema, inName, &value, nullptr);
    return value;
  }
  // Folds "no change ID" into a marker string, so that tables and comparisons can treat it like
  // any other expected value.
  std::string ChangeID(SXMPDocOps& inDoc, const char* inPart) {
    std::string id;
    return inDoc.GetPartChangeID(inPart, &id) ? id : "<none>";
  }
  // A packet whose history holds the given events (each: changed parts, or null for an event
  // that names none; instance ID, or null).
  std::string HistoryPacket(std::initializer_list<std::pair<const char*, const char*>> inEvents) {
    std::string items;
    for (auto [changed, instanceID] : inEvents) {
      items += "<rdf:li rdf:parseType='Resource'><stEvt:action>saved</stEvt:action>";
      if (instanceID)
        items += std::string("<stEvt:instanceID>") + instanceID + "</stEvt:instanceID>";
      // Leaving the element out differs from naming a part: such an event counts as a change of
      // the whole document.
      if (changed) items += std::string("<stEvt:changed>") + changed + "</stEvt:changed>";
      items += "</rdf:li>";
    }
    // The toolkit writes the wrapper; the history goes in beside the document ID.
    SXMPMeta base;
    base.SetProperty(XMPSchema::MediaManagement(), "DocumentID", std::string("xmp.did:doc"));
    std::string packet;
    base.SerializeToBuffer(&packet, 0x10 /* no packet wrapper */);
    std::string after = "</xmpMM:DocumentID>";
    // Inserting right after the document ID keeps the history inside the same description, where
    // the xmpMM prefix is already bound. The stEvt prefix is declared on the history element
    // itself, as the base packet holds nothing that uses it.
    packet.insert(packet.find(after) + after.size(), std::string("<xmpMM:History xmlns:stEvt='") +
                                                         XMPToolkit::StandardNamespaceURI("stEvt") +
                                                         "'><rdf:Seq>" + items +
                                                         "</rdf:Seq></xmpMM:History>");
    return packet;
  }
  SXMPMeta mMeta;
};

TEST_F(XMPDocOps, EnsureIDsExistAddsIDsOnce) {
  SXMPDocOps doc;
  doc.OpenXMP(&mMeta, "");
  EXPECT_FALSE(doc.IsDirty());
  EXPECT_EQ(ChangeID(doc, "/content"), "<none>");
  EXPECT_TRUE(doc.EnsureIDsExist());
  std::string documentID = Get(XMPSchema::MediaManagement(), "DocumentID");
  EXPECT_EQ(documentID.rfind("xmp.did:", 0), 0u) << documentID;
  // Eight characters for the "xmp.did:" prefix checked above, and 36 for the identifier after it.
  EXPECT_EQ(documentID.size(), 8u + 36u);
  EXPECT_EQ(Get(XMPSchema::MediaManagement(), "OriginalDocumentID"), documentID);
  // The second call finds the IDs in place, reports that it added nothing and leaves the document
  // ID as it was.
  EXPECT_FALSE(doc.EnsureIDsExist());
  EXPECT_EQ(Get(XMPSchema::MediaManagement(), "DocumentID"), documentID);
  // Adding IDs does not count as a change to the document, so no save is pending.
  EXPECT_FALSE(doc.IsDirty());
}

TEST_F(XMPDocOps, SavesGiveEachChangedPartAChangeIDThatSurvivesSerialising) {
  SXMPDocOps doc;
  doc.OpenXMP(&mMeta, "", "/media/clip.wav", 0);
  doc.NoteChange("/metadata");
  doc.NoteChange("/content");
  EXPECT_TRUE(doc.IsDirty());
  EXPECT_EQ(ChangeID(doc, "/content"), "<none>");  // not saved yet
  doc.PrepareForSave("");
  EXPECT_FALSE(doc.IsDirty());
  std::string first = Get(XMPSchema::MediaManagement(), "InstanceID");
  EXPECT_EQ(first.rfind("xmp.iid:", 0), 0u) << first;
  EXPECT_EQ(ChangeID(doc, "/content"), first);
  EXPECT_EQ(ChangeID(doc, "/metadata"), first);
  XMP_DateTime metadataDate;
  // The converted value is not compared. The conversion itself is the check, because missing or
  // malformed text raises an error.
  SXMPUtils::ConvertToDate(Get(XMPSchema::XMPBasic(), "MetadataDate"), &metadataDate);

  // A later save that changes only the metadata leaves the content's change ID.
  doc.NoteChange("/metadata");
  EXPECT_EQ(ChangeID(doc, "/content"), first);
  // A noted but unsaved change withdraws the old ID of that part at once, while the untouched
  // content keeps its own.
  EXPECT_EQ(ChangeID(doc, "/metadata"), "<none>");
  doc.PrepareForSave("");
  std::string second = Get(XMPSchema::MediaManagement(), "InstanceID");
  EXPECT_NE(second, first);
  EXPECT_EQ(ChangeID(doc, "/metadata"), second);
  EXPECT_EQ(ChangeID(doc, "/content"), first);

  std::string packet;
  mMeta.SerializeToBuffer(&packet);
  // The change IDs must come from the history in the packet, since the new objects share no state
  // with the first pair.
  SXMPMeta reread(packet.data(), packet.size());
  SXMPDocOps again;
  again.OpenXMP(&reread, "");
  EXPECT_FALSE(again.IsDirty());
  EXPECT_EQ(ChangeID(again, "/content"), first);
  EXPECT_EQ(ChangeID(again, "/metadata"), second);
}

TEST_F(XMPDocOps, AFileNewerThanItsMetadataDateHasChangedContent) {
  // A zone with a half-hour offset makes the comparison depend on both the hour and the minute of
  // the offset.
  setenv("TZ", "XST-5:30", 1);
  tzset();
  SXMPDocOps doc;
  doc.OpenXMP(&mMeta, "");
  doc.NoteChange("/content");
  doc.PrepareForSave("");
  XMP_DateTime saved;
  SXMPUtils::ConvertToDate(Get(XMPSchema::XMPBasic(), "MetadataDate"), &saved);
  EXPECT_EQ(saved.tzSign, 1);
  EXPECT_EQ(saved.tzMinute, 30);

  // The same instant in UTC is not later; a second more is. Fields out of their range are
  // fine: the comparison adds them up.
  XMP_DateTime utc = saved;
  // Clearing the zone and taking off 5:30 keeps the instant. A local time of 03:10 becomes hour
  // -2, minute -20, which is deliberately not carried into the previous day.
  utc.tzSign = utc.tzHour = utc.tzMinute = 0;
  utc.hour -= 5;
  utc.minute -= 30;
  struct Case {
    int addSeconds;
    bool changed;
  } cases[] = {{0, false}, {-30, false}, {1, true}};
  // Only a file time strictly later than the metadata date counts. Equal or 30 seconds earlier
  // leaves the document clean, and one second later marks the content as changed and hides its ID.
  for (const Case& c : cases) {
    XMP_DateTime modTime = utc;
    modTime.second += c.addSeconds;
    SXMPDocOps reopened;
    reopened.OpenXMP(&mMeta, "", "/media/clip.wav", &modTime, 0);
    EXPECT_EQ(reopened.IsDirty(), c.changed) << c.addSeconds;
    EXPECT_EQ(ChangeID(reopened, "/content") == "<none>", c.changed) << c.addSeconds;
  }
}

TEST_F(XMPDocOps, TheNewestEventThatChangedAPartDecides) {
  struct Case {
    std::string packet;
    const char* content;
    const char* metadata;
  } cases[] = {
      {HistoryPacket({{"/content", "iid:1"}, {"/metadata", "iid:2"}}), "iid:1", "iid:2"},
      {HistoryPacket({{"/content", "iid:1"}, {nullptr, "iid:2"}}), "iid:2", "iid:2"},
      {HistoryPacket({{"/", "iid:1"}, {"/metadata", "iid:2"}}), "iid:1", "iid:2"},
      {HistoryPacket({{"/content/audio", "iid:1"}}), "iid:1", "<none>"},
      {HistoryPacket({{" /metadata ; /content ", "iid:1"}}), "iid:1", "iid:1"},
      // The newest change of the content carries no ID: the older one is stale.
      {HistoryPacket({{"/content", "iid:1"}, {"/content", nullptr}}), "<none>", "<none>"},
      {HistoryPacket({}), "<none>", "<none>"},
  };
  // For each part the latest event that covers it supplies the ID. "/" and an event naming no
  // parts cover both, and "/content/audio" also counts for its parent "/content". A list is split
  // at semicolons, with the spaces around each name ignored.
  for (const Case& c : cases) {
    SXMPMeta meta(c.packet.data(), c.packet.size());
    SXMPDocOps doc;
    doc.OpenXMP(&meta, "");
    EXPECT_EQ(ChangeID(doc, "/content"), c.content) << c.packet;
    EXPECT_EQ(ChangeID(doc, "/metadata"), c.metadata) << c.packet;
  }
  // An unsaved change of the whole document hides every part's ID.
  std::string packet = HistoryPacket({{nullptr, "iid:1"}});
  SXMPMeta meta(packet.data(), packet.size());
  SXMPDocOps doc;
  doc.OpenXMP(&meta, "");
  doc.NoteChange("/");
  EXPECT_EQ(ChangeID(doc, "/content"), "<none>");
  EXPECT_EQ(ChangeID(doc, "/metadata"), "<none>");
}

TEST_F(XMPDocOps, BadUse) {
  SXMPDocOps doc;
  // Until a tree has been opened, calls fail with a bad object error, and so does opening a null
  // tree.
  EXPECT_EQ(XMPErrorNumber([&] { doc.NoteChange("/metadata"); }), XMPToolkit::kErrBadObject);
  EXPECT_EQ(XMPErrorNumber([&] { doc.IsDirty(); }), XMPToolkit::kErrBadObject);
  EXPECT_EQ(XMPErrorNumber([&] { doc.OpenXMP(nullptr, ""); }), XMPToolkit::kErrBadObject);
  doc.OpenXMP(&mMeta, "");
  // A part name must not be empty, must start with a slash and must not contain the semicolon that
  // separates names in the history.
  for (const char* part : {"", "metadata", "/a;b"})
    EXPECT_EQ(XMPErrorNumber([&] { doc.NoteChange(part); }), XMPToolkit::kErrBadParam) << part;
  // A null output pointer is accepted when the caller only wants to know whether an ID exists.
  EXPECT_FALSE(doc.GetPartChangeID("/content", nullptr));
  // A history that is not an array is not overwritten by a save.
  mMeta.SetProperty(XMPSchema::MediaManagement(), "History", std::string("not a list"));
  doc.NoteChange("/metadata");
  EXPECT_EQ(XMPErrorNumber([&] { doc.PrepareForSave(""); }), XMPToolkit::kErrBadXMP);
  // The failed save must leave the existing value as it found it.
  EXPECT_EQ(Get(XMPSchema::MediaManagement(), "History"), "not a list");
  EXPECT_EQ(ChangeID(doc, "/content"), "<none>");
}

}  // namespace
