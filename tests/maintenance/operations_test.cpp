// The maintenance operations in a real CXMaintenance child: -ZipFile, -DstPath, -UpdHist and
// -ReEmDir on date directories made here (plain, ZIP, encrypted ZIP), locally and on the test FTP
// server; and what must never happen to them: a full disk, an unreadable directory, an absent
// medium, a server that breaks off, hostile operands and a damaged archive lose nothing.

#include <map>
#include <random>

#include "base/password_text.h"
#include "maintenance/maintenance_fixture.h"
#include "platform/files/files.h"
#include "platform/zip/zip_archive.h"
#include "support/backup_texts.h"
#include "support/ftp_server.h"
#include "support/normal_user.h"
#include "support/run_tool.h"
#include "support/small_file_system.h"

namespace maintenance {
namespace {

using Entries = std::map<std::string, std::string>;  // entry name ('\') -> content

const char* const kDay = "2008-11-12";

const Lines kDbBefore = backup_texts::DayDatabase({"0a.txt||1,5|*081112:1000>081112Z0", "0sub\\b.txt||1,5|*081112:1000>081112Z0"});
const Lines kDbAfter = backup_texts::DayDatabase({"0sub\\b.txt||1,5|*081112:1000>081112Z0"});
const Lines kCtlBefore = backup_texts::ControlFile({"X 2008-11-12 10:00   Z0 C:\\Data\\a.txt", "X 2008-11-12 10:00   Z0 C:\\Data\\sub\\b.txt"});
const Lines kCtlAfter = backup_texts::ControlFile({"  2008-11-12 10:00   Z0 C:\\Data\\a.txt", "X 2008-11-12 10:00   Z0 C:\\Data\\sub\\b.txt"});

class OperationsTest : public MaintenanceProgramTest {
 protected:
  void SetUp() override {
    MaintenanceProgramTest::SetUp();
    dbName_ = MakeDataBaseFileName(GetDataBasePartIndex(DateValue(2008, 11, 12))).str();
  }

  void MakeZip(const std::string& path, const Entries& entries, const std::string& password = "") {
    fs::create_directories(fs::path(path).parent_path());
    CZipArchive zip;
    zip.Open(DriveForm(path), CZipArchive::zipCreate);
    if (!password.empty()) zip.SetPassword(password.c_str());
    int n = 0;
    for (const auto& [name, content] : entries) {
      std::string source = dir_.WriteFile("zipsrc/" + std::to_string(n++), content);
      ASSERT_TRUE(zip.AddNewFile(DriveForm(source), name.c_str()));
    }
    zip.Close();
  }
  // The entries of an archive with their content.
  Entries ReadZip(const std::string& path, const std::string& password = "") {
    Entries entries;
    CZipArchive zip;
    try {
      zip.Open(DriveForm(path), CZipArchive::zipOpenReadOnly);
      if (!password.empty()) zip.SetPassword(password.c_str());
      for (int i = 0; i < zip.GetCount(); ++i) {
        CZipFileHeader h;
        if (!zip.GetFileInfo(h, i)) continue;
        std::string out = dir_ / ("unz" + std::to_string(i));
        EXPECT_TRUE(zip.ExtractFile(i, "", true, DriveForm(out)));
        entries[std::string(static_cast<const char*>(h.GetFileName()))] = Read(out);
      }
      zip.Close();
    } catch (const CZipException& e) {
      ADD_FAILURE() << "archive " << path << ": " << e.what();
    }
    return entries;
  }
  static bool ZipTests(const std::string& path, const std::string& password = "") {
    std::vector<std::string> args = {"unzip", "-tq"};
    if (!password.empty()) args.insert(args.end(), {"-P", password});
    args.push_back(path);
    std::string out;
    return RunTool(args, "", &out) == 0;
  }
  Entries Part000() const {
    return {{"a.txt", "version of a"}, {"sub\\b.txt", "version of b"}, {dbName_, Join(kDbBefore)},
            {"Chronoarchive.txt", Join(kCtlBefore)}};
  }
  void UseZipPassword(const std::string& password) {
    WriteParSetRegistryString(0, "Settings", "VP", EncodeStoredPassword(password.c_str(), TRUE), FALSE);
    WriteParSetRegistryInt(0, "Path000", "Flags", 0x800 | 0x2000, FALSE);
  }
  // Job 0 on the FTP server (connection 0); its batch file and database stay in `data`.
  void UseFtpDestination(const FtpServer& server, const std::string& data) {
    WriteParSetRegistryInt(0, "FTP000", "Index", 0, FALSE);
    WriteParSetRegistryString(0, "FTP000", "Address", server.address().c_str(), FALSE);
    WriteParSetRegistryString(0, "FTP000", "UserName", "talvo", FALSE);
    WriteParSetRegistryString(0, "FTP000", "Password", EncodeStoredPassword("secret", FALSE), FALSE);
    WriteParSetRegistryInt(0, "FTP000", "PlainFtpAllowed", 1, FALSE);  // a plain server
    WriteParSetRegistryString(0, "Path000", "DestPath", "FTP00:\\dest\\", FALSE);
    WriteParSetRegistryString(0, "Path000", "LocalDBPath", DriveForm(data) + "\\", FALSE);
  }
  std::string BatchIn(const std::string& folder) const { return folder + "/CXMaintenanceBatch.dat"; }

