// The ZIP library on real files, checked against Info-ZIP's zip and unzip.
#include "platform/zip/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/files/work_names.h"
#include "support/run_tool.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {


// Builds an archive with Python's zipfile, which writes any entry name it is given.
void CraftArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  // Names and data are pasted into single-quoted Python literals, so Python reads their escapes
  // once more and a quote would end the literal. The "..\\\\back.txt" of a caller reaches Python
  // as ..\\back.txt and is stored as ..\back.txt. Entries get their index in the order given.
  std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n";
  for (const auto& [name, data] : entries)
    script += "z.writestr(zipfile.ZipInfo(" + std::string("'") + name + "'), '" + data + "')\n";
  script += "z.close()\n";
  // An ASSERT in a helper leaves only the helper: the failure is recorded, but the calling test
  // runs on.
  ASSERT_EQ(RunTool({"python3", "-c", script, path}), 0);
}

// GoogleTest makes a new fixture object for each test, so no test sees the archives or folders of
// another. The environment is isolated before the test body runs.
class ZipArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(tmp_); }
  TempDir tmp_;
};

// An archive from Info-ZIP's zip: a real symbolic link packed as a link (--symlinks) is never
// followed nor made a file of any mode, and set-user, set-group and sticky bits never come back.
TEST_F(ZipArchiveTest, ForeignLinksAreNotExtractedAndSetIdBitsAreDropped) {
  const std::string src = tmp_ / "src";
  fs::create_directories(src);
  {
    std::ofstream(tmp_ / "secret.txt") << "not for the archive";
    std::ofstream(src + "/setuid") << "u";
    std::ofstream(src + "/setgid") << "g";
    std::ofstream(src + "/sticky") << "t";
  }
  // The modes are set after the content is written, because Linux may clear set-id bits when a
  // file is written to. Each is a special bit plus the plain mode that should come back: 04755 is
  // 04000 + 0755, 02770 is 02000 + 0770, 01640 is 01000 + 0640.
  ASSERT_EQ(::chmod((src + "/setuid").c_str(), 04755), 0);
  ASSERT_EQ(::chmod((src + "/setgid").c_str(), 02770), 0);
  ASSERT_EQ(::chmod((src + "/sticky").c_str(), 01640), 0);
  // The target lies outside src and is not named to zip, so its text could reach the output only
  // by following the link.
  fs::create_symlink(tmp_ / "secret.txt", src + "/link");
  const std::string zip = tmp_ / "foreign.zip";
  std::string out;
  // zip runs inside src, so the entries are stored under the bare names that the cases look up.
  ASSERT_EQ(RunTool({"zip", "-q", "--symlinks", zip, "link", "setuid", "setgid", "sticky"}, src, &out), 0) << out;

  struct Case {
    const char* name;
    bool special;
    mode_t mode;  // what comes back
  };
  const Case cases[] = {{"link", true, 0}, {"setuid", false, 0755}, {"setgid", false, 0770}, {"sticky", false, 0640}};
  CZipArchive r;
  r.Open(zip.c_str(), CZipArchive::zipOpenReadOnly);
  const std::string dest = tmp_ / "out";
  fs::create_directories(dest);
  for (const Case& c : cases) {
    const int index = r.FindFile(c.name, CZipArchive::ffCaseSensitive, false);
    ASSERT_GE(index, 0) << c.name;
    CZipFileHeader header;
    ASSERT_TRUE(r.GetFileInfo(header, index));
    EXPECT_EQ(header.IsSpecial(), c.special) << c.name;
    // Cleared first, so that the code read below comes from this extraction and not from an
    // earlier call.
    SetLastError(0);
    const bool extracted = r.ExtractFile(index, dest.c_str(), true, nullptr, 65536);
    struct stat st {};
    if (c.special) {
      EXPECT_FALSE(extracted);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANT_ACCESS_FILE));
      // lstat looks at the name itself. With stat, a link left behind could be mistaken for its
      // target, or for nothing at all if the target were missing.
      EXPECT_NE(::lstat((dest + "/" + c.name).c_str(), &st), 0) << c.name;
      continue;
    }
    ASSERT_TRUE(extracted) << c.name;
    ASSERT_EQ(::lstat((dest + "/" + c.name).c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
    // The mask 07777 keeps the set-user, set-group and sticky bits in the comparison; with 0777 a
    // set-user bit that came back would go unnoticed.
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
  }
  r.Close();
  // Four entries less the link make three. A work file left behind would also show up in this
  // count.
  EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 3);
}

