// Filter texts, extension sets and file types built from the formats of modules registered
// with the importer factory: two movie formats, one still, one audio format.

#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

#include "DYM/ApplicationInfo.h"
#include "Importer/ImportableFileTypeUtils.h"
#include "Importer/ImporterFactorySingleton.h"
#include "Importer/Ostravin.h"
#include "ZNK/ClassFactory.h"
#include "ZNK/Exception.h"
#include "ZNK/Object.h"

namespace {

namespace Utils = ML::ImportableFileTypeUtils;
using Pilvart::UTF16String;

// '|' stands for a zero unit, so expected filters read as one line.
UTF16String Z(const char16_t* inText) {
  // The text arrives as a pointer without a length, so a real zero would end it early; the bars
  // are swapped only in the finished copy. "A|*.A||" becomes "A", zero, "*.A", zero, zero: name
  // and pattern each end with a zero, and one more closes the list.
  UTF16String text(inText);
  for (char16_t& unit : text)
    if (unit == u'|') unit = u'\0';
  return text;
}

// A module that only offers the formats it was given. It cannot open media: CreateMediaInfo fails
// for every file.
class FormatsModule final : public ZNK::Object<ML::IMediaModule> {
 public:
  explicit FormatsModule(std::vector<ML::FileDesc> inFormats) : mFormats(std::move(inFormats)) {}
  void GetMatchName(UTF16String& outName) override { outName = u"Formats"; }
  void GetTitle(UTF16String& outTitle) override { outTitle = u"Formats"; }
  void GetSupportedFileTypes(std::vector<ML::FileDesc>& ioFileTypes) override {
    // Appends, because the list may already hold the formats of other modules.
    ioFileTypes.insert(ioFileTypes.end(), mFormats.begin(), mFormats.end());
  }
  void GetSupportedInstanceStrings(std::vector<UTF16String>&) override {}
  int32_t GetPriority() override { return 0; }
  bool CheckPriority(int32_t inPriority) override { return inPriority == 0; }
  int32_t GetImporterID() override { return 0; }
  bool HasSetup() override { return false; }
  bool CanValidatePrefs() override { return false; }
  bool IsNoFile() override { return false; }
  ZNK::Result CreateMediaInfo(BE::MediaInfoRef&, const UTF16String&, int32_t, MF::BinaryData&,
                              ML::ImporterPreferences&, ZNK::FrameRate, ZNK::FrameRate,
                              const ZNK::ParamRect<ZNK::CRect>&, const MF::PixelAspectRatio&, bool,
                              bool&, bool, bool) const override {
    return -1;
  }

 private:
  std::vector<ML::FileDesc> mFormats;
};

constexpr int32_t kClip = 0x50494C43;  // 'CLIP'
// As in kClip, the first letter sits in the lowest byte: 0x52, 0x45, 0x45, 0x4C spell "REEL". kSnd
// fills its fourth byte with a space.
constexpr int32_t kReel = 0x4C454552;
constexpr int32_t kPict = 0x54434950;
constexpr int32_t kSnd = 0x20444E53;

ML::FileDesc Format(int32_t inType, const UTF16String& inDescription, const UTF16String& inFilter,
                    int32_t inFlags) {
  return {inType, inDescription, inFilter, inFlags, {}};
}

class ImportableFileTypes : public testing::Test {
 protected:
  // The class has to be registered before the factory is asked for. Each call of Add makes a
  // module of its own, so the filters have to gather formats across four modules.
  void SetUp() override {
    ZNK::ClassFactory::RegisterZNKClass(
        ML::kImporterFactoryClassID, "kImporterFactoryClassID", "ImporterFactory",
        ML::Ostravin::CreateImporterFactoryInstance, ZNKGetClassCategories);
    mFactory = ML::GetImporterFactory();
    const int32_t movie = ML::kFileDescFlag_AudioVideo;
    Add({Format(kClip, u"Clip Movie (*.clp)", u"*.CLP", movie),
         // The same format twice and one without extensions: neither adds an entry.
         Format(kClip, u"Clip Movie (*.clp)", u"*.CLP", movie),
         Format(0x41544144, u"Data stream", u"", movie)});
    Add({Format(kReel, u"Reel Movie (*.rel,*.rl)", u"*.REL;*.RL", movie)});
    Add({Format(kPict, u"Picture (*.pic)", u"*.PIC", ML::kFileDescFlag_Still)});
    Add({Format(kSnd, u"Sound (*.snd)", u"*.SND", ML::kFileDescFlag_AudioOnly)});
  }