  std::string dbName_;
};

// ---- -ZipFile

struct ZipCase {
  const char* name;
  bool encrypted;
  bool ftp;
};

class ZipFileTable : public OperationsTest, public ::testing::WithParamInterface<ZipCase> {};

TEST_P(ZipFileTable, DeletesEntriesUpdatesTheCopiesInPartZeroAndRemovesAnEmptiedPart) {
  if (!HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const ZipCase& c = GetParam();
  const std::string password = c.encrypted ? "pass word" : "";
  std::unique_ptr<FtpServer> server;
  std::string root = dest_, data = dest_, prefix = DriveForm(dest_).str();
  if (c.ftp) {
    FtpServer::Options options;
    options.root = dir_ / "ftproot";
    fs::create_directories(options.root);
    server = std::make_unique<FtpServer>(options);
    ASSERT_TRUE(server->Start()) << server->error();
    root = options.root + "/dest";
    UseFtpDestination(*server, dest_);
    prefix = "FTP00:\\dest";
  }
  if (c.encrypted) UseZipPassword(password);
  const std::string dayDir = root + "/" + kDay;
  MakeZip(dayDir + "/ChronoarchiveData_000.Zip", Part000(), password);
  MakeZip(dayDir + "/ChronoarchiveData_001.Zip", {{"c.txt", "only entry"}}, password);
  const std::string zipDir = prefix + "\\" + kDay + "\\";
  std::ofstream(BatchIn(data), std::ios::binary)
      << Join({"-ZipFile " + zipDir + "ChronoarchiveData_001.Zip", " DelFile c.txt",
               "-ZipFile " + zipDir + "ChronoarchiveData_000.Zip", " DelFile a.txt", " SrcPath C:\\Data",
               " RemInDB a.txt"});
  ASSERT_EQ(Run(), 0);

  EXPECT_EQ(Read(BatchIn(data)), "<missing>") << TraceText();
  EXPECT_EQ(EventIds(), (std::vector<int>{500, 501})) << TraceText();
  EXPECT_FALSE(fs::exists(dayDir + "/ChronoarchiveData_001.Zip"));
  const std::string part = dayDir + "/ChronoarchiveData_000.Zip";
  EXPECT_EQ(ReadZip(part, password), (Entries{{"sub\\b.txt", "version of b"}, {dbName_, Join(kDbAfter)},
                                              {"Chronoarchive.txt", Join(kCtlAfter)}}));
  EXPECT_TRUE(ZipTests(part, password));
  if (c.encrypted) {
    EXPECT_FALSE(ZipTests(part));  // the copies stay encrypted
    // The database part and the control file are plain, as the copy program writes them, so
    // that its next run of the day replaces them without the password.
    std::string out;
    EXPECT_EQ(RunTool({"unzip", "-tq", part, dbName_, "Chronoarchive.txt"}, "", &out), 0) << out;
    if (!c.ftp) {
      CZipArchive zip;
      zip.Open(DriveForm(part), CZipArchive::zipOpen);
      const std::string newer = dir_.WriteFile("zipsrc/newer", "the next run's part");
      EXPECT_TRUE(zip.AddNewFile(DriveForm(newer), dbName_.c_str()));
      EXPECT_NO_THROW(zip.Close());
      EXPECT_EQ(ReadZip(part, password).at(dbName_), "the next run's part");
    }
  }
  EXPECT_EQ(TraceText().find(password.empty() ? "\x01" : password), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Destinations, ZipFileTable,
                         ::testing::Values(ZipCase{"Local", false, false}, ZipCase{"LocalEncrypted", true, false},
                                           ZipCase{"Ftp", false, true}, ZipCase{"FtpEncrypted", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OperationsTest, ADamagedArchiveIsReportedAndItsBlockReturned) {
  const std::string part = dest_ + "/" + kDay + "/ChronoarchiveData_000.Zip";
  MakeZip(part, Part000());
  fs::resize_file(part, fs::file_size(part) - 40);
  const std::string damaged = Read(part);
  const std::string main = "-ZipFile " + DriveForm(part).str();
  WriteBatch({main, " DelFile a.txt"});
  ASSERT_EQ(Run(), 0);
  // Every attempt reports it and gives the block back, until its retries are used up.
  auto ids = EventIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 512), 7);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 518), 1);
  EXPECT_EQ(Read(part), damaged);
}

// Operands that would reach outside the destination, or name something that is not a date
// directory, delete nothing.
TEST_F(OperationsTest, HostileOperandsDeleteNothing) {
  const std::string d = DriveForm(dest_).str();
  const std::string outside = dir_ / "outside";
  fs::create_directories(outside + "/2008-11-12");
  dir_.WriteFile("outside/2008-11-12/Chronoarchive.txt", "x");
  dir_.WriteFile("dest/notadate/Chronoarchive.txt", "x");
  MakeZip(dest_ + "/2008-11-12/ChronoarchiveData_000.Zip", Part000());
  const std::string zipBefore = Read(dest_ + "/2008-11-12/ChronoarchiveData_000.Zip");
  struct Case {
    Lines block;
    int event;
  };
  const Case cases[] = {
      {{"-ZipFile " + d + "\\..\\outside\\2008-11-12\\ChronoarchiveData_000.Zip", " DelFile a.txt"}, 504},
      {{"-ZipFile " + DriveForm(outside).str() + "\\2008-11-12\\ChronoarchiveData_000.Zip", " DelFile a.txt"}, 504},
      {{"-ZipFile " + d + "\\2008-11-12\\ChronoarchiveData_000.Zip", " DelFile ..\\..\\a.txt"}, 505},
      {{"-DstPath " + d + "\\notadate"}, 504},
      {{"-ReEmDir", " DirToCh " + d + "\\notadate"}, 505},
      {{"-ReEmDir", " DirToCh " + d + "\\..\\outside\\2008-11-12"}, 505},
      {{"-ReEmDir", " DirToCh " + DriveForm(outside).str() + "\\2008-11-12"}, 505},
  };
  for (const Case& c : cases) {
    ::unlink(events_.c_str());
    WriteBatch(c.block);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(EventIds(), (std::vector<int>{500, c.event, 501})) << c.block[0] << " / " << c.block.back();
  }
  EXPECT_TRUE(fs::exists(outside + "/2008-11-12/Chronoarchive.txt"));
  EXPECT_TRUE(fs::exists(dest_ + "/notadate/Chronoarchive.txt"));
  EXPECT_EQ(Read(dest_ + "/2008-11-12/ChronoarchiveData_000.Zip"), zipBefore);
}

// ---- -DstPath

TEST_F(OperationsTest, DestPathEditsTheDateDirectoryCopiesAndPutsThemBack) {
  const std::string day = dest_ + "/" + kDay;
  for (bool withDb : {true, false}) {
    fs::remove_all(day);
    if (withDb) dir_.WriteFile(std::string("dest/") + kDay + "/" + dbName_, Join(kDbBefore));
    dir_.WriteFile(std::string("dest/") + kDay + "/Chronoarchive.txt", Join(kCtlBefore));
    WriteBatch({"-DstPath " + DriveForm(day).str(), " SrcPath C:\\Data", " RemInDB a.txt", " ReMulDB", " ReMulDB"});
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Read(day + "/" + dbName_), withDb ? Join(kDbAfter) : "<missing>");
    EXPECT_EQ(Read(day + "/Chronoarchive.txt"), Join(kCtlAfter));
    EXPECT_EQ(Read(Batch()), "<missing>") << TraceText();
    for (const auto& e : fs::directory_iterator(day))
      EXPECT_FALSE(platform::IsTemporaryName(e.path().filename().string())) << e.path();
  }
}

// ---- -UpdHist

TEST_F(OperationsTest, HistoryDropsVanishedDaysWithTheirVersionsAndRecomputesVolumes) {
  std::ofstream(part_, std::ios::binary) << Join(DbPart(
      {"0a.txt||1,5|*081110:0900>081110|*081112:1000>081112|E081110:0930>081110Z2?081101-081112"}));
  dir_.WriteFile("dest/2008-11-12/x.txt", std::string(3000, 'x'));
  dir_.WriteFile("dest/2008-11-12/ArchivedFiles.txt", "");
  WriteBatch({"-UpdHist", " ChkPres", " UpdBVol 2008-11-12"});
  ASSERT_EQ(Run(), 0);
  Lines expected = DbPart({"0a.txt||1,5|*081112:1000>081112?081101-081112"});
  expected.erase(expected.begin() + 3);         // 2008-11-10 is gone
  expected[3] = "2008-11-12 I 3 0 A";           // 3000 bytes; " 0 A" stays

  EXPECT_EQ(Read(part_), Join(expected)) << TraceText();
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display\\Command", 0), 140);
  EXPECT_EQ(Read(Batch()), "<missing>");
}

// ---- -ReEmDir

TEST_F(OperationsTest, BookkeepingOnlyDateDirectoriesAndTheirHistoryLinesGo) {
  std::ofstream(part_, std::ios::binary) << Join(DbPart({"0a.txt||1,5|*081112:1000>081112"}));
  dir_.WriteFile("dest/2008-11-10/Chronoarchive.txt", "c");
  dir_.WriteFile("dest/2008-11-10/CX_Archived.txt", "m");
  dir_.WriteFile("dest/2008-11-10/" + dbName_, "d");
  fs::create_directories(dest_ + "/2008-11-10/emptysub");
  MakeZip(dest_ + "/2008-11-12/ChronoarchiveData_000.Zip", {{dbName_, "d"}, {"Chronoarchive.txt", "c"}});
  MakeZip(dest_ + "/2008-11-13/ChronoarchiveData_000.Zip", {{dbName_, "d"}, {"a.txt", "data"}});
  dir_.WriteFile("dest/2008-11-14/sub/Chronoarchive.txt", "a backed-up file of that name");
  const std::string d = DriveForm(dest_).str();
  WriteBatch({"-ReEmDir", " DirToCh " + d + "\\2008-11-10", " DirToCh " + d + "\\2008-11-12",
              " DirToCh " + d + "\\2008-11-13", " DirToCh " + d + "\\2008-11-14"});
  ASSERT_EQ(Run(), 0);
  EXPECT_FALSE(fs::exists(dest_ + "/2008-11-10"));
  EXPECT_FALSE(fs::exists(dest_ + "/2008-11-12"));
  EXPECT_TRUE(fs::exists(dest_ + "/2008-11-13/ChronoarchiveData_000.Zip"));
  EXPECT_TRUE(fs::exists(dest_ + "/2008-11-14/sub/Chronoarchive.txt"));
  Lines expected = DbPart({"0a.txt||1,5|*081112:1000>081112"});
  expected.erase(expected.begin() + 3, expected.begin() + 5);  // both history lines
  EXPECT_EQ(Read(part_), Join(expected)) << TraceText();
  EXPECT_EQ(Read(Batch()), "<missing>");
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display\\Command", 0), 150);
}

TEST_F(OperationsTest, OnAnFtpDestinationADirectoryWithPartZeroStays) {
  FtpServer::Options options;
  options.root = dir_ / "ftproot";
  FtpServer server(options);
  fs::create_directories(options.root + "/dest");
  ASSERT_TRUE(server.Start()) << server.error();
  UseFtpDestination(server, dest_);
  const std::string ftpDest = options.root + "/dest";
  std::ofstream(ftpDest + "/" + dbName_, std::ios::binary) << Join(DbPart({}));
  MakeZip(ftpDest + "/2008-11-12/ChronoarchiveData_000.Zip", {{dbName_, "d"}, {"Chronoarchive.txt", "c"}});
  fs::create_directories(ftpDest + "/2008-11-10");
  std::ofstream(ftpDest + "/2008-11-10/Chronoarchive.txt") << "c";
  WriteBatch({"-ReEmDir", " DirToCh FTP00:\\dest\\2008-11-10", " DirToCh FTP00:\\dest\\2008-11-12"});
  ASSERT_EQ(Run(), 0);
  EXPECT_FALSE(fs::exists(ftpDest + "/2008-11-10")) << TraceText();
  EXPECT_TRUE(fs::exists(ftpDest + "/2008-11-12/ChronoarchiveData_000.Zip"));
  Lines expected = DbPart({});
  expected.erase(expected.begin() + 3);
  EXPECT_EQ(Read(ftpDest + "/" + dbName_), Join(expected));
}

// ---- What must never lose anything

// A destination on a full file system: the archive and the copies stay byte-identical, the
// blocks wait for a later run, and the run after room was made completes them.
TEST_F(OperationsTest, AFullDestinationKeepsEverythingAndTheNextRunCompletes) {
  const std::string small = dir_ / "small";
  SmallFileSystem disk(small, 256);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  const std::string data = dir_ / "data";
  fs::create_directories(data);
  const std::string dest = small + "/dest";
  WriteParSetRegistryString(0, "Path000", "DestPath", DriveForm(dest) + "\\", FALSE);
  WriteParSetRegistryString(0, "Path000", "LocalDBPath", DriveForm(data) + "\\", FALSE);
  const std::string zip = dest + "/2008-11-12/ChronoarchiveData_000.Zip";
  MakeZip(zip, Part000());
  const std::string plain = dest + "/2008-11-12";  // beside the ZIP part: its day is the entries' day
  fs::create_directories(plain);
  std::ofstream(plain + "/" + dbName_, std::ios::binary) << Join(kDbBefore);
  std::ofstream(plain + "/Chronoarchive.txt", std::ios::binary) << Join(kCtlBefore);
  {
    std::ofstream filler(small + "/filler", std::ios::binary);
    std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  const std::string zipBefore = Read(zip), dbBefore = Read(plain + "/" + dbName_),
                    ctlBefore = Read(plain + "/Chronoarchive.txt");
  const Lines zipBlock = {"-ZipFile " + DriveForm(zip).str(), " DelFile a.txt", " SrcPath C:\\Data", " RemInDB a.txt"};
  const Lines dstBlock = {"-DstPath " + DriveForm(plain).str(), " SrcPath C:\\Data", " RemInDB a.txt"};
  Lines batch = zipBlock;
  batch.insert(batch.end(), dstBlock.begin(), dstBlock.end());
  std::ofstream(BatchIn(data), std::ios::binary) << Join(batch);

  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Read(zip), zipBefore);
  EXPECT_EQ(Read(plain + "/" + dbName_), dbBefore);
  EXPECT_EQ(Read(plain + "/Chronoarchive.txt"), ctlBefore);
  EXPECT_EQ(Read(BatchIn(data)), Join({zipBlock[0], " Retries 1", zipBlock[1], zipBlock[2], zipBlock[3], dstBlock[0],
                                       " Retries 1", dstBlock[1], dstBlock[2]}))
      << TraceText();
  EXPECT_EQ(EventIds().back(), 519);
  EXPECT_EQ(Pending(), 1);

  fs::remove(small + "/filler");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Read(BatchIn(data)), "<missing>") << TraceText();
  EXPECT_EQ(ReadZip(zip), (Entries{{"sub\\b.txt", "version of b"}, {dbName_, Join(kDbAfter)},
                                   {"Chronoarchive.txt", Join(kCtlAfter)}}));
  EXPECT_EQ(Read(plain + "/" + dbName_), Join(kDbAfter));
  EXPECT_EQ(Read(plain + "/Chronoarchive.txt"), Join(kCtlAfter));
  EXPECT_EQ(Pending(), 0);
}