TEST_F(ZipArchiveTest, VersionIsTheOneTheProgramsCheck) {
  EXPECT_STREQ(CZipArchive::GetVersion(), "1.1.0.0");
}

// Each entry stores its file's mode as Info-ZIP does on Unix (and owner and group in the "ux"
// field); extraction gives the mode back, so a 0600 key file never comes back readable by all.
TEST_F(ZipArchiveTest, EntriesKeepTheirUnixModeAndOwner) {
  // With the umask at 0 the system takes no bits away, so a file created too open shows as such:
  // one made with 0666 would be seen as 0666 and not as 0600. The umask belongs to the whole
  // process, so the old one is kept to be put back at the end.
  const mode_t oldMask = ::umask(0);
  struct Case {
    const char* name;
    mode_t mode;
    const char* listed;  // as zipinfo shows it
  } cases[] = {
      {"secret.txt", 0600, "-rw-------"},
      {"group.txt", 0640, "-rw-r-----"},
      {"script.sh", 0755, "-rwxr-xr-x"},
      {"readonly.txt", 0444, "-r--r--r--"},
  };
  const std::string zip = tmp_ / "modes.zip";
  {
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipCreate);
    // The password is set before the files are added, so this also covers the mode and owner of
    // encrypted entries.
    z.SetPassword("pass word");
    for (const Case& c : cases) {
      const std::string path = tmp_.WriteFile(std::string("src/") + c.name, c.name);
      ::chmod(path.c_str(), c.mode);
      EXPECT_TRUE(z.AddNewFile(path.c_str(), c.name, -1));
    }
    z.Close();
  }
  if (HasTool("zipinfo")) {
    std::string out;
    ASSERT_EQ(RunTool({"zipinfo", zip}, "", &out), 0) << out;
    for (const Case& c : cases) {
      const size_t at = out.find(c.name);
      ASSERT_NE(at, std::string::npos) << c.name;
      // Steps back to the start of the line that holds the name. If that is the first line, rfind
      // gives npos, and npos + 1 wraps to 0, the start of the text. The ten characters from there
      // are the file type and the nine permission letters.
      const size_t line = out.rfind('\n', at) + 1;
      EXPECT_EQ(out.substr(line, 10), c.listed) << out;
    }
  }
  CZipArchive r;
  r.Open(zip.c_str(), CZipArchive::zipOpenReadOnly);
  r.SetPassword("pass word");
  const std::string dest = tmp_ / "out";
  fs::create_directories(dest);
  for (const Case& c : cases) {
    const int index = r.FindFile(c.name, CZipArchive::ffCaseSensitive, false);
    ASSERT_GE(index, 0) << c.name;
    CZipFileHeader header;
    ASSERT_TRUE(r.GetFileInfo(header, index));
    // The expected value has no file type bits, so GetUnixMode must give the permissions alone:
    // 0600, not 0100600.
    EXPECT_EQ(header.GetUnixMode(), static_cast<long>(c.mode)) << c.name;
    EXPECT_EQ(header.GetOwner(), static_cast<long>(::geteuid())) << c.name;
    EXPECT_EQ(header.GetGroup(), static_cast<long>(::getegid())) << c.name;
    ASSERT_TRUE(r.ExtractFile(index, dest.c_str(), true, nullptr, 65536)) << c.name;
    struct stat st {};
    ASSERT_EQ(::stat((dest + "/" + c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
  }
  r.Close();
  ::umask(oldMask);
}

TEST_F(ZipArchiveTest, WrittenArchivePassesUnzipTestAndKeepsNonLatinNames) {
  if (!HasTool("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not installed";
  std::string a = tmp_.WriteFile("src/a.txt", "alpha");
  std::string b = tmp_.WriteFile("src/sub/b.txt", std::string(200000, 'b'));
  std::string c = tmp_.WriteFile("src/データ.txt", "nihon");
  std::string zip = tmp_ / "out.zip";
  {
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipCreate);
    // The root path is cut from the front of each stored name, so src/sub/b.txt becomes sub/b.txt.
    // The closing slash belongs to the part cut off; the stored names must not start with one.
    z.SetRootPath((tmp_.path() + "/src/").c_str());
    EXPECT_TRUE(z.AddNewFile(a.c_str(), -1, false, 4, true, 524288));
    EXPECT_TRUE(z.AddNewFile(b.c_str(), -1, false, 4, true, 524288));
    EXPECT_TRUE(z.AddNewFile(c.c_str(), -1, false, 4, true, 524288));
    z.Close();
  }
  std::string out;
  EXPECT_EQ(RunTool({"unzip", "-t", zip}, "", &out), 0) << out;
  EXPECT_EQ(RunTool({"unzip", "-Z1", zip}, "", &out), 0);
  EXPECT_NE(out.find("sub/b.txt"), std::string::npos) << out;
  EXPECT_NE(out.find("データ.txt"), std::string::npos) << out;

  // The non-Latin name carries the UTF-8 flag (general purpose bit 11) in its local header.
  std::string bytes = TempDir::ReadFile(zip);
  // A local header with its name stands before the entry's data, and the central directory follows
  // all entries, so the first hit is the name in the local header. Searching back from it for the
  // signature PK 03 04 gives the start of that header.
  size_t pos = bytes.find("\xe3\x83\x87");  // first character of the name
  ASSERT_NE(pos, std::string::npos);
  size_t header = bytes.rfind("PK\x03\x04", pos);
  ASSERT_NE(header, std::string::npos);
  // The flags are two bytes at offset 6, low byte first. Bit 11 is therefore in the byte at offset
  // 7, as bit 11 - 8 = 3, which is 0x08.
  EXPECT_TRUE(static_cast<unsigned char>(bytes[header + 7]) & 0x08);

  CZipArchive r;
  r.Open(zip.c_str(), CZipArchive::zipOpenReadOnly);
  int idx = r.FindFile("データ.txt");
  ASSERT_GE(idx, 0);
  CZipFileHeader h;
  ASSERT_TRUE(r.GetFileInfo(h, idx));
  EXPECT_EQ(h.GetFileName(), CString("データ.txt"));
  std::string dest = tmp_ / "dest";
  fs::create_directories(dest);
  EXPECT_TRUE(r.ExtractFile(idx, dest.c_str(), true, nullptr, 524288));
  EXPECT_EQ(TempDir::ReadFile(dest + "/データ.txt"), "nihon");
  // The entry is listed by unzip as sub/b.txt, yet is found with a backslash: a lookup takes the
  // Windows form of a path too. Extraction then makes the missing folder "sub" under dest.
  int sub = r.FindFile("sub\\b.txt");
  ASSERT_GE(sub, 0);
  EXPECT_TRUE(r.ExtractFile(sub, dest.c_str(), true, nullptr, 524288));
  EXPECT_EQ(TempDir::ReadFile(dest + "/sub/b.txt"), std::string(200000, 'b'));
}

TEST_F(ZipArchiveTest, PasswordArchiveOpensInUnzipOnlyWithThePassword) {
  if (!HasTool("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not installed";
  std::string a = tmp_.WriteFile("a.txt", "secret data");
  std::string zip = tmp_ / "pw.zip";
  {
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipCreate);
    ASSERT_TRUE(z.SetPassword("Tr0ub4dor"));
    EXPECT_TRUE(z.AddNewFile(a.c_str(), "a.txt"));
    z.Close();
  }
  std::string out;
  EXPECT_EQ(RunTool({"unzip", "-P", "Tr0ub4dor", "-t", zip}, "", &out), 0) << out;
  std::string dest = tmp_ / "x";
  fs::create_directories(dest);
  // With -o unzip overwrites without asking, so it cannot stop at a question.
  EXPECT_EQ(RunTool({"unzip", "-P", "Tr0ub4dor", "-o", zip, "-d", dest}, "", &out), 0) << out;
  EXPECT_EQ(TempDir::ReadFile(dest + "/a.txt"), "secret data");
  EXPECT_NE(RunTool({"unzip", "-P", "wrong", "-t", zip}, "", &out), 0) << out;
  // Without the password the data is not in the file in the clear.
  EXPECT_EQ(TempDir::ReadFile(zip).find("secret data"), std::string::npos);
}

// An entry encrypted once (a database part an older maintenance packed with the job's password)
// is replaced by a plain one without the password: the archive is written and the new entry reads
// without a password, the other entries stay as they were.
TEST_F(ZipArchiveTest, AnEncryptedEntryIsReplacedByAPlainOneWithoutThePassword) {
  if (!HasTool("unzip")) GTEST_SKIP() << "Info-ZIP unzip is not installed";
  const std::string copy = tmp_.WriteFile("copy.txt", "a stored copy");
  const std::string part = tmp_.WriteFile("part.dat", "the old part");
  const std::string zip = tmp_ / "part000.zip";
  {
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipCreate);
    ASSERT_TRUE(z.SetPassword("Tr0ub4dor"));
    EXPECT_TRUE(z.AddNewFile(copy.c_str(), "copy.txt"));
    EXPECT_TRUE(z.AddNewFile(part.c_str(), "part.dat"));
    z.Close();
  }
  const std::string newer = tmp_.WriteFile("newer.dat", "the next run's part");
  {
    // No password is set on this object. The old part.dat is dropped without being read, and
    // copy.txt has to be carried over still encrypted, which the last check proves by opening it
    // with the old password.
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipOpen);
    EXPECT_TRUE(z.AddNewFile(newer.c_str(), "part.dat"));
    // AddNewFile only notes the file; the archive is written in Close. A need for the missing
    // password would therefore come out here, not in the call above.
    EXPECT_NO_THROW(z.Close());
  }
  std::string out;
  // With -p unzip writes nothing but the entry's content to its output, so the text can be
  // compared whole.
  EXPECT_EQ(RunTool({"unzip", "-p", zip, "part.dat"}, "", &out), 0) << out;
  EXPECT_EQ(out, "the next run's part");
  EXPECT_EQ(RunTool({"unzip", "-P", "Tr0ub4dor", "-p", zip, "copy.txt"}, "", &out), 0) << out;
  EXPECT_EQ(out, "a stored copy");
}

TEST_F(ZipArchiveTest, ReadsInfoZipPasswordArchive) {
  if (!HasTool("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed";
  tmp_.WriteFile("in/one.txt", "first file");
  tmp_.WriteFile("in/dir/two.txt", std::string(100000, 'z'));
  std::string zip = tmp_ / "info.zip";
  std::string out;
  ASSERT_EQ(RunTool({"zip", "-q", "-r", "-P", "geheim", zip, "one.txt", "dir"}, tmp_ / "in", &out), 0) << out;

  CZipArchive z;
  z.Open(zip.c_str(), CZipArchive::zipOpenReadOnly);
  // On an open archive SetPassword tries the password against the encrypted data and answers at
  // once. Before Open there is nothing to try it on, and a wrong one shows only at the first
  // extraction.
  EXPECT_FALSE(z.SetPassword("falsch"));
  EXPECT_EQ(GetLastError(), 86u);
  EXPECT_TRUE(z.SetPassword("geheim"));
  std::vector<int> found;
  z.FindMatches("dir\\*.txt", found, true);
  ASSERT_EQ(found.size(), 1u);
  std::string dest = tmp_ / "dest";
  fs::create_directories(dest);
  EXPECT_TRUE(z.ExtractFile(found[0], dest.c_str(), true, nullptr, 524288));
  EXPECT_EQ(TempDir::ReadFile(dest + "/dir/two.txt"), std::string(100000, 'z'));
  int one = z.FindFile("one.txt");
  ASSERT_GE(one, 0);
  // The CRC is taken over the unpacked data, so this reads the whole entry and needs the password
  // accepted above.
  EXPECT_TRUE(z.GetMyCRC(one));
  // Under another name, the target path given whole.
  std::string target = tmp_ / "renamed.txt";
  EXPECT_TRUE(z.ExtractFile(one, "", true, target.c_str(), 524288));
  EXPECT_EQ(TempDir::ReadFile(target), "first file");
}

TEST_F(ZipArchiveTest, WrongPasswordExtractsNothingAndNeverShowsThePassword) {
  std::string a = tmp_.WriteFile("a.txt", "payload");
  std::string zip = tmp_ / "pw.zip";
  {
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipCreate);
    z.SetPassword("right-one");
    z.AddNewFile(a.c_str(), "a.txt");
    z.Close();
  }
  CZipArchive r;
  r.SetPassword("wrong-one");  // not open yet: kept, checked on use
  r.Open(zip.c_str(), CZipArchive::zipOpenReadOnly);
  std::string dest = tmp_ / "dest";
  fs::create_directories(dest);
  SetLastError(0);
  // A wrong password is answered with false and a last error, so the caller can ask again on the
  // same object. Damaged data throws instead, as the next test shows.
  EXPECT_FALSE(r.ExtractFile(0, dest.c_str(), true, nullptr, 65536));
  EXPECT_EQ(GetLastError(), 86u);
  // Neither the target nor a half-written work file may be left in the folder.
  EXPECT_TRUE(fs::is_empty(dest));
  // Still open: the right password is taken and the retry works.
  EXPECT_FALSE(r.SetPassword("still-wrong"));
  EXPECT_TRUE(r.SetPassword("right-one"));
  EXPECT_TRUE(r.ExtractFile(0, dest.c_str(), true, nullptr, 65536));
  EXPECT_EQ(TempDir::ReadFile(dest + "/a.txt"), "payload");
  // A library failure names the entry, never the password.
  CZipException e(CZipException::badPassword, "a.txt");
  EXPECT_EQ(std::string(e.what()).find("right-one"), std::string::npos);
}

TEST_F(ZipArchiveTest, DamagedEncryptedDataIsAnErrorWithNothingWritten) {
  // Larger than what a new password is read through with, so only extraction meets the damage.
  std::string a = tmp_.WriteFile("a.txt", std::string(3 << 20, 'p'));
  std::string zip = tmp_ / "pw.zip";
  {
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipCreate);
    z.SetPassword("pw");
    // Level 0 stores the data without compressing it, so the entry takes up about 3 << 20 =
    // 3145728 bytes in the archive and the byte at 100000 is certain to be data, not a header.
    z.AddNewFile(a.c_str(), "a.txt", 0);
    z.Close();
  }
  std::string bytes = TempDir::ReadFile(zip);
  // XOR with a value other than zero always changes the byte, whatever the encryption put there.
  bytes[100000] ^= 0x55;  // inside the encrypted data
  std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;
  CZipArchive r;
  r.Open(zip.c_str(), CZipArchive::zipOpenReadOnly);
  // The password is right and is accepted in spite of the damage, because the check does not read
  // as far as the end of an entry of this size.
  EXPECT_TRUE(r.SetPassword("pw"));
  std::string dest = tmp_ / "dest";
  fs::create_directories(dest);
  EXPECT_THROW(r.ExtractFile(0, dest.c_str()), CZipException);
  EXPECT_TRUE(fs::is_empty(dest));
}

TEST_F(ZipArchiveTest, DeletingTheLastEntryLeavesNoArchive) {
  std::string a = tmp_.WriteFile("a.txt", "1");
  std::string b = tmp_.WriteFile("b.txt", "2");
  std::string zip = tmp_ / "del.zip";
  {
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipCreate);
    z.AddNewFile(a.c_str(), "a.txt");
    z.AddNewFile(b.c_str(), "dir\\b.txt");
    z.Close();
  }
  {
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipOpen);
    // Only entries really removed are counted: of the two names one does not exist, so the answer
    // is 1 and the missing one is no error.
    EXPECT_EQ(z.DeleteFiles({CString("dir\\b.txt"), CString("missing.txt")}), 1);
    z.Close();
  }
  ASSERT_TRUE(fs::exists(zip));
  {
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipOpen);
    EXPECT_EQ(z.FindFile("dir\\b.txt"), -1);
    // When the last entry goes, the answer is this special value and not the count 1. Callers that
    // compare the result with the number of names must treat it separately; after Close the file
    // itself is gone.
    EXPECT_EQ(z.DeleteFiles({CString("a.txt")}), CZipArchive::deleteEmptiedArchive);
    z.Close();
  }
  EXPECT_FALSE(fs::exists(zip));
}