  void Add(std::vector<ML::FileDesc> inFormats) {
    auto module = ZNK::MakeObject<FormatsModule>(std::move(inFormats));
    mFactory->RegisterModule(ML::MediaModuleRef(module));
  }

  // Starts from an empty text, so the answer holds only what this call wrote.
  static UTF16String Filter(Utils::ImportableFileType inType, bool inAllFiles) {
    UTF16String text;
    Utils::GetImportableFileFilter(inType, inAllFiles, text);
    return text;
  }
  static Utils::ExtensionSet Extensions(Utils::ImportableFileType inType) {
    Utils::ExtensionSet extensions;
    Utils::GetImportableFileExtensions(inType, extensions);
    return extensions;
  }

  ZNK::InterfaceRef<ML::ImporterFactory> mFactory;
};

// The first entry joins the patterns of the kind in the order the modules were added (CLP, REL,
// RL, PIC, SND), then svp and svpx where they belong; the entries after it are sorted by
// description, which puts Picture before Reel. The flag turns the patterns of the first entry into
// *.* and leaves the extension set as it is. Sets hold upper-case extensions without "*.", and
// their "*" goes with the All Files entry.
TEST_F(ImportableFileTypes, EachKindHasItsExactFilterAndExtensions) {
  const struct {
    Utils::ImportableFileType mType;
    bool mAllFiles;
    const char16_t* mFilter;
    Utils::ExtensionSet mExtensions;
  } cases[] = {
      {Utils::kImportableStillFiles,
       false,
       u"Still Image Files|*.PIC;|Picture (*.pic)|*.PIC||",
       {u"PIC"}},
      {Utils::kImportableAudioFiles, false, u"Audio Files|*.SND;|Sound (*.snd)|*.SND||", {u"SND"}},
      {Utils::kImportableMovieFiles,
       false,
       u"Movie Files|*.CLP;*.REL;*.RL;*.svp;*.svpx;|Clip Movie (*.clp)|*.CLP|"
       u"Reel Movie (*.rel,*.rl)|*.REL;*.RL||",
       {u"CLP", u"REL", u"RL", u"SVP", u"SVPX"}},
      {Utils::kImportableMovieFiles,
       true,
       u"Movie Files|*.*|Clip Movie (*.clp)|*.CLP|Reel Movie (*.rel,*.rl)|*.REL;*.RL||",
       {u"CLP", u"REL", u"RL", u"SVP", u"SVPX"}},
      {Utils::kImportableAllSupportedFiles,
       false,
       u"All Supported Media|*.CLP;*.REL;*.RL;*.PIC;*.SND;*.svp;*.svpx;|Clip Movie (*.clp)|*.CLP|"
       u"Picture (*.pic)|*.PIC|Reel Movie (*.rel,*.rl)|*.REL;*.RL|Sound (*.snd)|*.SND|"
       u"All Files (*.*)|*.*||",
       {u"*", u"CLP", u"PIC", u"REL", u"RL", u"SND", u"SVP", u"SVPX"}},
      {Utils::kImportableAllSupportedFiles,
       true,
       u"All Supported Files|*.*|Clip Movie (*.clp)|*.CLP|Picture (*.pic)|*.PIC|"
       u"Reel Movie (*.rel,*.rl)|*.REL;*.RL|Sound (*.snd)|*.SND|All Files (*.*)|*.*||",
       {u"*", u"CLP", u"PIC", u"REL", u"RL", u"SND", u"SVP", u"SVPX"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mType << (c.mAllFiles ? " all files" : ""));
    EXPECT_EQ(Z(c.mFilter), Filter(c.mType, c.mAllFiles));
    EXPECT_EQ(c.mExtensions, Extensions(c.mType));
  }
}

// Asks for both flags and then for both again. A cache keyed by the kind alone would hand the
// third call the text of the second.
TEST_F(ImportableFileTypes, TheCacheAnswersForTheFlagItWasAskedWith) {
  const UTF16String allFiles = Filter(Utils::kImportableMovieFiles, true);
  const UTF16String own = Filter(Utils::kImportableMovieFiles, false);
  EXPECT_NE(allFiles, own);
  EXPECT_EQ(allFiles, Filter(Utils::kImportableMovieFiles, true));
  EXPECT_EQ(own, Filter(Utils::kImportableMovieFiles, false));
}

TEST_F(ImportableFileTypes, AModuleRegisteredLaterJoinsTheFilter) {
  // Asked before the new module is added, so that a list kept from this call would lack TIM below.
  EXPECT_EQ(Utils::ExtensionSet{u"PIC"}, Extensions(Utils::kImportableStillFiles));
  Add({Format(0x474D4954, u"Tile (*.tim)", u"*.TIM", ML::kFileDescFlag_Still)});
  EXPECT_EQ(Z(u"Still Image Files|*.PIC;*.TIM;|Picture (*.pic)|*.PIC|Tile (*.tim)|*.TIM||"),
            Filter(Utils::kImportableStillFiles, false));
  EXPECT_EQ((Utils::ExtensionSet{u"PIC", u"TIM"}), Extensions(Utils::kImportableStillFiles));
}

// "Sound" is contained in both other descriptions, so a search for it within the text built so far
// would wrongly find it present. Entries count as the same only when the whole description
// matches. The pattern *.SND still stands once in the first entry, although two formats bring it.
TEST_F(ImportableFileTypes, ADescriptionInsideAnotherStillGetsItsEntry) {
  Add({Format(kSnd, u"Broadcast Sound (*.snd)", u"*.BSN", ML::kFileDescFlag_AudioOnly)});
  Add({Format(kSnd, u"Sound", u"*.SND", ML::kFileDescFlag_AudioOnly)});
  EXPECT_EQ(Z(u"Audio Files|*.SND;*.BSN;|Broadcast Sound (*.snd)|*.BSN|Sound|*.SND|"
              u"Sound (*.snd)|*.SND||"),
            Filter(Utils::kImportableAudioFiles, false));
}

TEST_F(ImportableFileTypes, ThreadsBuildingTheFirstFilterAtOnceAllGetIt) {
  constexpr int kThreads = 8;
  // Lets all eight threads go together, and no filter is asked for before that, so they compete to
  // build the first one. Even and odd threads ask with different flags.
  std::barrier start(kThreads);
  // Sized beforehand: each thread writes its own element, and the vector never moves while they
  // run.
  std::vector<UTF16String> texts(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      texts[i] = Filter(Utils::kImportableAllSupportedFiles, i % 2 == 0);
    });
  // Joined before comparing, since the threads use start and texts by reference.
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i)
    EXPECT_EQ(Filter(Utils::kImportableAllSupportedFiles, i % 2 == 0), texts[i]) << i;
}

