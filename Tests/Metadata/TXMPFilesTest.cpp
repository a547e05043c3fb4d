/*
 * Drives SXMPFiles over small WAV, JPEG, PNG and sidecar files, plus an MP4 in one test, and
 * checks both the XMP and the media data around it. Write and ExpectWritten form a pair: the first
 * opens for update, reads, changes, puts and closes, and the second reopens the file and compares
 * each value. The tests for bad input instead expect an error and then compare the file byte for
 * byte with what it held before. The table of formats supplies the content, the validity check and
 * the expected format code for these loops.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "Metadata/MediaFiles.h"
#include "Metadata/MetadataTestSupport.h"
#include "Metadata/TXMPFiles.h"
#include "Support/TestEnvironment.h"
#include "Support/XMPTestSupport.h"

namespace {

using namespace OstravinTest;
using namespace std::string_literals;
namespace fs = std::filesystem;

// Tests open with kUpdate wherever they mean to call PutXMP. On a file opened with kRead that call
// fails with kErrBadParam, and GetFileInfo reports the open flags back unchanged.
constexpr XMP_OptionBits kRead = 0x21, kUpdate = 0x22;

// A check answers an empty string for a valid file and otherwise says what is wrong. The code is
// what CheckFileFormat must report for a file that make produced.
struct Format {
  const char* name;
  const char* extension;
  std::function<std::string()> make;
  std::function<std::string(std::string_view)> check;
  XMP_FileFormat code;
};

// A parse error is turned into text, so a broken sidecar fails the comparison in the calling test
// instead of ending that test with an exception.
std::string CheckSidecar(std::string_view inBytes) {
  try {
    SXMPMeta meta(inBytes.data(), inBytes.size());
    return meta.GetProperty(XMPSchema::XMPBasic(), "CreatorTool", nullptr, nullptr)
               ? ""
               : "no CreatorTool in the sidecar";
  } catch (const XMP_Error& e) {
    return std::string("sidecar does not parse: ") + e.GetErrMsg();
  }
}

const Format kFormats[] = {
    {"WAV", ".wav", MinimalWav, CheckWav, 0x57415620},
    {"JPEG", ".jpg", MinimalJpeg, CheckJpeg, 0x4A504547},
    {"PNG", ".png", MinimalPng, CheckPng, 0x504E4720},
    {"sidecar", ".xmp", [] { return ""s; }, CheckSidecar, XMPToolkit::kXMPSidecarFileFormat},
};

class TXMPFilesTest : public XMPToolkitTest {
 protected:
  void SetUp() override { mDir = MakeTempDir("files"); }
  // Each format has its own extension, so the default stem gives separate files in a loop over
  // formats. A test that needs a second name passes its own stem.
  fs::path Make(const Format& inFormat, const std::string& inStem = "clip") {
    fs::path path = mDir / (inStem + inFormat.extension);
    WriteBytes(path, inFormat.make());
    return path;
  }
  // Writes a set of values of every form, through an update of the file.
  static void Write(const fs::path& inPath, const std::string& inTool,
                    XMP_OptionBits inCloseFlags = 0) {
    SXMPFiles file(inPath.c_str(), XMPToolkit::kUnknownFileFormat, kUpdate);
    SXMPMeta meta;
    // The result is ignored because a fresh file holds no XMP. Reading first means that PutXMP
    // gets back what the file already held, together with the changes.
    file.GetXMP(&meta);
    const char* dm = XMPSchema::DynamicMedia();
    meta.SetProperty(XMPSchema::XMPBasic(), "CreatorTool", inTool);
    meta.SetProperty(XMPSchema::MediaManagement(), "DocumentID", "xmp.did:" + inTool);
    meta.SetLocalizedText(XMPSchema::DublinCore(), "description", "", "x-default",
                          "About " + inTool);
    meta.SetProperty_Int(dm, "startTimeScale", 30000);
    meta.SetProperty_Float(dm, "videoFrameRate", 29.97);
    meta.SetStructField(dm, "videoFrameSize", XMPSchema::Dimensions(), "w", "1920"s);
    // PutXMP hands the new XMP to the toolkit, and CloseFile brings the file up to date. The close
    // flags therefore decide how the file is replaced.
    file.PutXMP(meta);
    file.CloseFile(inCloseFlags);
  }
  // The fatal assertion leaves only this function, so the calling test goes on after it. Searching
  // the raw packet works because the tool names contain no characters that XML escapes.
  static void ExpectWritten(const fs::path& inPath, const std::string& inTool) {
    SXMPFiles file(inPath.c_str(), XMPToolkit::kUnknownFileFormat, kRead);
    SXMPMeta meta;
    std::string packet, text;
    ASSERT_TRUE(file.GetXMP(&meta, &packet));
    EXPECT_NE(packet.find(inTool), std::string::npos);
    const char* dm = XMPSchema::DynamicMedia();
    EXPECT_TRUE(meta.GetProperty(XMPSchema::XMPBasic(), "CreatorTool", &text, nullptr));
    EXPECT_EQ(text, inTool);
    EXPECT_TRUE(meta.GetProperty(XMPSchema::MediaManagement(), "DocumentID", &text, nullptr));
    EXPECT_EQ(text, "xmp.did:" + inTool);
    EXPECT_TRUE(meta.GetLocalizedText(XMPSchema::DublinCore(), "description", "", "x-default",
                                      nullptr, &text, nullptr));
    EXPECT_EQ(text, "About " + inTool);
    XMP_Int32 scale = 0;
    double rate = 0;
    EXPECT_TRUE(meta.GetProperty_Int(dm, "startTimeScale", &scale, nullptr));
    EXPECT_EQ(scale, 30000);
    EXPECT_TRUE(meta.GetProperty_Float(dm, "videoFrameRate", &rate, nullptr));
    // An exact comparison: 29.97 is stored as text and must parse back to the same double.
    EXPECT_EQ(rate, 29.97);
    EXPECT_TRUE(
        meta.GetStructField(dm, "videoFrameSize", XMPSchema::Dimensions(), "w", &text, nullptr));
    EXPECT_EQ(text, "1920");
    file.CloseFile();
  }
  fs::path mDir;
};

TEST_F(TXMPFilesTest, WrittenXMPReadsBackAndTheFileStaysValid) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    fs::path path = Make(format);
    // The sidecar's check asks for a CreatorTool, which is there only after Write, so a sidecar is
    // not checked beforehand.
    if (format.code != XMPToolkit::kXMPSidecarFileFormat) {
      ASSERT_EQ(format.check(format.make()), "");
    }
    EXPECT_EQ(SXMPFiles::CheckFileFormat(path.c_str()), format.code);
    XMP_OptionBits flags = 0;
    ASSERT_TRUE(SXMPFiles::GetFormatInfo(format.code, &flags));
    EXPECT_EQ(flags & 3, 3u);  // can inject and expand: writable

    Write(path, "First Tool");
    ExpectWritten(path, "First Tool");
    EXPECT_EQ(format.check(ReadBytes(path)), "");
    // Rewriting a packet that is there already.
    Write(path, "Second, longer tool name " + std::string(3000, 'x'));
    ExpectWritten(path, "Second, longer tool name " + std::string(3000, 'x'));
    EXPECT_EQ(format.check(ReadBytes(path)), "");
  }
}

TEST_F(TXMPFilesTest, ShorterValuesReplaceLongerOnesInEveryFormat) {
  std::vector<Format> formats(std::begin(kFormats), std::end(kFormats));
  formats.push_back({"MP4", ".mp4", MinimalMp4, CheckMp4, 0x4D503420});
  for (const Format& format : formats) {
    SCOPED_TRACE(format.name);
    fs::path path = Make(format);
    // All lengths go into the same file, so each write meets the packet of the one before. The
    // steps shrink by a single character (120 to 119), shrink by many, grow once (3 to 60) and
    // shrink again. With the "Tool " prefix, 400 makes a value of 405 characters.
    for (size_t length : {400, 120, 119, 40, 3, 60, 2}) {
      SCOPED_TRACE(length);
      struct stat before {};
      ASSERT_EQ(stat(path.c_str(), &before), 0);
      std::string tool = "Tool " + std::string(length, 'x');
      try {
        Write(path, tool);
        ExpectWritten(path, tool);
      } catch (const XMP_Error& e) {
        // An exception is recorded with its number and text, and the loop goes on with the
        // remaining lengths.
        ADD_FAILURE() << e.GetID() << " " << e.GetErrMsg();
      }
      EXPECT_EQ(format.check(ReadBytes(path)), "");
      if (format.code == 0x4D503420) {
        // A movie may be large: its update stays in place.
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        // An equal inode number shows that the file was changed in place and not replaced by a new
        // one.
        EXPECT_EQ(after.st_ino, before.st_ino);
      }
    }
  }
  // One file per format is expected, the four of the table and the MP4, so a leftover temporary
  // file would raise the count above five.
  EXPECT_EQ(std::distance(fs::directory_iterator(mDir), fs::directory_iterator()),
            std::ptrdiff_t(std::size(kFormats) + 1))
      << "no copy left behind";
}

TEST_F(TXMPFilesTest, UpdatesKeepModeAndLinks) {
  // Handlers that must rewrite a file (JPEG, PNG) replace it even without a safe update.
  for (XMP_OptionBits closeFlags : {XMP_OptionBits(0), XMPToolkit::kCloseSafeUpdate}) {
    for (const Format& format : kFormats) {
      SCOPED_TRACE(std::string(format.name) + (closeFlags ? " safe" : " in place"));
      fs::path real = Make(format, "real");
      fs::path link = mDir / ("link"s + format.extension);
      // The link target is a bare file name, which is resolved relative to the folder that holds
      // the link.
      fs::create_symlink(real.filename(), link);
      // Setting the mode explicitly makes a loss visible: a replacement created under the common
      // umask 022 would end up as 0644.
      ASSERT_EQ(chmod(real.c_str(), 0640), 0);
      struct stat before {};
      ASSERT_EQ(stat(real.c_str(), &before), 0);

      Write(link, "Kept Tool", closeFlags);
      EXPECT_TRUE(fs::is_symlink(link));
      struct stat after {};
      ASSERT_EQ(stat(real.c_str(), &after), 0);
      // The mask drops the file type bits: a regular file with this mode has st_mode 0100640.
      EXPECT_EQ(after.st_mode & 07777, 0640u);
      // Without the safe flag some handlers replace the file and others write into it, so the
      // inode number is compared only for safe updates.
      if (closeFlags) {
        EXPECT_NE(after.st_ino, before.st_ino);  // a new file took its place
      }
      ExpectWritten(real, "Kept Tool");
      EXPECT_EQ(format.check(ReadBytes(real)), "");
      // Both names are used again when the outer loop repeats the format, and create_symlink
      // throws if the link still exists.
      fs::remove(link);
      fs::remove(real);
    }
  }
  EXPECT_TRUE(fs::is_empty(mDir));  // no copy left behind
}

TEST_F(TXMPFilesTest, FilesWithoutAHandler) {
  fs::path text = mDir / "notes.txt";
  WriteBytes(text, "just text\n");
  EXPECT_EQ(SXMPFiles::CheckFileFormat(text.c_str()), XMPToolkit::kUnknownFileFormat);
  EXPECT_FALSE(SXMPFiles::GetFormatInfo(XMPToolkit::kUnknownFileFormat));
  std::string message;
  // The constructor has no return value and reports a refused open by throwing number 109.
  // OpenFile on an existing object, as used below, answers false for the same file.
  EXPECT_EQ(
      XMPErrorNumber([&] { SXMPFiles file(text.c_str(), XMPToolkit::kUnknownFileFormat, kRead); },
                     &message),
      109);
  EXPECT_EQ(message, "OpenFile returned false");
  SXMPFiles file;
  EXPECT_FALSE(file.OpenFile(text.c_str(), XMPToolkit::kUnknownFileFormat, kRead));
  EXPECT_FALSE(
      file.OpenFile((mDir / "missing.wav").c_str(), XMPToolkit::kUnknownFileFormat, kRead));
  EXPECT_FALSE(
      file.OpenFile((mDir / "missing.xmp").c_str(), XMPToolkit::kUnknownFileFormat, kRead));
  // After the refused opens the object holds no file, so there is nothing to report on.
  EXPECT_FALSE(file.GetFileInfo());
  // Asking for a format the file is not.
  fs::path wav = Make(kFormats[0]);
  EXPECT_FALSE(file.OpenFile(wav.c_str(), 0x504E4720, kRead));
  EXPECT_EQ(ReadBytes(text), "just text\n");
}

TEST_F(TXMPFilesTest, InformationAndTargetsOfAnOpenFile) {
  fs::path wav = Make(kFormats[0]);
  SXMPFiles file(wav.c_str(), XMPToolkit::kUnknownFileFormat, kUpdate);
  std::string path;
  XMP_OptionBits openFlags = 0, handlerFlags = 0;
  XMP_FileFormat format = 0;
  ASSERT_TRUE(file.GetFileInfo(&path, &openFlags, &format, &handlerFlags));
  EXPECT_EQ(path, wav.string());
  EXPECT_EQ(openFlags, kUpdate);
  EXPECT_EQ(format, 0x57415620u);
  EXPECT_EQ(handlerFlags & 3, 3u);

  // The target is emptied even when the file holds no XMP.
  SXMPMeta target;
  target.SetProperty(XMPSchema::DublinCore(), "format", "stale"s);
  file.GetXMP(&target);
  EXPECT_FALSE(target.GetProperty(XMPSchema::DublinCore(), "format", nullptr, nullptr));
  file.CloseFile();
  EXPECT_FALSE(file.GetFileInfo());
  // Opening for update, reading and closing without a PutXMP must not change a single byte.
  EXPECT_EQ(ReadBytes(wav), MinimalWav());

  // A file opened for reading takes no XMP.
  SXMPFiles reader(wav.c_str(), XMPToolkit::kUnknownFileFormat, kRead);
  EXPECT_EQ(XMPErrorNumber([&] { reader.PutXMP(target); }), XMPToolkit::kErrBadParam);
  reader.CloseFile();
  EXPECT_EQ(ReadBytes(wav), MinimalWav());
}

TEST_F(TXMPFilesTest, CorruptXMPIsAnErrorAndIsNotOverwritten) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    fs::path path = Make(format);
    Write(path, "Tool");
    std::string bytes = ReadBytes(path);
    size_t at = bytes.find("<rdf:RDF");
    ASSERT_NE(at, std::string::npos);
    // Old and new text are both 8 characters long, so the lengths stored in the container remain
    // right and only the XML is damaged.
    bytes.replace(at, 8, "<rdf:RDX");  // no longer well-formed XML
    WriteBytes(path, bytes);

    SXMPFiles reader(path.c_str(), XMPToolkit::kUnknownFileFormat, kRead);
    SXMPMeta meta;
    int32_t number = XMPErrorNumber([&] { reader.GetXMP(&meta); });
    reader.CloseFile();
    EXPECT_EQ(number, XMPToolkit::kErrBadXML);
    // Opened for reading, the damaged file is accepted and GetXMP throws. Opened for update, the
    // constructor already throws, so no later PutXMP can replace the damaged packet.
    EXPECT_EQ(XMPErrorNumber(
                  [&] { SXMPFiles file(path.c_str(), XMPToolkit::kUnknownFileFormat, kUpdate); }),
              XMPToolkit::kErrBadXML);
    EXPECT_EQ(ReadBytes(path), bytes);
  }
}

TEST_F(TXMPFilesTest, XMPNestedTooDeeplyIsAnErrorAndIsNeverParsed) {
  // Deep enough to overflow the stack of a parser that follows it.
  const std::string deep = NestedPacket(50000, Nesting::kStructures);
  struct Case {
    const Format& format;
    std::function<std::string(const std::string&)> withPacket;  // of the written file
  };
  const Case kCases[] = {
      {kFormats[0],
       [&](const std::string&) {
         return WavWithChunk("_PMX", NestedPacket(50000, Nesting::kArrays));
       }},
      {kFormats[1],
       [&](const std::string& inFile) {
         // A JPEG segment stores its length in 16 bits, so a packet in one segment has to stay
         // under 64 KB. That rules out 50000 levels here, and 1000 are still too many for the
         // toolkit wrapper.
         return JpegWithPacket(inFile, NestedPacket(1000, Nesting::kStructures));
       }},
      {kFormats[2], [&](const std::string& inFile) { return PngWithPacket(inFile, deep); }},
      {kFormats[3], [&](const std::string&) { return deep; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.format.name);
    fs::path path = Make(c.format);
    Write(path, "Tool");
    std::string bytes = c.withPacket(ReadBytes(path));
    // Guards the test itself: if the deep packet had not gone in, the file would still hold the
    // good XMP from Write.
    ASSERT_NE(bytes, ReadBytes(path));
    WriteBytes(path, bytes);

    SXMPFiles reader(path.c_str(), XMPToolkit::kUnknownFileFormat, kRead);
    SXMPMeta meta;
    std::string message;
    EXPECT_EQ(XMPErrorNumber([&] { reader.GetXMP(&meta); }, &message), XMPToolkit::kErrBadXMP);
    EXPECT_EQ(message, "XMP elements nest too deeply");
    reader.CloseFile();
    std::vector<XMP_OptionBits> updates = {kUpdate};
    // Putting XMP into a media file parses what it holds: a repair is refused too.
    if (c.format.code != XMPToolkit::kXMPSidecarFileFormat)
      updates.push_back(kUpdate | XMPToolkit::kOpenRepairFile);
    for (XMP_OptionBits flags : updates) {
      // Open, put and close run inside one call because the test does not fix which of them
      // throws, only that the sequence ends in this error and the bytes stay as they were.
      EXPECT_EQ(XMPErrorNumber([&] {
                  SXMPFiles file(path.c_str(), XMPToolkit::kUnknownFileFormat, flags);
                  file.PutXMP(meta);
                  file.CloseFile();
                }),
                XMPToolkit::kErrBadXMP);
    }
    EXPECT_EQ(ReadBytes(path), bytes);
  }
}

TEST_F(TXMPFilesTest, TruncatedFilesAreErrorsAndAreNotWritten) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* extension;
  } cases[] = {
      {"WAV cut in its data", MinimalWav().substr(0, 100), ".wav"},
      {"JPEG cut in its tables", MinimalJpeg().substr(0, 60), ".jpg"},
      {"JPEG cut in half", MinimalJpeg().substr(0, 80), ".jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = mDir / ("cut"s + c.extension);
    WriteBytes(path, c.bytes);
    // The cut may be noticed at the open, the put or the close, so the whole sequence is wrapped.
    // Both JPEG cases use the same file name, and each writes its own bytes first.
    int32_t number = XMPErrorNumber([&] {
      SXMPFiles file(path.c_str(), XMPToolkit::kUnknownFileFormat, kUpdate);
      SXMPMeta meta;
      meta.SetProperty(XMPSchema::XMPBasic(), "CreatorTool", "Tool"s);
      file.PutXMP(meta);
      file.CloseFile();
    });
    EXPECT_GT(number, 0);
    EXPECT_NE(number, 109);  // an error of the file, not "no handler"
    EXPECT_EQ(ReadBytes(path), c.bytes);
  }
}

}  // namespace