TEST_F(ZipArchiveTest, DamagedArchivesGiveErrorsNotCrashes) {
  std::string a = tmp_.WriteFile("a.txt", std::string(50000, 'q'));
  std::string zip = tmp_ / "ok.zip";
  {
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipCreate);
    z.AddNewFile(a.c_str(), "a.txt", 0);  // stored, so a byte of data can be changed
    z.Close();
  }
  std::string bytes = TempDir::ReadFile(zip);
  // The end record of a ZIP without a comment is 22 bytes, so cutting 10 breaks it. Half the size
  // ends within the 50000 stored bytes, 30 leaves just the fixed part of the first local header,
  // and 0 is an empty file.
  for (size_t cut : {bytes.size() - 10, bytes.size() / 2, size_t{30}, size_t{0}}) {
    std::string bad = tmp_ / ("cut" + std::to_string(cut) + ".zip");
    std::ofstream(bad, std::ios::binary) << bytes.substr(0, cut);
    CZipArchive z;
    try {
      z.Open(bad.c_str(), CZipArchive::zipOpenReadOnly);
      ADD_FAILURE() << "a truncated archive opened, cut at " << cut;
    } catch (const CZipException& e) {
      EXPECT_EQ(e.GetCode(), CZipException::badZipFile) << cut;
    }
    // An Open that throws leaves the object closed, with no Close needed.
    EXPECT_TRUE(z.IsClosed());
  }
  // One changed byte of data: the CRC test says so.
  std::string flipped = bytes;
  // The first run of 100 "q" is the start of the stored data, so ten bytes on is well inside it.
  // One letter for another keeps all sizes and offsets right, and only the CRC can tell.
  flipped[bytes.find(std::string(100, 'q')) + 10] = 'r';
  std::string bad = tmp_ / "flip.zip";
  std::ofstream(bad, std::ios::binary) << flipped;
  CZipArchive z;
  z.Open(bad.c_str(), CZipArchive::zipOpenReadOnly);
  SetLastError(0);
  // The same damage is reported in two ways: GetMyCRC returns false with ERROR_CRC, while
  // ExtractFile below throws.
  EXPECT_FALSE(z.GetMyCRC(0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CRC));
  std::string dest = tmp_ / "dest";
  fs::create_directories(dest);
  EXPECT_THROW(z.ExtractFile(0, dest.c_str()), CZipException);
  EXPECT_TRUE(fs::is_empty(dest));

  CZipArchive missing;
  try {
    missing.Open((tmp_ / "nothing.zip").c_str(), CZipArchive::zipOpenReadOnly);
    ADD_FAILURE() << "a missing archive opened";
  } catch (const CZipException& e) {
    EXPECT_EQ(e.GetCode(), CZipException::fileNotFound);
  }
}

