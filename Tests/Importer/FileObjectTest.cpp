// The file object: BE::IFile by path over the framework's file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Importer/FileObject.h"
#include "Pilvart/Strings.h"
#include "Support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Exercises a file object inside a temporary folder that SetUp asks for before each test. Path
// turns a name in that folder into the UTF-16 path the object takes, while the tests use
// std::ofstream and fs on the same folder to prepare files and check the disk without going
// through the object. Results are judged by their sign: negative means failure, zero or more
// success.
class FileObjectTest : public testing::Test {
 protected:
  void SetUp() override { mFolder = OstravinTest::MakeTempDir("files"); }
  Pilvart::UTF16String Path(const std::string& inName) {
    return Pilvart::UTF8to16((mFolder / inName).string());
  }
  fs::path mFolder;
};

TEST_F(FileObjectTest, AMissingFileFailsAtOpenNotAtCreate) {
  auto file = ML::FileObject::Create(Path("none.bin"));
  ASSERT_TRUE(file);
  EXPECT_EQ(Path("none.bin"), file->GetPath());
  EXPECT_LT(file->Open(ZNK::kFileAccess_Read), 0);
  // -1 is the handle while no file is open; an open file gives 0 or more.
  EXPECT_EQ(-1, file->GetPlatformFileHandle());
  // Created on request through the disposition.
  EXPECT_GE(file->OpenWith(ZNK::kFileAccess_ReadWrite, ZNK::kFileCreateDisposition_CreateNew,
                           ZNK::kFileShareMode_Read),
            0);
  EXPECT_GE(file->GetPlatformFileHandle(), 0);
  EXPECT_TRUE(fs::exists(mFolder / "none.bin"));
}

TEST_F(FileObjectTest, SizeMoveAndDeleteOfAnOpenFile) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the object opens it.
  std::ofstream(mFolder / "a.bin", std::ios::binary) << "twelve bytes";
  auto file = ML::FileObject::Create(Path("a.bin"));
  ASSERT_GE(file->Open(ZNK::kFileAccess_Read), 0);
  uint64_t size = 0;
  ASSERT_GE(file->GetSize(size), 0);
  EXPECT_EQ(12u, size);

  EXPECT_GT(file->Move(Path("b.bin")), 0);
  EXPECT_EQ(Path("b.bin"), file->GetPath());
  std::ofstream(mFolder / "c.bin") << "c";
  EXPECT_LT(file->Move(Path("c.bin")), 0);  // never over an existing file
  // A refused move must leave the stored path as it was.
  EXPECT_EQ(Path("b.bin"), file->GetPath());

  // A new path leaves the open file alone; Delete closes it and deletes the new path.
  file->SetPath(Path("c.bin"));
  EXPECT_GE(file->GetPlatformFileHandle(), 0);
  EXPECT_GE(file->Delete(), 0);
  EXPECT_EQ(-1, file->GetPlatformFileHandle());
  EXPECT_FALSE(fs::exists(mFolder / "c.bin"));
  EXPECT_TRUE(fs::exists(mFolder / "b.bin"));
}

TEST_F(FileObjectTest, AnswersOnlyItsInterfaces) {
  auto file = ML::FileObject::Create(Path("a.bin"));
  // Starts out non-null, pointing at itself, so that the null check below proves a failed query
  // clears its output.
  void* found = &found;
  EXPECT_EQ(ZNK::kInterfaceNotSupported, file->QueryInterface(ZNK::Guid::CreateUnique(), &found));
  EXPECT_EQ(nullptr, found);
  for (const ZNK::Guid& iid : {BE::IFile::kIID, ZNKUnknown::kIID}) {
    ASSERT_EQ(ZNK::kSuccess, file->QueryInterface(iid, &found));
    EXPECT_EQ(static_cast<BE::IFile*>(file.Get()), found);
    // A successful query hands out a reference of its own, given back here to keep the count
    // balanced.
    file->Release();
  }
  ZNK::InterfaceRef<ZNKUnknown> self;
  EXPECT_EQ(ZNK::kSuccess, file->GetSelfReference(self));
  EXPECT_TRUE(self);
  EXPECT_EQ(0, file->GetReserved64());
  EXPECT_EQ(0, file->GetReserved32());
}

}  // namespace