// Replaces the filter text but only adds to the extensions. Its text ends with the closing extra
// zero like any complete filter.
void ProjectHandler(bool inAllFiles, UTF16String& ioFilter, Utils::ExtensionSet& ioExtensions) {
  ioFilter = Z(inAllFiles ? u"Conversions|*.*||" : u"Conversions|*.CNV||");
  ioExtensions.insert(u"CNV");
}

// The values put in beforehand show whether a call touched its output. Without a handler, project
// files leave both as they were.
TEST_F(ImportableFileTypes, ProjectFilesComeFromTheHandlerOnly) {
  UTF16String text = u"kept";
  Utils::ExtensionSet extensions{u"KEPT"};
  Utils::GetImportableFileFilter(Utils::kImportableProjectFiles, false, text);
  Utils::GetImportableFileExtensions(Utils::kImportableProjectFiles, extensions);
  EXPECT_EQ(u"kept", text);
  EXPECT_EQ(Utils::ExtensionSet{u"KEPT"}, extensions);
  // Values outside the kinds change nothing either.
  Utils::GetImportableFileFilter(Utils::ImportableFileType(7), false, text);
  Utils::GetImportableFileExtensions(Utils::ImportableFileType(0), extensions);
  EXPECT_EQ(u"kept", text);
  EXPECT_EQ(Utils::ExtensionSet{u"KEPT"}, extensions);

  // With a handler the text is replaced, while KEPT stays in the set beside CNV.
  Utils::RegisterProjectConverterFileFilterHandler(ProjectHandler);
  Utils::GetImportableFileFilter(Utils::kImportableProjectFiles, true, text);
  Utils::GetImportableFileExtensions(Utils::kImportableProjectFiles, extensions);
  EXPECT_EQ(Z(u"Conversions|*.*||"), text);
  EXPECT_EQ((Utils::ExtensionSet{u"CNV", u"KEPT"}), extensions);
  // The handler is not tied to the fixture, so it is taken out again to keep it from later tests.
  Utils::RegisterProjectConverterFileFilterHandler(nullptr);
}