TEST_F(ZipArchiveTest, ExtractionNeverLeavesTheTargetFolder) {
  std::string zip = tmp_ / "evil.zip";
  // Entries 0 to 6 must be refused and entry 7 taken; the loop below goes by these positions, so a
  // new bad name belongs before the last one and moves the numbers.
  CraftArchive(zip, {{"../escape.txt", "x"},
                     {"/abs.txt", "x"},
                     {"C:/drive.txt", "x"},
                     {"C:drive2.txt", "x"},
                     {"ok/../../up.txt", "x"},
                     {"..\\\\back.txt", "x"},
                     {"link/inside.txt", "x"},
                     {"good/file.txt", "fine"}});
  std::string dest = tmp_ / "target/deep";
  std::string outside = tmp_ / "outside";
  fs::create_directories(dest);
  fs::create_directories(outside);
  // The name link/inside.txt is harmless in itself. Only this link in the target folder leads out
  // of it, so a check of the name alone would not catch that entry.
  fs::create_directory_symlink(outside, dest + "/link");

  CZipArchive z;
  z.Open(zip.c_str(), CZipArchive::zipOpenReadOnly);
  for (int i = 0; i < 7; ++i) {
    SetLastError(0);
    EXPECT_FALSE(z.ExtractFile(i, dest.c_str())) << i;
    EXPECT_NE(GetLastError(), 0u) << i;
  }
  EXPECT_FALSE(z.ExtractFile(7, ""));  // no folder given: not the working folder either
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(z.ExtractFile(7, dest.c_str()));
  EXPECT_EQ(TempDir::ReadFile(dest + "/good/file.txt"), "fine");
  EXPECT_TRUE(fs::is_empty(outside));
  for (const char* name : {"escape.txt", "up.txt", "back.txt", "abs.txt", "drive.txt"}) {
    // Seen from target/deep, "../escape.txt" and "ok/../../up.txt" would both land in target; the
    // folder above is searched as well.
    EXPECT_FALSE(fs::exists(tmp_ / ("target/" + std::string(name)))) << name;
    EXPECT_FALSE(fs::exists(tmp_ / name)) << name;
  }
  EXPECT_FALSE(fs::exists("/abs.txt"));
}