// A date directory this user cannot read, and a destination that holds nothing (a medium that
// is not mounted), never count as vanished or empty.
TEST_F(OperationsTest, UnreadableDirectoriesAndAnAbsentMediumNeverCountAsGone) {
  std::ofstream(part_, std::ios::binary) << Join(DbPart({"0a.txt||1,5|*081110:0900>081110|*081112:1000>081112"}));
  const std::string before = Read(part_);
  dir_.WriteFile("dest/2008-11-10/Chronoarchive.txt", "c");
  dir_.WriteFile("dest/2008-11-12/x.txt", "x");
  const std::string d = DriveForm(dest_).str();
  const Lines history = {"-UpdHist", " ChkPres"};
  const Lines empty = {"-ReEmDir", " DirToCh " + d + "\\2008-11-10"};

  // The job's database is kept apart; its destination is an empty mount point.
  const std::string data = dir_ / "data", mountPoint = dir_ / "medium";
  fs::create_directories(data);
  fs::create_directories(mountPoint);
  const std::string part = data + "/" + dbName_;
  fs::copy_file(part_, part);
  WriteParSetRegistryString(0, "Path000", "DestPath", DriveForm(mountPoint) + "\\", FALSE);
  WriteParSetRegistryString(0, "Path000", "LocalDBPath", DriveForm(data) + "\\", FALSE);
  std::ofstream(BatchIn(data), std::ios::binary) << Join(history);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Read(part), before) << TraceText();
  EXPECT_EQ(Read(BatchIn(data)), Join({history[0], " Retries 2", history[1]}));
  EXPECT_EQ(EventIds().back(), 519);
  WriteParSetRegistryString(0, "Path000", "DestPath", DriveForm(dest_) + "\\", FALSE);
  WriteParSetRegistryString(0, "Path000", "LocalDBPath", "", FALSE);

  if (::geteuid() == 0) {
    for (const auto& e : fs::recursive_directory_iterator(dir_.path())) ASSERT_TRUE(GiveToNormalUser(e.path().string()));
    ASSERT_TRUE(GiveToNormalUser(dir_.path()));
    ASSERT_EQ(::chown((dest_ + "/2008-11-10").c_str(), 0, 0), 0);
    fs::permissions(dest_ + "/2008-11-10", fs::perms::owner_all, fs::perm_options::replace);
    for (const Lines& block : {history, empty}) {
      WriteBatch(block);
      std::string reason;
      int code = RunAsNormalUser([this] { return WaitForChild(Start(), 60000); }, &reason);
      ASSERT_EQ(code, 0) << reason;
      EXPECT_EQ(Read(part_), before) << TraceText();
      EXPECT_TRUE(fs::exists(dest_ + "/2008-11-10/Chronoarchive.txt"));
      // -UpdHist is first given back by the first pass of the job loop.
      Lines kept = block;
      kept.insert(kept.begin() + 1, block[0] == "-UpdHist" ? " Retries 2" : " Retries 1");
      EXPECT_EQ(Read(Batch()), Join(kept)) << TraceText();
    }
    fs::permissions(dest_ + "/2008-11-10", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all,
                    fs::perm_options::replace);
  }

}

