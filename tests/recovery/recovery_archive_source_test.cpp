// The ZIP parts as a source without a run: the passwords tried on a part, kept for the parts
// after it, and a part that cannot be opened.
#include "recovery/recovery_archive_source.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/errors/errors.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

// Answers the password questions from a list, then none.
class TypedPasswordsUi : public HeadlessRecoveryUi {
 public:
  MyCString AskZipPassword(const MyCString& archive) override {
    HeadlessRecoveryUi::AskZipPassword(archive);
    if (typed.empty()) return MyCString();
    const MyCString p = typed.front();
    typed.pop_front();
    return p;
  }
  std::deque<MyCString> typed;
};

class ArchiveSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    const std::string file = dir_.WriteFile("staging/a.txt", "alpha");
    CZipArchiveInterface zip;
    zip.SetPassword("right");
    ASSERT_EQ(zip.OpenForUpdate(DriveForm(dir_ / "part.zip")), 0);
    ASSERT_TRUE(zip.AddFile(DriveForm(file), MyCString("a.txt")));
    ASSERT_TRUE(zip.Close());
  }

  // Reads a.txt with the password set now: 0 or the error.
  static int Read(RecoveryArchiveSource::OpenArchive& archive, std::string& data) {
    ArchiveReader::Stored stored;
    data.clear();
    return archive.Reader.ReadEntry(
        MyCString("a.txt"),
        [&](const void* p, size_t size) {
          data.append(static_cast<const char*>(p), size);
          return true;
        },
        stored);
  }

  TempDir dir_;
  RecoveryRequest request_;
};

}  // namespace

TEST_F(ArchiveSourceTest, StoredPasswordsThenTypedOnesWhichTheNextPartsTryWithoutAsking) {
  TypedPasswordsUi ui;
  ui.typed = {"typo", "right"};
  RecoveryRunReport report(ui, request_, [](int) { return nullptr; }, DriveForm(dir_ / "Recovery.Log"));
  RecoveryArchiveSource source(ui, report, MyCString(), {"wrong", "also wrong"});
  std::string data;
  for (int part = 0; part < 2; ++part) {
    SCOPED_TRACE(part);
    RecoveryArchiveSource::OpenArchive archive;
    archive.Path = DriveForm(dir_ / "part.zip");
    source.OpenZip(archive);
    ASSERT_EQ(archive.OpenError, 0);
    int code;
    while ((code = Read(archive, data)) == 86) ASSERT_TRUE(source.NextPassword(archive));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(data, "alpha");
    source.Close(archive);
    EXPECT_EQ(ui.Log().size(), 2u) << "the second part asks nothing";
  }
  // A part that no password fits: the user gives none, and no part asks again.
  RecoveryArchiveSource none(ui, report, MyCString(), {});
  RecoveryArchiveSource::OpenArchive archive;
  archive.Path = DriveForm(dir_ / "part.zip");
  none.OpenZip(archive);
  EXPECT_EQ(Read(archive, data), 86);
  EXPECT_FALSE(none.NextPassword(archive));
  EXPECT_FALSE(none.NextPassword(archive));
  none.Close(archive);
  EXPECT_EQ(ui.Log().size(), 3u);
  EXPECT_EQ(ui.Log().back(), "password " + DriveForm(dir_ / "part.zip"));
}

TEST_F(ArchiveSourceTest, APartThatIsNotThereIsSaidInTheReport) {
  HeadlessRecoveryUi ui;
  RecoveryRunReport report(ui, request_, [](int) { return nullptr; }, DriveForm(dir_ / "Recovery.Log"));
  RecoverySelection selection;
  report.Open(selection);
  RecoveryArchiveSource source(ui, report, MyCString(), {});
  for (const std::string& path : {std::string(), DriveForm(dir_ / "gone.zip").str()}) {
    RecoveryArchiveSource::OpenArchive archive;
    archive.Path = MyCString(path);
    source.OpenZip(archive);
    EXPECT_EQ(archive.OpenError, ERROR_FILE_NOT_FOUND) << path;
    SetLastError(ERROR_FILE_NOT_FOUND);
    source.LogUnzipFailure("a.txt", archive);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    source.Close(archive);
  }
  report.WriteReport();
  const std::string text = TempDir::ReadFile(dir_ / "Recovery.Log");
  EXPECT_NE(text.find("*** 3: Unable to Unzip File >a.txt< from File ><\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("*** 3: Unable to Unzip File >a.txt< from File >" + dir_ / "gone.zip" + "<\r\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(ui.Log().empty());
}