TEST_F(ZipArchiveTest, AddingReplacesAnEntryOfTheSameName) {
  std::string v1 = tmp_.WriteFile("v1.txt", "old");
  std::string v2 = tmp_.WriteFile("v2.txt", "new");
  std::string zip = tmp_ / "rep.zip";
  {
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipCreate);
    z.AddNewFile(v1.c_str(), "Chronoarchive.txt");
    z.Close();
  }
  {
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipOpen);
    // With the name given, an entry of that name is replaced. With the name taken from the path,
    // as in the next two calls, a second entry of the same name is an exception.
    EXPECT_TRUE(z.AddNewFile(v2.c_str(), "Chronoarchive.txt"));
    EXPECT_TRUE(z.AddNewFile(v1.c_str(), -1, true, 4, false, 65536));  // stored as "v1.txt"
    EXPECT_THROW(z.AddNewFile(v1.c_str(), -1, true, 4, false, 65536), CZipException);
    z.Close();
  }
  CZipArchive r;
  r.Open(zip.c_str(), CZipArchive::zipOpenReadOnly);
  EXPECT_EQ(r.GetCount(), 2);
  std::string target = tmp_ / "got.txt";
  int idx = r.FindFile("chronoarchive.TXT", CZipArchive::ffNoCase);
  ASSERT_GE(idx, 0);
  // Without a flag the search minds upper and lower case, so the spelling just found with ffNoCase
  // is not found here.
  EXPECT_EQ(r.FindFile("chronoarchive.TXT"), -1);
  EXPECT_TRUE(r.ExtractFile(idx, "", true, target.c_str()));
  EXPECT_EQ(TempDir::ReadFile(target), "new");
}

