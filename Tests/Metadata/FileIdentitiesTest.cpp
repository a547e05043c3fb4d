/*
 * Checks how a file gets its two identities, a document ID and a content state ID, both as Guids.
 * When the XMP has a document ID, the Guids are hashes of the ID texts found there; otherwise they
 * are hashes of the path and, for the content, the modification time as well. The tests climb from
 * the bare hash functions over metadata in memory to real files. Adding IDs to a file goes through
 * a queue of pending packets, so those tests wait for the file to change before they read it
 * again.
 */
#include <gtest/gtest.h>

#include "Importer/ResultCodes.h"
#include "MLFoundation/MLFoundation.h"
#include "Metadata/FileIdentities.h"
#include "Metadata/MediaFiles.h"
#include "Metadata/MetadataTestSupport.h"
#include "Metadata/TXMPDocOps.h"
#include "Metadata/TXMPFiles.h"
#include "Pelluna/SDKErrors.h"
#include "Win/FileTime.h"
#include "ZNK/HashValue.h"

namespace {

using namespace OstravinTest;
namespace fs = std::filesystem;
using ZNK::Guid;

constexpr int64_t kSecond = Win::kFileTimeUnitsPerSecond;

// The end of the Guid holds the number of hashed bytes, most significant first: "abc" gives 0, 0,
// 0, 3.
std::array<uint8_t, 4> CountBytes(const Guid& inGuid) {
  return {inGuid.mData4[4], inGuid.mData4[5], inGuid.mData4[6], inGuid.mData4[7]};
}

TEST(FileIdentities, HashTextToGuidGivesStableGuids) {
  // Empty text gives the null Guid, not the hash of zero bytes.
  EXPECT_TRUE(ML::HashTextToGuid("").IsNull());
  Guid abc = ML::HashTextToGuid("abc");
  // The literal pins the hash itself. A changed algorithm or byte order would still give equal
  // Guids for equal texts, but would fail here.
  EXPECT_EQ(abc, Guid::Literal("0B91C470-4770-CDF5-251E-479300000003")) << abc.AsUTF8String();
  EXPECT_EQ(abc, ZNK::HashValue("abc").ToGuid());
  EXPECT_EQ(CountBytes(abc), (std::array<uint8_t, 4>{0, 0, 0, 3}));
  Guid did = ML::HashTextToGuid("xmp.did:5f0c3a8e-2b1d-4e7a-9c64-1d2e3f405162");
  EXPECT_EQ(did, Guid::Literal("6F7AB96D-A404-FA8C-46F2-9D680000002C")) << did.AsUTF8String();
  // The prefix "xmp.did:" has 8 characters and the identifier 36, together 44, or 2C at the end of
  // the literal.
  EXPECT_EQ(CountBytes(did), (std::array<uint8_t, 4>{0, 0, 0, 44}));
  EXPECT_NE(ML::HashTextToGuid("abd"), abc);
}

TEST(FileIdentities, FallbackIDsHashThePathAndTheModificationTime) {
  const Pilvart::UTF16String kPath = u"/media/Clips/Ålesund.wav";
  const int64_t kTime = 132000000000000000;
  Guid document, contentState;
  EXPECT_EQ(ML::MakeFallbackDocumentAndContentStateIDs(kPath, kTime, document, contentState), 0);
  EXPECT_EQ(document, Guid::Literal("223C521E-6ED8-F0CE-FBF9-C00900000053"))
      << document.AsUTF8String();
  EXPECT_EQ(contentState, Guid::Literal("FDE95E3B-3651-D5CA-3FAC-196900000060"))
      << contentState.AsUTF8String();
  // Byte counts: the seed text, the path as UTF-16 and, for the content, the 8-byte time.
  const uint8_t kPathBytes = uint8_t(2 * kPath.size());
  // The path has 24 UTF-16 units, hence 48 bytes. The document count is 35 + 48 = 83, or 53 in
  // hexadecimal as at the end of its literal; the content count is 48 + 48 = 96, or 60.
  EXPECT_EQ(CountBytes(document), (std::array<uint8_t, 4>{0, 0, 0, uint8_t(35 + kPathBytes)}));
  EXPECT_EQ(CountBytes(contentState), (std::array<uint8_t, 4>{0, 0, 0, uint8_t(48 + kPathBytes)}));

  Guid sameDocument, sameContent;
  ML::MakeFallbackDocumentAndContentStateIDs(kPath, kTime, sameDocument, sameContent);
  EXPECT_EQ(sameDocument, document);
  EXPECT_EQ(sameContent, contentState);

  Guid newerDocument, newerContent;
  // A single tick later is a new content state of the same document. Another path, below, changes
  // both IDs.
  ML::MakeFallbackDocumentAndContentStateIDs(kPath, kTime + 1, newerDocument, newerContent);
  EXPECT_EQ(newerDocument, document);
  EXPECT_NE(newerContent, contentState);

  Guid otherDocument, otherContent;
  ML::MakeFallbackDocumentAndContentStateIDs(u"/media/Clips/Alesund.wav", kTime, otherDocument,
                                             otherContent);
  EXPECT_NE(otherDocument, document);
  EXPECT_NE(otherContent, contentState);
}

class FileIdentitiesXMP : public XMPToolkitTest {};

// Metadata whose "/content" part was saved: its change ID is the saving event's instance ID.
std::string SaveContentChange(SXMPMeta& ioMeta) {
  SXMPDocOps doc;
  doc.OpenXMP(&ioMeta, "", 0);
  // The change must be noted before the save is prepared, since the saving event is what gives the
  // part its change ID.
  doc.NoteChange("/content");
  doc.PrepareForSave("", 0);
  std::string changeID;
  EXPECT_TRUE(doc.GetPartChangeID("/content", &changeID));
  return changeID;
}

TEST_F(FileIdentitiesXMP, IDsFromXMPNeedADocumentID) {
  const char* mm = XMPSchema::MediaManagement();
  // Starts with Guids that are not null, so the null ones afterwards prove that the failing call
  // cleared them.
  Guid document = Guid::CreateUnique(), contentState = Guid::CreateUnique();
  EXPECT_EQ(ML::GetDocumentAndContentStateIDsFromXMP(nullptr, document, contentState), -1);
  EXPECT_TRUE(document.IsNull() && contentState.IsNull());

  SXMPMeta none;
  EXPECT_EQ(ML::GetDocumentAndContentStateIDsFromXMP(&none, document, contentState), -1);

  // The document ID alone stands for both.
  SXMPMeta onlyDocument;
  onlyDocument.SetProperty(mm, "DocumentID", "xmp.did:one");
  EXPECT_EQ(ML::GetDocumentAndContentStateIDsFromXMP(&onlyDocument, document, contentState), 0);
  EXPECT_EQ(document, ML::HashTextToGuid("xmp.did:one"));
  EXPECT_EQ(contentState, document);

  SXMPMeta saved;
  std::string changeID = SaveContentChange(saved);
  std::string documentID;
  ASSERT_TRUE(saved.GetProperty(mm, "DocumentID", &documentID, nullptr));
  EXPECT_EQ(ML::GetDocumentAndContentStateIDsFromXMP(&saved, document, contentState), 0);
  EXPECT_EQ(document, ML::HashTextToGuid(documentID));
  // Once the content part has a change ID, that ID gives the content state in place of the
  // document ID.
  EXPECT_EQ(contentState, ML::HashTextToGuid(changeID));

  // An empty document ID gives nothing, even with a content change ID.
  saved.SetProperty(mm, "DocumentID", "");
  document = Guid::CreateUnique();
  EXPECT_EQ(ML::GetDocumentAndContentStateIDsFromXMP(&saved, document, contentState), -1);
  EXPECT_TRUE(document.IsNull() && contentState.IsNull());
}

class FileIdentitiesPath : public MetadataManagerTest {
 protected:
  static ZNK::Result IDs(const fs::path& inPath, bool inAddMissingIDs, Guid& outDocument,
                         Guid& outContentState) {
    return ML::GetDocumentIDAndContentStateFromPath(U16(inPath), inAddMissingIDs, outDocument,
                                                    outContentState);
  }
  // Gives the expected fallback for the file's present modification time, so call it after the
  // last write or change of time.
  static void Fallback(const fs::path& inPath, Guid& outDocument, Guid& outContentState) {
    ML::MakeFallbackDocumentAndContentStateIDs(U16(inPath), ModificationTime(inPath), outDocument,
                                               outContentState);
  }
};

TEST_F(FileIdentitiesPath, MissingFileIsTheOnlyFailure) {
  // The function is of the type the foundation library keeps.
  ML::MLFoundation::GetDocumentIDAndContentStateFromPathFunction function =
      &ML::GetDocumentIDAndContentStateFromPath;
  Guid document = Guid::CreateUnique(), contentState = Guid::CreateUnique();
  // For a missing file the caller's Guids stay as they were, unlike the lookup in the XMP, which
  // clears them when it fails.
  Guid documentBefore = document, contentBefore = contentState;
  EXPECT_EQ(function(U16(mDir / "missing.wav"), false, document, contentState),
            ML::kMLResult_FileNotFound);
  EXPECT_EQ(document, documentBefore);
  EXPECT_EQ(contentState, contentBefore);

  // Files without usable XMP still get stable IDs.
  fs::path corrupt = mDir / "corrupt.wav";
  WriteBytes(corrupt, WavWithChunk("_PMX", "<x:xmpmeta><rdf:RDF"));
  fs::path noHandler = mDir / "notes.txt";
  WriteBytes(noHandler, "plain text");
  // Takes in a WAV without XMP, a packet that breaks off, a text file and even the directory
  // itself. With false for adding IDs, each gets its fallback and success.
  for (const fs::path& path : {MakeWav("plain.wav"), corrupt, noHandler, mDir}) {
    SCOPED_TRACE(path.filename().string());
    Guid expectedDocument, expectedContent;
    Fallback(path, expectedDocument, expectedContent);
    EXPECT_EQ(IDs(path, false, document, contentState), 0);
    EXPECT_EQ(document, expectedDocument);
    EXPECT_EQ(contentState, expectedContent);
  }
}

TEST_F(FileIdentitiesPath, IDsAddedToTheFileAreItsIdentityFromThenOn) {
  fs::path clip = MakeWav("clip.wav");
  Guid document, contentState;
  ASSERT_EQ(IDs(clip, true, document, contentState), 0);
  // The call can return before the new ID is in the file, so the test polls for it. The Guid
  // already returned must match the ID that is finally written.
  ASSERT_TRUE(WaitUntil(
      [&] { return FileProperty(clip, XMPSchema::MediaManagement(), "DocumentID") != ""; }));
  std::string documentID = FileProperty(clip, XMPSchema::MediaManagement(), "DocumentID");
  EXPECT_EQ(document, ML::HashTextToGuid(documentID));
  EXPECT_FALSE(contentState.IsNull());
  EXPECT_NE(contentState, document);

  // Wait for the queue to drain, so that the reads below meet a finished file.
  ASSERT_TRUE(
      WaitUntil([] { return ML::MetadataManager::GetStateForTesting().mPendingPackets == 0; }));
  // Asking again for missing IDs must not replace those now in the file.
  for (bool addMissing : {false, true}) {
    Guid again, againContent;
    EXPECT_EQ(IDs(clip, addMissing, again, againContent), 0);
    EXPECT_EQ(again, document);
    EXPECT_EQ(againContent, contentState);
  }
}

TEST_F(FileIdentitiesPath, WavsWhoseSizesDisagreeWithTheFileHaveStableFallbackIDs) {
  // Works on its own copy of the bytes and writes the value least significant byte first, as RIFF
  // stores its sizes.
  auto withLe32At = [](std::string inBytes, size_t inAt, uint32_t inValue) {
    for (int i = 0; i < 4; ++i) inBytes[inAt + i] = char(inValue >> (8 * i));
    return inBytes;
  };
  const std::string wav = MinimalWav();
  // The chunk's size field follows its four-character tag.
  const size_t dataSize = wav.find("data") + 4;
  struct Case {
    const char* mName;
    std::string mBytes;
  };
  const Case kCases[] = {
      {"truncated", wav.substr(0, wav.size() - 40)},
      {"RIFF size past the end", withLe32At(wav, 4, uint32_t(wav.size()))},
      {"data size past the end", withLe32At(wav, dataSize, 0x7FFFFFF0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mName);
    // Warnings would carry over from the case before, and the check for one below would then prove
    // nothing.
    ML::SDKErrors::ClearSDKStrings();
    fs::path clip = mDir / (std::string(c.mName) + ".wav");
    WriteBytes(clip, c.mBytes);
    Guid fallback, fallbackContent;
    Fallback(clip, fallback, fallbackContent);
    // Adding IDs is requested both times, yet nothing is queued and the bytes stay the same, so
    // the second read finds the same fallback.
    for (int read = 0; read < 2; ++read) {
      Guid document, contentState;
      EXPECT_EQ(IDs(clip, true, document, contentState), 0);
      EXPECT_EQ(document, fallback);
      EXPECT_EQ(contentState, fallbackContent);
    }
    EXPECT_EQ(ML::MetadataManager::GetStateForTesting().mPendingPackets, 0u) << "nothing to write";
    EXPECT_NE(ML::SDKErrors::GetSDKWarningString(), u"");
    EXPECT_EQ(ReadBytes(clip), c.mBytes);
  }
}

TEST_F(FileIdentitiesPath, ContentChangedSinceTheMetadataWasSavedFallsBackToTheHash) {
  fs::path clip = MakeWav("clip.wav");
  {
    SXMPFiles file(clip.c_str(), XMPToolkit::kUnknownFileFormat, 0x22);
    SXMPMeta meta;
    SaveContentChange(meta);
    meta.SetProperty(XMPSchema::XMPBasic(), "MetadataDate", "2020-06-01T06:30:00Z");
    file.PutXMP(meta);
    // The packet reaches the file on closing. The modification time can be set only after that, as
    // the write would change it.
    file.CloseFile();
  }
  // File times count from the year 1601, in units that kSecond converts from seconds.
  const int64_t kMetadataDate = int64_t(13235466600) * kSecond;  // 2020-06-01 06:30:00 UTC
  // Ten seconds between the metadata date and the file's time are still accepted, so the ID in the
  // XMP counts. After an hour, below, it is passed over and both IDs come from the path and time,
  // though the document ID is still in the file. The limit lies somewhere between the two.
  SetModificationTime(clip, kMetadataDate + 10 * kSecond);
  Guid document, contentState;
  ASSERT_EQ(IDs(clip, false, document, contentState), 0);
  std::string documentID = FileProperty(clip, XMPSchema::MediaManagement(), "DocumentID");
  EXPECT_EQ(document, ML::HashTextToGuid(documentID));

  SetModificationTime(clip, kMetadataDate + 3600 * kSecond);
  Guid expectedDocument, expectedContent;
  Fallback(clip, expectedDocument, expectedContent);
  ASSERT_EQ(IDs(clip, false, document, contentState), 0);
  EXPECT_EQ(document, expectedDocument);
  EXPECT_EQ(contentState, expectedContent);
}

}  // namespace