// The FTP server breaks off the connection while the archive is fetched, and while its new
// version is saved: the archive on the server ends whole and right, never half written.
TEST_F(OperationsTest, AnFtpServerBreakingOffLeavesTheArchiveIntact) {
  if (!HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  struct Case {
    const char* marker;
  };
  for (const Case& c : {Case{"ChronoarchiveData_000.Zip"}, Case{".cxtmp"}}) {
    FtpServer::Options options;
    options.root = dir_ / (std::string("ftp") + (c.marker[0] == '.' ? "save" : "fetch"));
    options.drop = c.marker;
    options.dropCount = 4;  // more than the FTP layer retries within one transfer
    fs::create_directories(options.root);
    FtpServer server(options);
    ASSERT_TRUE(server.Start()) << server.error();
    UseFtpDestination(server, dest_);
    const std::string zip = options.root + "/dest/2008-11-12/ChronoarchiveData_000.Zip";
    MakeZip(zip, Part000());
    WriteBatch({"-ZipFile FTP00:\\dest\\2008-11-12\\ChronoarchiveData_000.Zip", " DelFile a.txt"});
    ASSERT_EQ(Run(), 0);
    Entries expected = Part000();
    expected.erase("a.txt");
    EXPECT_EQ(ReadZip(zip), expected) << c.marker;
    EXPECT_TRUE(ZipTests(zip)) << c.marker;
    for (const auto& e : fs::directory_iterator(options.root + "/dest/2008-11-12"))
      EXPECT_FALSE(platform::IsTemporaryName(e.path().filename().string())) << e.path() << c.marker;
    EXPECT_EQ(Read(Batch()), "<missing>") << c.marker;
    fs::remove_all(dir_ / "logs");
    fs::create_directories(dir_ / "logs");
  }
}

}  // namespace
}  // namespace maintenance