TEST_F(ZipArchiveTest, MissingFileIsNotAddedAndVanishedFileDoesNotSpoilTheArchive) {
  std::string zip = tmp_ / "v.zip";
  std::string keep = tmp_.WriteFile("keep.txt", "stays");
  std::string gone = tmp_.WriteFile("gone.txt", "goes");
  CZipArchive z;
  z.Open(zip.c_str(), CZipArchive::zipCreate);
  SetLastError(0);
  EXPECT_FALSE(z.AddNewFile((tmp_ / "none.txt").c_str(), "none.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(z.AddNewFile(tmp_.path().c_str(), "folder"));  // a folder is not a file
  EXPECT_TRUE(z.AddNewFile(keep.c_str(), "keep.txt"));
  EXPECT_TRUE(z.AddNewFile(gone.c_str(), "gone.txt"));
  // The file was there when it was added, so that call succeeded. It is read only in Close, which
  // leaves out the vanished file and still writes the others.
  fs::remove(gone);
  z.Close();
  CZipArchive r;
  r.Open(zip.c_str(), CZipArchive::zipOpenReadOnly);
  EXPECT_GE(r.FindFile("keep.txt"), 0);
  EXPECT_EQ(r.FindFile("gone.txt"), -1);
}

TEST_F(ZipArchiveTest, CloseAfterExceptionKeepsTheOldArchive) {
  std::string a = tmp_.WriteFile("a.txt", "a");
  std::string b = tmp_.WriteFile("b.txt", "b");
  std::string zip = tmp_ / "k.zip";
  {
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipCreate);
    z.AddNewFile(a.c_str(), "a.txt");
    z.Close();
  }
  {
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipOpen);
    z.AddNewFile(b.c_str(), "b.txt");
    // Close(true) gives up the noted changes and writes nothing, so the archive on disk keeps its
    // single entry.
    z.Close(true);
    EXPECT_TRUE(z.IsClosed());
  }
  CZipArchive r;
  r.Open(zip.c_str(), CZipArchive::zipOpenReadOnly);
  EXPECT_EQ(r.GetCount(), 1);
  EXPECT_EQ(r.FindFile("b.txt"), -1);
}