TEST_F(ImportableFileTypes, TheProjectApplicationAddsItsProjectsAfterTheHandlers) {
  DYM::ApplicationInfo info;
  info.mType = 5;
  DYM::SetApplicationInfo(info);
  Utils::RegisterProjectConverterFileFilterHandler(ProjectHandler);
  // The part both filters below begin with. It ends with a bar, so the next entry can follow
  // directly.
  const UTF16String media =
      u"All Supported Media|*.CLP;*.REL;*.RL;*.PIC;*.SND;*.svp;*.svpx;|Clip Movie (*.clp)|*.CLP|"
      u"Picture (*.pic)|*.PIC|Reel Movie (*.rel,*.rl)|*.REL;*.RL|Sound (*.snd)|*.SND|";
  // The handler's entries come before the built-in project entries. Its closing zero is dropped
  // when they are joined, since a double zero there would end the list before the rest. The bars
  // become zeros only after the joining, so c_str() passes the whole text.
  EXPECT_EQ(Z((media + u"Conversions|*.CNV|"
                       u"Velquist Draymor 6 Bins (*.dlb)|*.dlb|"
                       u"Velquist Draymor 6 Storyboards (*.dsq)|*.dsq|"
                       u"Velquist Draymor 6 Projects (*.dyj)|*.dyj|"
                       u"Velquist Draymor Pro Projects (*.dyproj)|*.dyproj|"
                       u"Velquist Selvane Projects (*.svp)|*.svp|"
                       u"Velquist Selvane Projects (*.svpx)|*.svpx|"
                       u"CMX3600 EDLs (*.edl)|*.edl|All Files (*.*)|*.*||")
                  .c_str()),
            Filter(Utils::kImportableAllSupportedFilesAndProjects, false));
  EXPECT_EQ((Utils::ExtensionSet{u"*", u"CLP", u"CNV", u"DLB", u"DSQ", u"DYJ", u"DYPROJ", u"EDL",
                                 u"PIC", u"REL", u"RL", u"SND", u"SVP", u"SVPX"}),
            Extensions(Utils::kImportableAllSupportedFilesAndProjects));
  // Without projects in the kind, the handler's entry and the dlb, dsq, dyj and dyproj entries
  // stay out, but svp, svpx and edl remain.
  EXPECT_EQ(Z((media + u"Velquist Selvane Projects (*.svp)|*.svp|"
                       u"Velquist Selvane Projects (*.svpx)|*.svpx|"
                       u"CMX3600 EDLs (*.edl)|*.edl|All Files (*.*)|*.*||")
                  .c_str()),
            Filter(Utils::kImportableAllSupportedFiles, false));
  Utils::RegisterProjectConverterFileFilterHandler(nullptr);
}

// The key is the description up to its bracket, with the space before it kept: "MPEG (*.mpg)" and
// "MPEG (*.mpeg)" both give "MPEG " and share one set. The semicolon ending "*.MPEG;" adds no
// empty extension, and a format without extensions gets no set.
TEST_F(ImportableFileTypes, ExtensionSetsAreGroupedByFormatName) {
  Add({Format(0x4745504D, u"MPEG (*.mpg)", u"*.MPG", ML::kFileDescFlag_AudioVideo),
       Format(0x3247504D, u"MPEG (*.mpeg)", u"*.MPEG;", ML::kFileDescFlag_AudioVideo)});
  ML::FilterDescriptorMap sets;
  Utils::GetFileExtensionSets(sets);
  ASSERT_EQ(1u, sets.count(u"MPEG "));
  EXPECT_EQ((std::set<UTF16String>{u"MPEG", u"MPG"}), sets[u"MPEG "].mExtensions);
  EXPECT_EQ((std::set<uint32_t>{0x4745504D, 0x3247504D}), sets[u"MPEG "].mFileTypes);
  EXPECT_EQ((std::set<UTF16String>{u"REL", u"RL"}), sets[u"Reel Movie "].mExtensions);
  EXPECT_EQ(0u, sets.count(u"Data stream"));
  EXPECT_EQ(0u, sets.count(u"Velquist Selvane Projects (*.svp)"));

  DYM::ApplicationInfo info;
  info.mType = 5;
  DYM::SetApplicationInfo(info);
  // Project entries appear only now that the application type is set, and their keys keep the
  // bracketed part.
  Utils::GetFileExtensionSets(sets);
  EXPECT_EQ(std::set<UTF16String>{u"AAF"}, sets[u"AAF (*.aaf)"].mExtensions);
  EXPECT_EQ(std::set<UTF16String>{u"SVPX"},
            sets[u"Velquist Selvane Projects (*.svpx)"].mExtensions);
  EXPECT_TRUE(sets[u"CMX3600 EDLs (*.edl)"].mFileTypes.empty());
}

