// The ZIP archive interface on real archives in a temporary folder, with Info-ZIP as the
// outside reader and writer.
#include "zipfile/zip_archive_interface.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/errors/errors.h"
#include "support/drive_form.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {


// Lists the archive through Info-ZIP instead of the interface under test, so a naming mistake
// shared by its writer and reader would still show. `unzip -Z1` prints one entry name per line.
std::vector<std::string> EntryNames(const std::string& zip) {
  std::string out;
  RunTool({"unzip", "-Z1", zip}, "", &out);
  std::vector<std::string> names;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    // A last line without a newline ends at the end of the text; `start` then moves past
    // `out.size()` and the loop stops.
    if (end == std::string::npos) end = out.size();
    if (end > start) names.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  // Sorting makes the comparison independent of the order in the archive, so expected lists must
  // be written in byte order, capitals first: "Chronoarchive.txt" comes before "data/sub/c.txt".
  std::sort(names.begin(), names.end());
  return names;
}

class ZipInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(tmp_);
    tmp_.WriteFile("data/a.txt", "alpha");
    // Must stay out of a `*.txt` pack. The other three files are what the counts of 3 in the tests
    // stand for.
    tmp_.WriteFile("data/b.log", "not matched");
    tmp_.WriteFile("data/sub/c.txt", "gamma");
    tmp_.WriteFile("data/sub/deeper/d.txt", "delta");
  }

  // Packs data\*.txt into `zip` with the password (none when empty).
  void Pack(const std::string& zip, const MyCString& password = MyCString()) {
    CZipArchiveInterface z;
    z.SetPassword(password);
    // ASSERT_EQ returns from the enclosing function, which is why Pack is void. A failure here
    // ends Pack but not the test that called it.
    ASSERT_EQ(z.OpenForUpdate(DriveForm(zip)), 0);
    z.SetFileMask(DriveForm(tmp_ / "data/*.txt"));
    ASSERT_EQ(z.AddFiles(TRUE), 3);
  }

  TempDir tmp_;
};

