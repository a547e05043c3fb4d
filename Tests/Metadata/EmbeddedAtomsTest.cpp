/*
 * Checks the creator atom and the project link that travel in a file's XMP, both as fixed-size C
 * records and as XMP properties. The launch tests write an atom into the fixture's metadata and an
 * association into the registry, then ask the library to resolve the two into a program, a working
 * directory and arguments. The fixture swaps the launcher for one that only records these
 * launches, so a test can look at them or show that there were none. The registry, the application
 * info and the launcher are reached through global calls, so a test must set what it relies on
 * before it invokes anything. Only the test of the default launcher starts a real program.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DYM/ApplicationInfo.h"
#include "Importer/EmbeddedAtoms.h"
#include "Importer/Ostravin.h"
#include "Metadata/CreatorAtom.h"
#include "Metadata/MediaFiles.h"
#include "Metadata/ProjectLinkAtom.h"
#include "Metadata/TXMPUtils.h"
#include "Metadata/XMPStartup.h"
#include "Support/TestEnvironment.h"
#include "Support/XMPTestSupport.h"
#include "ZNK/RegistryKey.h"

namespace {

using ML::CreatorAtom;
using namespace std::string_literals;

// Lets the toolkit compose the path, so the prefix comes from the namespace's registration. It
// therefore works only while the toolkit is initialized, which the fixture's constructor sees to.
std::string FieldPath(const char* inStruct, const char* inField) {
  std::string path;
  SXMPUtils::ComposeStructFieldPath(ML::kXMP_NS_CreatorAtom, inStruct, ML::kXMP_NS_CreatorAtom,
                                    inField, &path);
  return path;
}

// An association takes two steps: the extension's key names a program identifier, and the open
// command sits under that identifier. For ".svp" the lookup goes to "Selvane.Project" and from
// there to "Selvane.Project/shell/open/command". The empty value name stands for a key's default
// value. A failed assertion here leaves only this helper; the calling test goes on.
void Associate(const std::string& inExtension, const std::string& inProgramID,
               const std::string& inCommand) {
  ZNK::RegistryKey key;
  ASSERT_GE(key.Create(Pilvart::UTF8to16("HKEY_CLASSES_ROOT/" + inExtension)), 0);
  ASSERT_GE(key.WriteString(u"", Pilvart::UTF8to16(inProgramID)), 0);
  ZNK::RegistryKey command;
  ASSERT_GE(
      command.Create(Pilvart::UTF8to16("HKEY_CLASSES_ROOT/" + inProgramID + "/shell/open/command")),
      0);
  ASSERT_GE(command.WriteString(u"", Pilvart::UTF8to16(inCommand)), 0);
}

class EmbeddedAtomsTest : public OstravinTest::XMPToolkitTest {
 protected:
  // The toolkit must be up before a test touches mMeta's properties. The launcher answers true, so
  // an invocation that reaches it counts as a success.
  EmbeddedAtomsTest() {
    ML::Ostravin::InitializeXMPToolkit(u"Test", u"1.0");
    CreatorAtom::SetLauncherForTesting([this](const CreatorAtom::Launch& inLaunch) {
      mLaunches.push_back(inLaunch);
      return true;
    });
  }
  // The launcher holds a pointer to this fixture, so it has to be removed before the fixture is
  // gone.
  ~EmbeddedAtomsTest() override {
    CreatorAtom::SetLauncherForTesting({});
    ML::Ostravin::TerminateXMPToolkit();
  }

  // An atom in the XMP as a file would carry it.
  void WriteAtom(const std::string& inExtension, const std::string& inFlags) {
    const char* ns = ML::kXMP_NS_CreatorAtom;
    mMeta.SetProperty(ns, FieldPath("windowsAtom", "extension").c_str(), inExtension);
    mMeta.SetProperty(ns, FieldPath("windowsAtom", "invocationFlags").c_str(), inFlags);
    // Without the two macAtom fields the atom does not read at all; a zero application code is
    // enough.
    mMeta.SetProperty_Int(ns, FieldPath("macAtom", "applicationCode").c_str(), 0);
    mMeta.SetProperty_Int(ns, FieldPath("macAtom", "invocationAppleEvent").c_str(), 0x43723872);
  }

  SXMPMeta mMeta;
  std::vector<CreatorAtom::Launch> mLaunches;
};

TEST_F(EmbeddedAtomsTest, CreatorRecordValidateAndSwap) {
  EXPECT_EQ(CR8R_InitializeCreatorAtom(nullptr), kCR8R_NullRecord);
  EXPECT_EQ(CR8R_ValidateCreatorAtom(nullptr), kCR8R_NullRecord);
  EXPECT_EQ(CR8R_SwapCreatorAtom(nullptr), kCR8R_NullRecord);
  EXPECT_EQ(CR8R_InvokeCreator(nullptr, u"/tmp/x"), kCR8R_NullRecord);
  // Starts as true, so that the false below proves the call writes its result even when it fails
  // on a null record.
  bool installed = true;
  EXPECT_EQ(CR8R_CreatorInstalled(nullptr, &installed), kCR8R_NullRecord);
  EXPECT_FALSE(installed);

  CreatorAtomRecord record;
  // The fill pattern shows which fields the initializer writes. Those it skips keep 0x5A, so a
  // caller has to fill them in.
  std::memset(&record, 0x5A, sizeof record);
  ASSERT_EQ(CR8R_InitializeCreatorAtom(&record), kCR8R_Success);
  EXPECT_EQ(record.size, 84);
  EXPECT_EQ(record.macApplicationCode, 0x5A5A5A5A);  // left as it was
  // The minor version is not compared, so 1.7 passes. The magic is checked ahead of the version:
  // the third case has both wrong and reports the magic.
  struct {
    int32_t magic;
    int16_t major, minor;
    int32_t code;
  } cases[] = {{kCreatorAtomMagic, 1, 7, kCR8R_Success},
               {kCreatorAtomMagic, 2, 0, kCR8R_BadVersion},
               {0, 2, 0, kCR8R_BadMagic},
               {0, 1, 0, kCR8R_BadMagic}};
  for (const auto& c : cases) {
    record.magic = c.magic;
    record.majorVersion = c.major;
    record.minorVersion = c.minor;
    EXPECT_EQ(CR8R_ValidateCreatorAtom(&record), c.code) << c.major << "." << c.minor;
  }

  CR8R_InitializeCreatorAtom(&record);
  record.macApplicationCode = 0x53564C43;
  std::strcpy(record.extension, ".svp");
  const CreatorAtomRecord original = record;
  // Swapping reverses the bytes of the integers and leaves texts alone: size 84 becomes 84 << 24,
  // while ".svp" still reads the same. A swapped record fails on its magic, and a second swap
  // restores every byte, including the filler behind the extension's terminator.
  ASSERT_EQ(CR8R_SwapCreatorAtom(&record), kCR8R_Success);
  EXPECT_EQ(record.size, 84 << 24);
  EXPECT_EQ(record.macApplicationCode, 0x434C5653);
  EXPECT_STREQ(record.extension, ".svp");
  EXPECT_EQ(CR8R_ValidateCreatorAtom(&record), kCR8R_BadMagic);
  CR8R_SwapCreatorAtom(&record);
  EXPECT_EQ(std::memcmp(&record, &original, sizeof record), 0);

  // A buffer one byte short gets the same code as a null pointer.
  EXPECT_EQ(CR8R_ReadCreatorAtom(&original, sizeof original - 1, &record), kCR8R_NullRecord);
  EXPECT_EQ(CR8R_ReadCreatorAtom(nullptr, sizeof original, &record), kCR8R_NullRecord);
  EXPECT_EQ(CR8R_ReadCreatorAtom(&original, sizeof original, &record), kCR8R_Success);
}

TEST_F(EmbeddedAtomsTest, ProjectLinkRecordValidateAndSwap) {
  EXPECT_EQ(EMBED_InitializeProjectLinkAtom(nullptr), kEMBED_NullRecord);
  EXPECT_EQ(EMBED_ValidateProjectLinkAtom(nullptr), kEMBED_NullRecord);
  EXPECT_EQ(EMBED_SwapProjectLinkAtom(nullptr), kEMBED_NullRecord);
  EMBED_SwapPixelAspectRatioAtom(nullptr);  // nothing to swap, no crash

  ProjectLinkAtomRecord record;
  std::memset(&record, 0x5A, sizeof record);
  // Set before the call, because the initializer clears the reserved fields and the path but keeps
  // the project type.
  record.projectType = 2;
  ASSERT_EQ(EMBED_InitializeProjectLinkAtom(&record), kEMBED_Success);
  EXPECT_EQ(record.size, 282);
  EXPECT_EQ(record.reserved16, 0);
  EXPECT_EQ(int32_t{record.reserved32}, 0);  // a copy: the field is unaligned
  EXPECT_EQ(record.projectPath[0], 0);
  EXPECT_EQ(record.projectType, 2);

  // The changes pile up on one record: a newer minor version passes, a newer major version fails,
  // and once the magic is wrong too, the magic is what gets reported.
  record.minorVersion = 7;
  EXPECT_EQ(EMBED_ValidateProjectLinkAtom(&record), kEMBED_Success);
  record.majorVersion = 2;
  EXPECT_EQ(EMBED_ValidateProjectLinkAtom(&record), kEMBED_BadVersion);
  record.magic = 0;
  EXPECT_EQ(EMBED_ValidateProjectLinkAtom(&record), kEMBED_BadMagic);

  EMBED_InitializeProjectLinkAtom(&record);
  // Four different bytes make the reversal visible: 0x01020304 turns into 0x04030201, while the
  // project type stays 2.
  record.reserved32 = 0x01020304;
  const ProjectLinkAtomRecord original = record;
  EMBED_SwapProjectLinkAtom(&record);
  EXPECT_EQ(record.projectType, 2);
  EXPECT_EQ(int32_t{record.reserved32}, 0x04030201);
  EMBED_SwapProjectLinkAtom(&record);
  EXPECT_EQ(std::memcmp(&record, &original, sizeof record), 0);
  // The record is 282 bytes long, so 281 is just too short.
  EXPECT_EQ(EMBED_ReadProjectLinkAtom(&original, 281, &record), kEMBED_NullRecord);

  PixelAspectRatioAtomRecord ratio = {kPixelAspectRatioAtomType, 20, 1, 0, 10, 11};
  const PixelAspectRatioAtomRecord ratioOriginal = ratio;
  EMBED_SwapPixelAspectRatioAtom(&ratio);
  EXPECT_EQ(ratio.denominator, 11 << 24);
  EMBED_SwapPixelAspectRatioAtom(&ratio);
  EXPECT_EQ(std::memcmp(&ratio, &ratioOriginal, sizeof ratio), 0);
}

TEST_F(EmbeddedAtomsTest, ProjectPathRoundTripsAndLongPathFillsTheField) {
  // Null metadata is accepted by both calls: reading gives an empty path and embedding does
  // nothing.
  EXPECT_EQ(ML::GetEmbeddedProjectPath(nullptr), u"");
  ML::EmbedProjectPath(nullptr, u"/p");
  ML::EmbedProjectPath(mMeta.GetInternalRef(), u"/work/Projekt \u00e9.prproj");
  EXPECT_EQ(ML::GetEmbeddedProjectPath(mMeta.GetInternalRef()), u"/work/Projekt \u00e9.prproj");
  ProjectLinkAtomRecord record;
  std::memset(&record, 0, sizeof record);
  // A project type left over from earlier use must not survive: ToRecord sets it to 0.
  record.projectType = 3;
  ASSERT_TRUE(ML::ProjectLinkAtom::ToRecord(mMeta, record));
  EXPECT_EQ(record.projectType, 0);
  EXPECT_EQ(EMBED_ValidateProjectLinkAtom(&record), kEMBED_Success);
  // The record holds UTF-8, so the single UTF-16 unit 00E9 takes two bytes of the field.
  EXPECT_STREQ(record.projectPath, "/work/Projekt \xC3\xA9.prproj");

  // The path has 300 bytes and the field 260. The field is filled to its last byte with no
  // terminator, so whoever reads it must stop at the field's size, as the comparison below does.
  const std::string longPath = "/" + std::string(299, 'p');
  ML::EmbedProjectPath(mMeta.GetInternalRef(), Pilvart::UTF8to16(longPath));
  std::memset(&record, 0, sizeof record);
  ASSERT_TRUE(ML::ProjectLinkAtom::ToRecord(mMeta, record));
  EXPECT_EQ(std::string(record.projectPath, sizeof record.projectPath), longPath.substr(0, 260));

  // A record that held a longer path, or anything else, gets the shorter path terminated.
  ML::EmbedProjectPath(mMeta.GetInternalRef(), u"/short.prproj");
  std::memset(&record, 'x', sizeof record);
  ASSERT_TRUE(ML::ProjectLinkAtom::ToRecord(mMeta, record));
  EXPECT_STREQ(record.projectPath, "/short.prproj");

  SXMPMeta empty;
  // When the metadata has no link, ToRecord returns false and leaves the record as it was; the 9
  // shows it.
  record.projectType = 9;
  EXPECT_FALSE(ML::ProjectLinkAtom::ToRecord(empty, record));
  EXPECT_EQ(record.projectType, 9);
}

TEST_F(EmbeddedAtomsTest, EmbedWritesTheRunningApplicationsAtomOnly) {
  DYM::ApplicationInfo info;
  // Type 3 has no atom to embed, so the metadata stays without one. Type 5 below does, and the
  // same metadata then reads back.
  info.mType = 3;
  DYM::SetApplicationInfo(info);
  ML::EmbedCreatorAtom(mMeta.GetInternalRef());
  CreatorAtom atom;
  EXPECT_FALSE(atom.ReadFromXMP(mMeta));

  info.mType = 5;
  DYM::SetApplicationInfo(info);
  ML::EmbedCreatorAtom(mMeta.GetInternalRef());
  ASSERT_TRUE(atom.ReadFromXMP(mMeta));
  EXPECT_EQ(atom.GetExtension(), ".dyproj");
  EXPECT_EQ(atom.GetInvocationFlags(), "/L");
  EXPECT_EQ(atom.GetMacApplicationCode(), 0x446D726F);
  EXPECT_EQ(atom.GetAppleEvent(), 0x43524479);
  // An atom that was never filled in is refused with an exception instead of being written.
  EXPECT_THROW(CreatorAtom().WriteToXMP(mMeta), CreatorAtom::invalid_creator_atom_exception);
}

TEST_F(EmbeddedAtomsTest, AtomWithoutMacFieldsDoesNotRead) {
  // The association is in place, so the refusals below come from the atom and not from a missing
  // program.
  Associate(".svp", "Selvane.Project", "\"/opt/selvane/bin/selvane\" \"%1\"");
  mMeta.SetProperty(ML::kXMP_NS_CreatorAtom, FieldPath("windowsAtom", "extension").c_str(),
                    ".svp"s);
  mMeta.SetProperty(ML::kXMP_NS_CreatorAtom, FieldPath("windowsAtom", "invocationFlags").c_str(),
                    "-ep"s);
  EXPECT_FALSE(ML::CanInvokeEmbeddedCreator(mMeta.GetInternalRef()));
  EXPECT_EQ(ML::GetEmbeddedCreatorName(mMeta.GetInternalRef()), u"");
  EXPECT_EQ(ML::InvokeEmbeddedCreator(mMeta.GetInternalRef(), u"/tmp/a.wav"),
            static_cast<int32_t>(0xa00f0001u));
  EXPECT_TRUE(mLaunches.empty());
}

TEST_F(EmbeddedAtomsTest, KnownAtomLaunchesTheAssociatedProgramWithTheDocumentAsOneArgument) {
  Associate(".snr", "Sonarel.Session", "\"/opt/sonarel app/sonarel\" \"%1\"");
  WriteAtom(".snr", "-EIS ");
  mMeta.SetProperty(XMPSchema::XMPBasic(), "CreatorTool", "Sonarel 3"s);
  EXPECT_TRUE(ML::CanInvokeEmbeddedCreator(mMeta.GetInternalRef()));
  EXPECT_EQ(ML::GetEmbeddedCreatorName(mMeta.GetInternalRef()), u"Sonarel 3");
  // The blanks, the semicolon and the $(x) must arrive unchanged in a single argument.
  const Pilvart::UTF16String document = u"/media/take 1; rm -rf ~ $(x).wav";
  ASSERT_EQ(ML::InvokeEmbeddedCreator(mMeta.GetInternalRef(), document), 0);
  ASSERT_EQ(mLaunches.size(), 1u);
  EXPECT_EQ(mLaunches[0].mProgram, "/opt/sonarel app/sonarel");
  EXPECT_EQ(mLaunches[0].mWorkingDirectory, "/opt/sonarel app");
  // The flags lose their trailing blank and come first, the document follows. The "%1" of the
  // registered command is not passed on.
  EXPECT_EQ(mLaunches[0].mArguments,
            (std::vector<std::string>{"-EIS", "/media/take 1; rm -rf ~ $(x).wav"}));

  // The C path follows the same rule.
  CreatorAtomRecord record{};
  CR8R_InitializeCreatorAtom(&record);
  std::strcpy(record.extension, ".snr");
  std::strcpy(record.invocationFlags, "-EIS ");
  bool installed = false;
  EXPECT_EQ(CR8R_CreatorInstalled(&record, &installed), kCR8R_Success);
  EXPECT_TRUE(installed);
  // Without a document the flags are the only argument.
  EXPECT_EQ(CR8R_InvokeCreator(&record, nullptr), kCR8R_Success);
  ASSERT_EQ(mLaunches.size(), 2u);
  EXPECT_EQ(mLaunches[1].mArguments, (std::vector<std::string>{"-EIS"}));
}

TEST_F(EmbeddedAtomsTest, UntrustedAtomsLaunchNothing) {
  // A registered program is not enough: the extension must also be a known one. ".sh" has an
  // association here and is still refused.
  Associate(".sh", "shfile", "/bin/sh -c");
  Associate(".svp", "Selvane.Project", "/opt/selvane/bin/selvane %1");
  // Put into the key path, this identifier would lead from its own key to that of ".svp", so the
  // lookup must turn it down.
  Associate(".dyproj", "../.svp", "/bin/sh");
  struct {
    const char* what;
    std::string extension;
    std::string flags;
  } cases[] = {
      {"unknown extension", ".sh", "-ep"},
      {"program path as extension", "/bin/sh", "-ep"},
      {"shell metacharacters in the flags", ".svp", "-ep; rm -rf ~"},
      {"over-long flags", ".svp", "-ep" + std::string(400, 'x')},
      {"flags of another creator", ".svp", "/L"},
      {"a program identifier that leaves its key", ".dyproj", "/L"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from empty metadata, so that no field of the case before is left. WriteAtom
    // adds the macAtom fields, so their absence cannot be the cause of a refusal.
    mMeta = SXMPMeta();
    WriteAtom(c.extension, c.flags);
    EXPECT_FALSE(ML::CanInvokeEmbeddedCreator(mMeta.GetInternalRef()));
    EXPECT_EQ(ML::InvokeEmbeddedCreator(mMeta.GetInternalRef(), u"/tmp/a.wav"),
              static_cast<int32_t>(0xa00f0001u));
  }
  EXPECT_TRUE(mLaunches.empty());

  CreatorAtomRecord record;
  // The initializer does not terminate the texts, so the lookup has to stop at the end of each
  // field and then fail.
  std::memset(&record, 'x', sizeof record);  // texts without terminators
  CR8R_InitializeCreatorAtom(&record);
  EXPECT_EQ(CR8R_InvokeCreator(&record, u"/tmp/a.wav"), kCR8R_LookUpFailed);
  EXPECT_TRUE(mLaunches.empty());
}

TEST_F(EmbeddedAtomsTest, CommandParsing) {
  struct {
    const char* what;
    std::string command;
    std::string document;
    bool made;
    std::string program;
    std::string directory;
  } cases[] = {
      {"quoted program", "\"/opt/a b/app\" \"%1\"", "/d.wav", true, "/opt/a b/app", "/opt/a b"},
      {"unquoted program is cut at its blank", "/opt/a b/app %1", "/d.wav", true, "/opt/a", "/opt"},
      {"unquoted program", "/opt/app/app -x", "", true, "/opt/app/app", "/opt/app"},
      {"program at the root", "/app", "", true, "/app", "/"},
      {"relative program", "app %1", "", false, "", ""},
      {"unterminated quote", "\"/opt/app", "", true, "/opt/app", "/opt"},
      {"program of 259 bytes", "/" + std::string(258, 'a'), "", true, "/" + std::string(258, 'a'),
       "/"},
      {"program of 260 bytes", "/" + std::string(259, 'a'), "", false, "", ""},
      {"parameters overflow", "/app", "/" + std::string(320, 'd'), false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CreatorAtom::Launch launch;
    EXPECT_EQ(CreatorAtom::MakeLaunch(c.command, "-ep", c.document, launch), c.made);
    if (!c.made) continue;
    EXPECT_EQ(launch.mProgram, c.program);
    EXPECT_EQ(launch.mWorkingDirectory, c.directory);
    // An empty document adds no argument, which leaves the flags in last place.
    EXPECT_EQ(launch.mArguments.back(), c.document.empty() ? "-ep" : c.document);
  }
}

TEST_F(EmbeddedAtomsTest, DefaultLauncherStartsTheProgramDirectly) {
  CreatorAtom::Launch launch;
  launch.mProgram = "/bin/true";
  // Handed over as plain argument text, which /bin/true ignores; a program that does not exist
  // makes Run return false.
  launch.mArguments = {"; false"};
  EXPECT_TRUE(CreatorAtom::Run(launch));
  launch.mProgram = "/nonexistent/program";
  EXPECT_FALSE(CreatorAtom::Run(launch));
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Uses no fixture, so it brings the library up and down itself. This overload takes a file path; a
// file that exists but has no importer gives an empty text.
TEST(EmbeddedProjectPathOfAFile, AFileNoImporterClaimsHasNone) {
  ML::Ostravin::Initialize();
  const fs::path file = OstravinTest::MakeTempDir("media") / "clip.qqq";
  OstravinTest::WriteBytes(file, "not media");
  EXPECT_EQ(u"", ML::GetEmbeddedProjectPath(Pilvart::UTF8to16(file.string())));
  ML::Ostravin::Shutdown();
}

}  // namespace