namespace maintenance {
namespace {

// ---- What a killed rewrite leaves

class LeftWorkCopiesTest : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    zip_ = dest_ + "/" + kDay + "/ChronoarchiveData_000.Zip";
    // A large entry that does not shrink: writing the new archive beside the old one takes many
    // file operations, so kills spread over the run land inside it.
    std::string big(4 << 20, ' ');
    std::mt19937 random(7);
    for (char& c : big) c = static_cast<char>(random());
    entries_ = Part000();
    entries_["big.bin"] = big;
    expected_ = entries_;
    expected_.erase("a.txt");
  }
  void Reset() {
    for (const std::string& name : WorkCopies()) fs::remove(name);
    MakeZip(zip_, entries_);
    WriteBatch({"-ZipFile " + DriveForm(zip_).str(), " DelFile a.txt"});
    WriteParSetRegistryInt(0, "Path000", "AppBusy", 0, FALSE);
    WriteParSetRegistryInt(0, "Path000", "MaintenanceWorkLeft", 0, FALSE);
  }
  // The work copies in the destination and its date directories.
  std::vector<std::string> WorkCopies() const {
    std::vector<std::string> found;
    std::error_code error;  // a running child may remove what the walk is about to enter
    for (auto e = fs::recursive_directory_iterator(dest_, error); !error && e != fs::recursive_directory_iterator();
         e.increment(error))
      if (platform::IsTemporaryName(e->path().filename().string())) found.push_back(e->path().string());
    return found;
  }
  // After the run that follows a kill: no work copy anywhere, the archive as one whole run leaves it.
  void ExpectCleanEnd() {
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(WorkCopies().empty());
    EXPECT_EQ(ReadZip(zip_), expected_);
    EXPECT_EQ(Read(Batch()), "<missing>") << TraceText();
    EXPECT_EQ(GetParSetRegistryInt(0, "Path000", "MaintenanceWorkLeft", -1), 0);
    EXPECT_EQ(AppBusy(), 0);
  }