TEST_F(ZipInterfaceTest, AddsByMaskRelativeToTheMaskFolderIntoANewFolder) {
  if (!HasTool("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not installed";
  // Neither `dest` nor the dated folder exists yet, so OpenForUpdate has to create both.
  std::string zip = tmp_ / "dest/2024-05-01/ChronoarchiveData_000.Zip";
  Pack(zip);
  EXPECT_EQ(EntryNames(zip), (std::vector<std::string>{"a.txt", "sub/c.txt", "sub/deeper/d.txt"}));
  std::string out;
  EXPECT_EQ(RunTool({"unzip", "-t", zip}, "", &out), 0) << out;

  // Without recursion only the mask's own folder.
  std::string flat = tmp_ / "flat.zip";
  CZipArchiveInterface z;
  z.SetRecursive(FALSE);
  ASSERT_EQ(z.OpenForUpdate(DriveForm(flat)), 0);
  z.SetFileMask(DriveForm(tmp_ / "data/*.txt"));
  // The count is 1 because `sub/c.txt` and `sub/deeper/d.txt` lie below the mask's folder.
  EXPECT_EQ(z.AddFiles(TRUE), 1);
  EXPECT_EQ(EntryNames(flat), (std::vector<std::string>{"a.txt"}));
}

TEST_F(ZipInterfaceTest, MaskWithAPatternInAFolderPart) {
  if (!HasTool("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not installed";
  tmp_.WriteFile("src/2024-01-01/x.txt", "1");
  tmp_.WriteFile("src/2024-02-01/y.txt", "2");
  tmp_.WriteFile("src/other/z.txt", "3");
  std::string zip = tmp_ / "p.zip";
  CZipArchiveInterface z;
  z.SetFileMask(DriveForm(tmp_ / "src/2024-*/*.txt"));
  // With the root at `src`, entry names keep the folder that the pattern matched, such as
  // `2024-01-01/x.txt`. Mask and root are set before opening here, while Pack sets its mask
  // afterwards; both orders have to work.
  z.SetRootPath(DriveForm(tmp_ / "src"));
  ASSERT_EQ(z.OpenForUpdate(DriveForm(zip)), 0);
  EXPECT_EQ(z.AddFiles(TRUE), 2);
  EXPECT_EQ(EntryNames(zip), (std::vector<std::string>{"2024-01-01/x.txt", "2024-02-01/y.txt"}));
}

TEST_F(ZipInterfaceTest, AddFileCutsTheRootPathAndOpensByItself) {
  std::string zip = tmp_ / "one.zip";
  CZipArchiveInterface z;
  ASSERT_EQ(z.OpenForUpdate(DriveForm(zip)), 0);
  ASSERT_TRUE(z.Close());
  // The archive is remembered; adding opens it again.
  z.SetRootPath(DriveForm(tmp_.path()));
  // An empty entry name means the name is derived from the source path less the root, giving
  // `data/sub/c.txt`. The next AddFile passes a name, which is stored as given, without the `data`
  // folder.
  EXPECT_TRUE(z.AddFile(DriveForm(tmp_ / "data/sub/c.txt"), MyCString()));
  EXPECT_TRUE(z.IsOpen());
  EXPECT_TRUE(z.AddFile(DriveForm(tmp_ / "data/a.txt"), "Chronoarchive.txt"));
  // Clearing the last error first proves that the 2 (file not found) read below was set by the
  // failing call.
  SetLastError(0);
  EXPECT_FALSE(z.AddFile(DriveForm(tmp_ / "data/none.txt"), "none.txt"));
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_EQ(z.GetErrorStep(), 60);
  EXPECT_EQ(z.GetErrorObject(), DriveForm(tmp_ / "data/none.txt"));
  // A failed add does not spoil the archive: Close still succeeds and the two entries added
  // earlier are both listed.
  EXPECT_TRUE(z.Close());
  EXPECT_EQ(EntryNames(zip), (std::vector<std::string>{"Chronoarchive.txt", "data/sub/c.txt"}));
}

TEST_F(ZipInterfaceTest, ExtractsByMaskAndDoesNotPrepareTheSameFolderTwice) {
  std::string zip = tmp_ / "e.zip";
  Pack(zip);
  CZipArchiveInterface z;
  // An empty mask fails before anything is opened.
  z.SetExtractDir(DriveForm(tmp_ / "out"));
  EXPECT_EQ(z.ExtractFiles(FALSE), -1);
  EXPECT_FALSE(z.IsOpen());

  ASSERT_EQ(z.OpenReadOnly(DriveForm(zip)), 0);
  z.SetFileMask("nothing*.dat");
  // A mask that matches nothing is no error: the result is 0 with no error step, unlike the -1 for
  // an empty mask, and the extraction folder is created all the same.
  EXPECT_EQ(z.ExtractFiles(FALSE), 0);
  EXPECT_EQ(z.GetErrorStep(), 0);
  EXPECT_TRUE(fs::is_directory(tmp_ / "out"));

  z.SetFileMask("sub\\*.txt");
  // `*` also matches across folder separators, so `sub\*.txt` takes both `sub/c.txt` and
  // `sub/deeper/d.txt`. Masks use backslashes although unzip lists the entries with forward
  // slashes.
  EXPECT_EQ(z.ExtractFiles(FALSE), 2);
  EXPECT_EQ(TempDir::ReadFile(tmp_ / "out/sub/deeper/d.txt"), "delta");

  // The folder counts as prepared: removed behind the interface's back, it is not made again.
  fs::remove_all(tmp_ / "out");
  z.SetFileMask("a.txt");
  EXPECT_EQ(z.ExtractFiles(TRUE), -1);
  EXPECT_EQ(z.GetErrorStep(), 21);
  EXPECT_EQ(z.GetErrorObject(), MyCString("a.txt"));
  EXPECT_FALSE(fs::exists(tmp_ / "out"));
  // Passing TRUE closes the archive even when the extraction failed.
  EXPECT_FALSE(z.IsOpen());
}

TEST_F(ZipInterfaceTest, ExtractsOneEntryUnderAnotherName) {
  std::string zip = tmp_ / "e.zip";
  Pack(zip);
  CZipArchiveInterface z;
  ASSERT_EQ(z.OpenReadOnly(DriveForm(zip)), 0);
  // The target is a complete file path: the stored folders `sub\deeper` are dropped and the
  // missing target folders are created.
  EXPECT_TRUE(z.ExtractFile("sub\\deeper\\d.txt", DriveForm(tmp_ / "restore/new folder/d (2).txt")));
  EXPECT_EQ(TempDir::ReadFile(tmp_ / "restore/new folder/d (2).txt"), "delta");
  SetLastError(0);
  EXPECT_FALSE(z.ExtractFile("missing.txt", DriveForm(tmp_ / "restore/m.txt")));
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_EQ(z.GetErrorStep(), 66);
  EXPECT_EQ(z.GetErrorObject(), MyCString("missing.txt"));
  // Into the extraction folder with the stored path.
  z.SetExtractDir(DriveForm(tmp_ / "plain"));
  // Without a target name the file goes below the extraction folder under its stored path.
  EXPECT_TRUE(z.ExtractFile("sub\\c.txt", MyCString()));
  EXPECT_EQ(TempDir::ReadFile(tmp_ / "plain/sub/c.txt"), "gamma");
}

TEST_F(ZipInterfaceTest, PasswordArchivesReadByUnzipAndWrongPasswordRefused) {
  if (!HasTool("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not installed";
  std::string zip = tmp_ / "pw.zip";
  Pack(zip, "s3cret pass");
  std::string out;
  EXPECT_EQ(RunTool({"unzip", "-P", "s3cret pass", "-t", zip}, "", &out), 0) << out;
  // The refusal by unzip shows that the entries are really encrypted; a plain archive would pass
  // the test above with any password.
  EXPECT_NE(RunTool({"unzip", "-P", "other", "-t", zip}, "", &out), 0) << out;

  CZipArchiveInterface z;
  z.SetPassword("wrong guess");
  EXPECT_EQ(z.OpenReadOnly(DriveForm(zip)), 86);
  // Unlike other open failures, a wrong password leaves the archive open, so a later SetPassword
  // can correct it without reopening.
  EXPECT_TRUE(z.IsOpen());
  EXPECT_EQ(z.GetErrorStep(), 3);
  EXPECT_EQ(z.GetLibraryErrorCode(), 110);
  EXPECT_EQ(z.GetErrorObject(), MyCString(CZipArchiveInterface::kPasswordPlaceholder));
  // The error object holds the placeholder instead of the password, so reporting an error does not
  // reveal what was typed.
  EXPECT_EQ(z.GetErrorObject().Find("wrong"), -1);

  std::string target = tmp_ / "r/a.txt";
  SetLastError(0);
  EXPECT_FALSE(z.ExtractFile("a.txt", DriveForm(target)));
  EXPECT_EQ(GetLastError(), 86u);
  EXPECT_FALSE(fs::exists(target));
  // On an open archive SetPassword tests the password at once: false with error 86 when it does
  // not fit, true when it does, after which extraction works.
  EXPECT_FALSE(z.SetPassword("still wrong"));
  EXPECT_EQ(GetLastError(), 86u);
  EXPECT_TRUE(z.SetPassword("s3cret pass"));
  EXPECT_TRUE(z.ExtractFile("a.txt", DriveForm(target)));
  EXPECT_EQ(TempDir::ReadFile(target), "alpha");
}

TEST_F(ZipInterfaceTest, WrongPasswordExtractsNothingByMask) {
  std::string zip = tmp_ / "pw.zip";
  Pack(zip, "right");
  CZipArchiveInterface z;
  ASSERT_EQ(z.OpenReadOnly(DriveForm(zip)), 0);  // no password yet: nothing to refuse
  z.SetExtractDir(DriveForm(tmp_ / "out"));
  z.SetFileMask("*");
  SetLastError(0);
  EXPECT_EQ(z.ExtractFiles(TRUE), -1);
  EXPECT_EQ(GetLastError(), 86u);
  EXPECT_EQ(z.GetErrorCode(), 86);
  // `is_empty` throws if the folder is missing, so this also shows that the folder was prepared
  // and that no partial file was left in it.
  EXPECT_TRUE(fs::is_empty(tmp_ / "out"));
}

TEST_F(ZipInterfaceTest, ReadsArchivesMadeByInfoZip) {
  if (!HasTool("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed";
  std::string zip = tmp_ / "info.zip";
  std::string out;
  // Running zip inside `data` keeps that folder out of the entry names. `b.log` is not passed, and
  // the folder entries that `-r` adds do not match `*.txt`, which leaves 3 files to extract.
  ASSERT_EQ(RunTool({"zip", "-q", "-r", "-P", "pa55", zip, "a.txt", "sub"}, tmp_ / "data", &out), 0) << out;
  CZipArchiveInterface z;
  z.SetPassword("pa55");
  ASSERT_EQ(z.OpenReadOnly(DriveForm(zip)), 0);
  z.SetExtractDir(DriveForm(tmp_ / "out"));
  z.SetFileMask("*.txt");
  EXPECT_EQ(z.ExtractFiles(FALSE), 3);
  EXPECT_EQ(TempDir::ReadFile(tmp_ / "out/sub/deeper/d.txt"), "delta");
  EXPECT_EQ(z.TestFile("sub\\c.txt", TRUE), 0);
  EXPECT_FALSE(z.IsOpen());
}

TEST_F(ZipInterfaceTest, DeletesListedEntriesAndTheLastOneTakesTheArchive) {
  std::string zip = tmp_ / "d.zip";
  Pack(zip);
  CZipArchiveInterface z;
  ASSERT_EQ(z.OpenForUpdate(DriveForm(zip)), 0);
  z.AddFileToDelete("sub\\c.txt");
  z.AddFileToDelete("");  // ignored
  z.AddFileToDelete("not-there.txt");
  // Only entries actually found are counted; the unknown name neither counts nor fails.
  EXPECT_EQ(z.DeleteFiles(TRUE), 1);
  EXPECT_TRUE(fs::exists(zip));

  ASSERT_EQ(z.OpenForUpdate(DriveForm(zip)), 0);
  EXPECT_EQ(z.DeleteFiles(FALSE), 0);  // the list was emptied
  z.AddFileToDelete("a.txt");
  z.AddFileToDelete("sub\\deeper\\d.txt");
  // These are the last two of the three packed entries. Emptying the archive removes its file and
  // returns -10 instead of the count 2.
  EXPECT_EQ(z.DeleteFiles(TRUE), -10);
  EXPECT_FALSE(fs::exists(zip));
}

TEST_F(ZipInterfaceTest, TestFileFindsMissingAndDamagedEntries) {
  std::string zip = tmp_ / "t.zip";
  {
    CZipArchiveInterface z;
    ASSERT_EQ(z.OpenForUpdate(DriveForm(zip)), 0);
    std::string noise(40000, ' ');
    unsigned seed = 12345;
    // A fixed seed gives the same bytes on every run. Unsigned arithmetic wraps, and the shift
    // keeps the top 8 bits. Such noise hardly compresses, so the entry's data fills nearly the
    // whole archive.
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    tmp_.WriteFile("big.txt", noise);
    ASSERT_TRUE(z.AddFile(DriveForm(tmp_ / "big.txt"), "big.txt"));
    ASSERT_TRUE(z.Close());
  }
  CZipArchiveInterface z;
  z.OpenReadOnly(DriveForm(zip));
  size_t seen = 0;
  // The data may arrive in several pieces, so the sizes are added up; the total must equal the
  // uncompressed 40000 bytes.
  z.SetDataCallback([&](const void*, size_t size) {
    seen += size;
    return true;
  });
  EXPECT_EQ(z.TestFile("big.txt", FALSE), 0);
  EXPECT_EQ(seen, 40000u);  // the caller sees the data the test reads
  EXPECT_EQ(z.TestFile("nope.txt", TRUE), 2);
  EXPECT_EQ(z.GetErrorStep(), 50);
  EXPECT_FALSE(z.IsOpen());

  // Change one byte of the compressed data: the CRC test fails with 23 or the data error 46.
  std::string bytes = TempDir::ReadFile(zip);
  // The middle of a file of roughly 40000 bytes falls inside the entry's data, well away from the
  // headers at either end, so the archive still opens and the damage shows up in TestFile.
  bytes[bytes.size() / 2] ^= 0x01;
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is opened again.
  std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;
  CZipArchiveInterface d;
  d.OpenReadOnly(DriveForm(zip));
  int code = d.TestFile("big.txt", TRUE);
  EXPECT_TRUE(code == 23 || code == 46) << code;
}

TEST_F(ZipInterfaceTest, TruncatedArchiveIsAnErrorNotACrash) {
  std::string zip = tmp_ / "t.zip";
  Pack(zip);
  std::string bytes = TempDir::ReadFile(zip);
  // A ZIP's central directory sits at the end of the file, so keeping the first two thirds cuts it
  // off and opening must fail.
  std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() * 2 / 3);
  CZipArchiveInterface z;
  EXPECT_EQ(z.OpenReadOnly(DriveForm(zip)), 46);
  EXPECT_EQ(z.GetErrorStep(), 4);
  EXPECT_EQ(z.GetLibraryErrorCode(), 101);
  EXPECT_FALSE(z.IsOpen());
  EXPECT_TRUE(z.IsErrorRecorded());
  // A recorded failure keeps the operations from opening by themselves.
  z.SetFileMask("*");
  z.SetExtractDir(DriveForm(tmp_ / "out"));
  EXPECT_EQ(z.ExtractFiles(TRUE), -1);
  // TestFile hands back the code recorded by the failed open.
  EXPECT_EQ(z.TestFile("a.txt", TRUE), 46);

  CZipArchiveInterface missing;
  EXPECT_EQ(missing.OpenReadOnly(DriveForm(tmp_ / "none.zip")), 2);
  EXPECT_EQ(missing.GetErrorStep(), 4);
}

TEST_F(ZipInterfaceTest, EntriesThatWouldLeaveTheFolderAreRefused) {
  std::string zip = tmp_ / "evil.zip";
  std::string script =
      "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
      "for n in ['../up.txt','/abs.txt','C:/drive.txt','a/../../x.txt']: z.writestr(zipfile.ZipInfo(n),'bad')\n"
      "z.writestr(zipfile.ZipInfo('good.txt'),'good')\nz.close()\n";
  ASSERT_EQ(RunTool({"python3", "-c", script, zip}), 0);
  CZipArchiveInterface z;
  ASSERT_EQ(z.OpenReadOnly(DriveForm(zip)), 0);
  // Two levels deep on purpose: `../up.txt` and `a/../../x.txt` would both land in `box`, still
  // inside the temporary folder, where the checks below look for them.
  z.SetExtractDir(DriveForm(tmp_ / "box/in"));
  z.SetFileMask("*");
  EXPECT_EQ(z.ExtractFiles(TRUE), 1);
  EXPECT_EQ(z.GetErrorStep(), 21);
  EXPECT_EQ(z.GetErrorObject(), MyCString("..\\up.txt"));
  EXPECT_EQ(TempDir::ReadFile(tmp_ / "box/in/good.txt"), "good");
  EXPECT_FALSE(fs::exists(tmp_ / "box/up.txt"));
  EXPECT_FALSE(fs::exists(tmp_ / "box/x.txt"));
  EXPECT_FALSE(fs::exists(tmp_ / "x.txt"));
}

TEST_F(ZipInterfaceTest, NonLatinNamesRoundTrip) {
  tmp_.WriteFile("intl/Ünïcödé ファイル.txt", "utf8");
  std::string zip = tmp_ / "u.zip";
  {
    CZipArchiveInterface z;
    z.SetFileMask(DriveForm(tmp_ / "intl/*"));
    ASSERT_EQ(z.OpenForUpdate(DriveForm(zip)), 0);
    ASSERT_EQ(z.AddFiles(TRUE), 1);
  }
  std::string bytes = TempDir::ReadFile(zip);
  ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
  // The flags are a little-endian 16-bit field at offset 6 of the local header. Bit 11, 0x0800,
  // therefore appears as 0x08 in byte 7.
  EXPECT_TRUE(static_cast<unsigned char>(bytes[7]) & 0x08);  // the UTF-8 flag
  CZipArchiveInterface r;
  ASSERT_EQ(r.OpenReadOnly(DriveForm(zip)), 0);
  EXPECT_EQ(r.TestFile("Ünïcödé ファイル.txt", FALSE), 0);
  // The entry name may be a pattern here too; the target still names one file.
  EXPECT_TRUE(r.ExtractFile("Ünïcödé*", DriveForm(tmp_ / "back/Ünïcödé ファイル.txt")));
  EXPECT_EQ(TempDir::ReadFile(tmp_ / "back/Ünïcödé ファイル.txt"), "utf8");
}

TEST(ZipInterface, MapsLibraryCodes) {
  // Several library codes share one system code, and unknown ones such as 999 fall back to 46. So
  // does 0, so the result cannot serve as a test for success.
  const std::pair<int, int> table[] = {{2, 2},     {12, 8},   {13, 5},   {17, 80},   {22, 160},
                                       {28, 112},  {100, 46}, {101, 46}, {102, 23},  {109, 206},
                                       {110, 86},  {505, 8},  {0, 46},   {999, 46}};
  for (const auto& [library, system] : table) EXPECT_EQ(CZipArchiveInterface::MapZipError(library), system) << library;
}

TEST(ZipInterface, LibraryVersionCheck) {
  EXPECT_EQ(CheckZipLibraryVersion(), MyCString());
  EXPECT_EQ(CheckZipLibraryVersion("1.1.0.0"), MyCString());
  EXPECT_EQ(CheckZipLibraryVersion("1.1.7.3"), MyCString());
  EXPECT_EQ(CheckZipLibraryVersion("1.1"), MyCString());
  EXPECT_EQ(CheckZipLibraryVersion("1.2.0.0"), MyCString("Zip libraries: 1.2.0.0, required: 1.1"));
  EXPECT_EQ(CheckZipLibraryVersion("2.0"), MyCString("Zip libraries: 2.0, required: 1.1"));
  EXPECT_EQ(CheckZipLibraryVersion("1.10.0"), MyCString("Zip libraries: 1.10.0, required: 1.1"));
}

}  // namespace