// In a child, so that an open that waits on the FIFO is ended by the wait limit, not the run.
TALVO_CHILD_MAIN(OpenIrregularArchive) {
  CZipArchive z;
  try {
    z.Open(args[0].c_str(), std::stoi(args[1]));
  } catch (const CZipException& e) {
    // Exit code 0 stands for the one right outcome, a refusal with both codes as expected. 2 is
    // some other failure, and 1 below means that the archive opened.
    return e.GetCode() == CZipException::accessDenied && GetLastError() == ERROR_ACCESS_DENIED ? 0 : 2;
  }
  return 1;
}

TEST_F(ZipArchiveTest, OpenRefusesWhatIsNotARegularFile) {
  const std::string fifo = tmp_ / "fifo.zip";
  // A plain open of a FIFO for reading waits until a writer comes, and none does here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = tmp_ / "folder.zip";
  fs::create_directories(folder);
  for (const std::string& path : {fifo, folder}) {
    for (int mode : {CZipArchive::zipOpenReadOnly, CZipArchive::zipOpen, CZipArchive::zipCreate}) {
      SCOPED_TRACE(path + " mode " + std::to_string(mode));
      pid_t pid = StartChild("OpenIrregularArchive", {path, std::to_string(mode)});
      ASSERT_GT(pid, 0);
      EXPECT_EQ(WaitForChild(pid), 0);
    }
  }
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);  // a new archive did not replace it
}

TEST(ZipEntryNames, SafetyRule) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"a.txt", true},           {"dir/sub/a.txt", true}, {"dir\\a.txt", true}, {"./a.txt", true},
      {"", false},               {"/etc/passwd", false},  {"\\x", false},      {"C:\\x", false},
      {"C:x", false},            {"../x", false},         {"a/../../x", false}, {"a\\..\\x", false},
      {"FTP01:\\x", false},      {".", false},            {"a/..", false},
  };
  // A ".." part makes a name unsafe even where the result would stay inside, as a\..\x would.
  // "C:x" is refused because Windows takes it relative to a drive; "./a.txt" passes, but "." alone
  // names no file.
  for (const Case& c : cases) EXPECT_EQ(platform::zip::IsSafeEntryName(c.name), c.safe) << c.name;
}

}  // namespace