  std::string zip_;
  Entries entries_, expected_;
};

// Killed at file operations spread over a -ZipFile run, and once by the test the moment the new
// archive's work copy appears beside the old one: a kill leaves at most that hidden work copy
// in the older date directory, and the next run removes it and finishes the block.
TEST_F(LeftWorkCopiesTest, AKilledZipRewriteLeavesNoWorkCopyAfterTheNextRun) {
  Reset();
  ::setenv("TALVO_COUNT_FILE_OPERATIONS", (dir_ / "operations").c_str(), 1);
  ASSERT_EQ(Run(), 0);
  ::unsetenv("TALVO_COUNT_FILE_OPERATIONS");
  const long long operations = std::atoll(TempDir::ReadFile(dir_ / "operations").c_str());
  ASSERT_GT(operations, 20);
  ASSERT_EQ(ReadZip(zip_), expected_);

  int leftInDateDirectory = 0;
  constexpr int kPoints = 12;
  for (int point = 1; point <= kPoints + 1; ++point) {
    Reset();
    const long long at = std::max(1LL, operations * point / (kPoints + 1));
    SCOPED_TRACE(point <= kPoints ? "killed at file operation " + std::to_string(at) + " of " + std::to_string(operations)
                                  : std::string("killed when the work copy appeared"));
    pid_t child;
    if (point <= kPoints) {
      ::setenv("TALVO_KILL_AT_FILE_OPERATION", std::to_string(at).c_str(), 1);
      child = Start();
      ::unsetenv("TALVO_KILL_AT_FILE_OPERATION");
    } else {
      // The test's own kill, on the event: the work copy is there.
      child = Start();
      bool seen = false;
      for (;;) {
        seen = !WorkCopies().empty();
        siginfo_t info{};
        if (seen || ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
          break;
      }
      // A run quicker than the look ends on its own; the kill points above stand for it then.
      if (seen) ::kill(child, SIGKILL);
    }
    const int code = WaitForChild(child, 300000);
    EXPECT_TRUE(code == 128 + SIGKILL || (point > kPoints && code == 0)) << code;
    const std::vector<std::string> left = WorkCopies();
    EXPECT_LE(left.size(), 1u);
    for (const std::string& path : left) {
      // Beside the archive, or beside the batch file in the job's database folder.
      const fs::path folder = fs::path(path).parent_path();
      EXPECT_TRUE(folder == fs::path(dest_ + "/" + kDay) || folder == fs::path(dest_)) << path;
      leftInDateDirectory += folder == fs::path(dest_ + "/" + kDay);
    }
    ExpectCleanEnd();
    if (HasFailure()) break;
  }
  // The kills did find the rewrite half-way.
  EXPECT_GT(leftInDateDirectory, 1);
}

// The removal after a killed run takes only names of the work copies' own form, directly in the
// date directories; a date directory's place taken by a link is not entered, and a destination
// out of reach keeps the note for a later run.
TEST_F(LeftWorkCopiesTest, TheRemovalTakesOnlyOwnWorkCopiesAndNeverFollowsALink) {
  // The job's database and batch file stay in dest_; its date directories are in `backups`.
  const std::string backups = dir_ / "backups";
  WriteParSetRegistryString(0, "Path000", "DestPath", DriveForm(backups) + "\\", FALSE);
  WriteParSetRegistryString(0, "Path000", "LocalDBPath", DriveForm(dest_) + "\\", FALSE);
  WriteParSetRegistryInt(0, "Path000", "AppBusy", 0x4, FALSE);  // a run of ours was killed
  std::ofstream(part_, std::ios::binary) << Join(DbPart({"0a.txt||1,5|*081112:1000>081112|*081112:1200>081112"}));
  WriteBatch({"-DelMult 2008-11-12"});

  // The destination is out of reach: the note of the killed run stays for a later run.
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(GetParSetRegistryInt(0, "Path000", "MaintenanceWorkLeft", -1), 1);
  EXPECT_EQ(AppBusy(), 0);

  // Back in reach: only the work copy of ours goes.
  const std::string day = backups + "/" + kDay;
  const std::string ours = day + "/.ChronoarchiveData_000.Zip.Ab12Cd.cxtmp";
  const std::vector<std::string> kept = {day + "/notes.cxtmp", day + "/.x.Ab1.cxtmp", day + "/sub/.c.txt.Ab12Cd.cxtmp",
                                         backups + "/.a.txt.Ab12Cd.cxtmp", dir_ / "outside/.a.txt.Ab12Cd.cxtmp"};
  for (const std::string& path : kept) dir_.WriteFile(fs::relative(path, dir_.path()).string(), "keep");
  dir_.WriteFile(fs::relative(ours, dir_.path()).string(), "half");
  fs::create_directory_symlink(dir_ / "outside", backups + "/2008-11-13");
  ASSERT_EQ(Run(), 0);
  EXPECT_FALSE(fs::exists(ours));
  for (const std::string& path : kept) EXPECT_EQ(Read(path), "keep") << path;
  EXPECT_EQ(GetParSetRegistryInt(0, "Path000", "MaintenanceWorkLeft", -1), 0);
  EXPECT_EQ(Read(Batch()), "<missing>") << TraceText();
}

// A destination on a server: what a killed run left there goes the same way.
TEST_F(LeftWorkCopiesTest, WorkCopiesLeftOnAServerAreRemoved) {
  FtpServer::Options options;
  options.root = dir_ / "ftp";
  fs::create_directories(options.root + "/dest/" + kDay);
  FtpServer server(options);
  ASSERT_TRUE(server.Start()) << server.error();
  UseFtpDestination(server, dest_);
  const std::string left = options.root + "/dest/" + kDay + "/.ChronoarchiveData_000.Zip.q1W2e3.cxtmp";
  const std::string other = options.root + "/dest/" + kDay + "/ChronoarchiveData_000.Zip";
  std::ofstream(left) << "half";
  std::ofstream(other) << "whole";
  WriteParSetRegistryInt(0, "Path000", "AppBusy", 0x4, FALSE);
  WriteBatch({"-DelMult 2008-11-12"});
  std::ofstream(part_, std::ios::binary) << Join(DbPart({"0a.txt||1,5|*081112:1000>081112|*081112:1200>081112"}));
  ASSERT_EQ(Run(), 0);
  EXPECT_FALSE(fs::exists(left)) << TraceText();
  EXPECT_EQ(Read(other), "whole");
  EXPECT_EQ(GetParSetRegistryInt(0, "Path000", "MaintenanceWorkLeft", -1), 0);
}

}  // namespace
}  // namespace maintenance