TEST_F(ImportableFileTypes, FileTypesOfEveryFormatAndTheProjectTypes) {
  // The 1 and 2 must be gone afterwards: this call replaces the set. The data stream counts here
  // although it has no extensions, and the clip type given twice appears once.
  std::set<uint32_t> types{1, 2};
  Utils::GetImportableFileTypes(types);
  EXPECT_EQ((std::set<uint32_t>{uint32_t(kClip), 0x41544144, uint32_t(kReel), uint32_t(kPict),
                                uint32_t(kSnd), 0x45676750, 0x45677850}),
            types);
}

// What counts is the text after the last dot of the last path part. So "/p.svp/a" fails because
// its dot is in a folder name, "/p/a.svp.bak" because its extension is bak, and "/p/svp" because
// it has no dot. A .dyj path is neither kind, although the project filter lists it.
TEST(ImportableFileTypeUtils, ProjectPathsAreKnownByTheirExtensionInAnyCase) {
  const struct {
    const char16_t* mPath;
    bool mSelvane;
    bool mDraymor;
  } cases[] = {
      {u"/p/a.svp", true, false},      {u"/p/a.SVPX", true, false}, {u"/p/a.DyProj", false, true},
      {u"/p/a.dyj", false, false},     {u"/p/svp", false, false},   {u"/p.svp/a", false, false},
      {u"/p/a.svp.bak", false, false}, {u"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.mSelvane, Utils::IsSelvaneProject(c.mPath)) << Pilvart::UTF16to8(c.mPath);
    EXPECT_EQ(c.mDraymor, Utils::IsDraymorProject(c.mPath)) << Pilvart::UTF16to8(c.mPath);
  }
}

TEST_F(ImportableFileTypes, ThePluginCallbackCopiesTheFilterOnlyWithRoomForItsEnd) {
  // The length is given because the text contains zeros: 18 + 7 + 16 + 6 units with their ending
  // zeros, and 1 that closes the list, make 48.
  const std::string still("Still Image Files\0*.PIC;\0Picture (*.pic)\0*.PIC\0\0", 48);
  // The callback needs room for the 48 bytes and one more zero: a length of 49 succeeds, 48 fails.
  // A failure writes a single zero at the start, so the caller sees an empty text, except at
  // length 0, where nothing may be written.
  const struct {
    uint32_t mType;
    uint32_t mLength;
    int32_t mAnswer;
    std::string mWritten;
  } cases[] = {
      {1, uint32_t(still.size() + 1), 0, still + '\0'},
      {1, uint32_t(still.size()), -1, std::string(1, '\0')},
      {5, 200, -1, std::string(1, '\0')},
      {0, 200, -1, std::string(1, '\0')},
      {1, 0, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.mType << " length " << c.mLength);
    // The filling shows every byte the callback touched: after a success 49 bytes are written and
    // the other 207 are still x.
    std::string buffer(256, 'x');
    EXPECT_EQ(c.mAnswer, ML::ImportableFileFilterTextCallback(c.mType, buffer.data(), c.mLength));
    EXPECT_EQ(c.mWritten + std::string(256 - c.mWritten.size(), 'x'), buffer);
  }
  EXPECT_EQ(-1, ML::ImportableFileFilterTextCallback(1, nullptr, 10));
}

// A plain TEST, because the fixture would register the factory class whose absence is checked
// here. The filter function throws, while the callback answers -1 and empties the buffer.
TEST(ImportableFileTypeUtils, WithoutTheFactoryClassFiltersThrowAndTheCallbackFails) {
  UTF16String text;
  EXPECT_THROW(Utils::GetImportableFileFilter(Utils::kImportableStillFiles, false, text),
               ZNK::NullInterfaceException);
  char buffer[16] = "x";
  EXPECT_EQ(-1, ML::ImportableFileFilterTextCallback(4, buffer, sizeof buffer));
  EXPECT_EQ('\0', buffer[0]);
}

}  // namespace