namespace {

TEST_F(ZipArchiveTest, CallbacksSeeTheDataAndCanStop) {
  std::string a = tmp_.WriteFile("a.txt", std::string(300000, 'c'));
  std::string zip = tmp_ / "cb.zip";
  double last = 0;
  {
    CZipArchive z;
    z.SetProgressCallback([&](double done) {
      last = done;
      return true;
    });
    z.Open(zip.c_str(), CZipArchive::zipCreate);
    z.AddNewFile(a.c_str(), "a.txt");
    z.Close();
  }
  // The progress is a fraction of the whole work, and the last call must report 1.0, not some
  // value just below it.
  EXPECT_DOUBLE_EQ(last, 1.0);

  // Stopping the writing keeps the archive as it was.
  std::string b = tmp_.WriteFile("b.txt", "b");
  {
    CZipArchive z;
    z.SetProgressCallback([](double) { return false; });
    z.Open(zip.c_str(), CZipArchive::zipOpen);
    z.AddNewFile(b.c_str(), "b.txt");
    // The callback's false stops the writing, which happens in Close, so Close is what throws. The
    // object is closed all the same and needs no second call.
    EXPECT_THROW(z.Close(), CZipException);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
    EXPECT_TRUE(z.IsClosed());
  }

  CZipArchive r;
  r.Open(zip.c_str(), CZipArchive::zipOpenReadOnly);
  EXPECT_EQ(r.FindFile("b.txt"), -1);
  size_t seen = 0;
  r.SetDataCallback([&](const void*, size_t size) {
    seen += size;
    return true;
  });
  EXPECT_TRUE(r.GetMyCRC(0));
  // The callback gets the unpacked data in pieces: their sizes add up to the 300000 bytes of the
  // file, not to the packed size.
  EXPECT_EQ(seen, 300000u);
  r.SetDataCallback([](const void*, size_t) { return false; });
  std::string dest = tmp_ / "dest";
  fs::create_directories(dest);
  // Stopping an extraction gives false with ERROR_CANCELLED, unlike stopping Close, which throws
  // with the same last error.
  EXPECT_FALSE(r.ExtractFile(0, dest.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
  EXPECT_TRUE(fs::is_empty(dest));
}

// An entry is written under a hidden work name of the programs' own form, which a later writer
// into the folder recognises and removes when a kill left it, and takes the place of an earlier
// copy only when whole.
TEST_F(ZipArchiveTest, AnExtractedFileIsAWorkFileUntilWholeAndThenReplacesTheEarlierCopy) {
  std::string a = tmp_.WriteFile("a.txt", std::string(200000, 'n'));
  std::string zip = tmp_ / "work.zip";
  {
    CZipArchive z;
    z.Open(zip.c_str(), CZipArchive::zipCreate);
    z.AddNewFile(a.c_str(), "a.txt");
    z.Close();
  }
  const std::string dest = tmp_ / "dest";
  fs::create_directories(dest);
  tmp_.WriteFile("dest/a.txt", "the earlier copy");
  CZipArchive r;
  r.Open(zip.c_str(), CZipArchive::zipOpenReadOnly);
  std::vector<std::string> whileWritten;
  r.SetDataCallback([&](const void*, size_t) {
    // Only the first call lists the folder, at a moment when part of the data is still to come:
    // the earlier copy must still stand beside the work file.
    if (whileWritten.empty())
      for (const auto& e : fs::directory_iterator(dest)) whileWritten.push_back(e.path().filename().string());
    return true;
  });
  ASSERT_TRUE(r.ExtractFile(0, dest.c_str()));
  ASSERT_EQ(whileWritten.size(), 2u);
  // A folder is listed in no fixed order. The hidden name begins with a dot, which sorts before
  // "a", so the work file comes first.
  std::sort(whileWritten.begin(), whileWritten.end());
  EXPECT_TRUE(platform::IsTemporaryName(whileWritten[0])) << whileWritten[0];
  EXPECT_EQ(whileWritten[1], "a.txt");
  EXPECT_EQ(TempDir::ReadFile(dest + "/a.txt"), std::string(200000, 'n'));
  // One file is left: the work file has taken the name of the earlier copy and is not kept beside
  // it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1);
}

}  // namespace
