// A restore onto a real ext4 file system that loses its power midway: the file system is shut
// down without writing its journal (what a power cut leaves on the disk) at shares of the run,
// checked with e2fsck and mounted again. A file under its real name may hold bytes of no version
// only while the restore's record is in the folder, and a second restore into the folder asks
// about no file the cut one wrote, brings back every file and removes the record; a file the
// user changed since is the only one it asks about. Needs root, loop devices, mkfs.ext4 and e2fsck; skipped without them.
// TALVO_POWER_CUT_FILES sets the number of files (default 3,000).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/types.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "platform/files/files.h"
#include "catalog/database_names.h"
#include "recovery/backup_fixture.h"
#include "recovery/restore_record.h"
#include "support/loop_disk.h"

using namespace rectest;

namespace {

// The file system's own request to stop as a power cut would (linux/ext4.h is not installed
// everywhere): nothing more reaches the disk, the journal's open transaction included.
constexpr unsigned long kExt4Shutdown = _IOR('X', 125, __u32);
constexpr __u32 kShutdownNoLogFlush = 2;

int FileCount() {
  const char* v = std::getenv("TALVO_POWER_CUT_FILES");
  return v && *v ? std::max(100, std::atoi(v)) : 3000;
}

std::string Name(int i) { return "f" + std::to_string(i / 500) + "/file-" + std::to_string(i) + ".dat"; }

// Contents of many sizes, up to a few blocks of the disk, each recognisable as its own.
std::string Content(int i) {
  std::string s(static_cast<size_t>(1 + (i * 7919) % 20000), 'x');
  for (size_t k = 0; k < s.size(); ++k) s[k] = static_cast<char>('a' + (k * 13 + static_cast<size_t>(i)) % 26);
  return s;
}

// The overwrite questions the user was asked, in their order (the messages left out).
std::vector<std::string> Questions(const HeadlessRecoveryUi& ui) {
  std::vector<std::string> asked;
  for (const std::string& line : ui.Log())
    if (line.rfind("exists ", 0) == 0 || line.rfind("protected ", 0) == 0) asked.push_back(line);
  return asked;
}

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

class PowerCutTest : public RecoveryFixture {
 protected:
  void SetUp() override {
    RecoveryFixture::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system image needs root";
    if (Shell("command -v mkfs.ext4 && command -v e2fsck && command -v losetup") != 0) GTEST_SKIP() << "no mkfs.ext4, e2fsck or losetup";
    std::map<std::string, PlainFile> files;
    for (int i = 0; i < FileCount(); ++i) {
      files[Name(i)] = {Content(i), 0644, TimeValue(2024, 5, 20, 8, 0, 0, -1).GetTime() + i};
      total_ += files[Name(i)].content.size();
    }
    WritePlainBackup(dir_ / "dest", files);
    files_ = files;
    Scan("dest");
  }

  void TearDown() override {
    if (mounted_) Unmount();
    // Each goes once nothing holds it any more.
    for (const std::string& device : devices_) Shell("losetup -d '" + device + "'");
  }

  // A new file system in an image of its own, mounted on the destination `to` (below the test's
  // folder; a new one for each, as the process keeps the folders it wrote into open) with a
  // journal commit every second, so that names reach the disk while the restore still writes.
  bool MakeAndMount(const std::string& to) {
    to_ = to;
    out_ = dir_ / to;
    image_ = dir_ / (to + ".img");
    fs::create_directories(out_);
    if (Shell("truncate -s 512M '" + image_ + "' && mkfs.ext4 -q -F '" + image_ + "'") != 0) return false;
    return Mount();
  }
  // A loop device of its own for each mount: the one of a file system shut down may still be
  // held by the process (a sync that failed keeps a descriptor for a later try), and a mount
  // through it would reach that dead file system again.
  bool Mount() {
    device_ = AttachLoopDevice(image_);
    mounted_ = !device_.empty() && Shell("mount -o commit=1 '" + device_ + "' '" + out_ + "'") == 0;
    if (!mounted_ && !device_.empty()) Shell("losetup -d '" + device_ + "'");
    return mounted_;
  }
  // Detaches the mount. Its loop device stays until the test ends, so that the next mount gets
  // another device number: the process keeps its syncs by file system device.
  void Unmount() {
    ASSERT_EQ(::umount2(out_.c_str(), MNT_DETACH), 0);
    mounted_ = false;
    devices_.push_back(device_);
  }
  // Unmounts and repairs the file system as the next start after a power cut does. The process
  // may still hold a descriptor of the dead file system (its sync failed and is kept for a later
  // try): the mount is detached, and the image, to which nothing more is written, checked.
  void UnmountAndCheck() {
    Unmount();
    // 0: clean, 1: errors corrected.
    EXPECT_LE(Shell("e2fsck -fy '" + image_ + "'") >> 8, 1) << "e2fsck could not repair the file system";
  }

  // The files under their real names: how many, and those whose bytes are no version's.
  std::pair<int, std::vector<std::string>> Inspect() {
    int whole = 0;
    std::vector<std::string> wrong;
    for (const auto& e : fs::recursive_directory_iterator(out_)) {
      const std::string relative = fs::relative(e.path(), out_).string();
      if (!e.is_regular_file() || relative.rfind("lost+found", 0) == 0 || relative == RestoreRecord::kName ||
          platform::IsTemporaryName(e.path().filename().string()))
        continue;
      auto it = files_.find(relative);
      if (it != files_.end() && TempDir::ReadFile(e.path().string()) == it->second.content)
        ++whole;
      else
        wrong.push_back(relative + " (" + std::to_string(fs::file_size(e.path())) + " bytes: " +
                        TempDir::ReadFile(e.path().string()).substr(0, 12) + ")");
    }
    return {whole, wrong};
  }

  bool RecordLeft() const { return fs::exists(fs::path(out_) / RestoreRecord::kName); }

  std::map<std::string, PlainFile> files_;
  uint64_t total_ = 0;
  std::string to_, image_, out_, device_;
  std::vector<std::string> devices_;
  bool mounted_ = false;
};

TEST_F(PowerCutTest, ABrokenCopyStandsOnlyBesideTheRecordAndTheNextRestoreReplacesIt) {
  for (const double share : {0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.95, 1.0}) {
    const int percent = static_cast<int>(share * 100);
    SCOPED_TRACE("cut after " + std::to_string(percent) + " % of the bytes");
    if (!MakeAndMount("out" + std::to_string(percent))) GTEST_SKIP() << "no loop mount here";
    // The cut comes from the run's own progress, at the moment its share of the bytes is
    // written; the copy workers go on meanwhile, and every call after it fails.
    const int root = ::open(out_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    uint64_t written = 0;
    bool cut = false;
    progress_ = [&](uint64_t bytes) {
      written += bytes;
      if (cut || share >= 1.0 || written < static_cast<uint64_t>(share * static_cast<double>(total_))) return;
      __u32 how = kShutdownNoLogFlush;
      ASSERT_EQ(::ioctl(root, kExt4Shutdown, &how), 0) << "the file system would not shut down";
      cut = true;
    };
    const RecoveryOutcome first = Recover(Request(2, to_));
    progress_ = nullptr;
    ::close(root);
    if (!cut) {
      // The last: the cut comes right after the run, as a power failure once its window closed.
      EXPECT_EQ(first.Copied, FileCount());
      const int again = ::open(out_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      __u32 how = kShutdownNoLogFlush;
      ASSERT_EQ(::ioctl(again, kExt4Shutdown, &how), 0);
      ::close(again);
    }
    UnmountAndCheck();
    ASSERT_TRUE(Mount());
    const auto [whole, wrong] = Inspect();
    if (!RecordLeft()) {
      EXPECT_TRUE(wrong.empty()) << wrong.size() << " files hold bytes of no version without a record, the first "
                                 << wrong.front();
    }
    if (share == 1.0) {
      EXPECT_EQ(whole, FileCount()) << "a finished restore lost files";
      EXPECT_FALSE(RecordLeft()) << "a finished restore left its record";
    }
    // The next restore after a cut asks nothing: every name that stands holds its version whole,
    // written by the cut one, or is that one's damaged copy. After a restore that finished, every
    // name that stands is asked about as usual (and answered No). Every file comes back whole.
    const bool cutLeftRecord = RecordLeft();
    const size_t askedBefore = Questions(ui_).size();
    const RecoveryOutcome second = Recover(Request(2, to_));
    std::vector<std::string> asked = Questions(ui_);
    asked.erase(asked.begin(), asked.begin() + static_cast<long>(askedBefore));
    EXPECT_FALSE(second.FatalError) << second.LastError;
    EXPECT_EQ(second.Failed, 0);
    if (cutLeftRecord) {
      EXPECT_TRUE(asked.empty()) << "asked about " << asked.size() << " files, the first " << asked.front();
      EXPECT_EQ(second.Copied, FileCount());
    } else {
      EXPECT_EQ(static_cast<int>(asked.size()), second.Skipped);
      EXPECT_EQ(second.Copied + second.Skipped, FileCount());
    }
    const auto [after, stillWrong] = Inspect();
    EXPECT_EQ(after, FileCount());
    EXPECT_TRUE(stillWrong.empty()) << stillWrong.size() << " files hold bytes of no version, the first "
                                    << (stillWrong.empty() ? "" : stillWrong.front());
    EXPECT_FALSE(RecordLeft()) << "the second restore left the record";
    Unmount();
  }
}

// The cut restore done again after the user changed one of the files it wrote whole: that file
// is the only one asked about. Answered No, the change stays; Yes to all brings the version back
// over it. Every other file comes back whole, those the cut restore wrote left as they stand.
TEST_F(PowerCutTest, AfterACutTheSameRestoreAsksOnlyAboutTheFileTheUserChanged) {
  for (const RecoveryUi::OverwriteAnswer answer : {RecoveryUi::kNo, RecoveryUi::kYesToAll}) {
    const bool no = answer == RecoveryUi::kNo;
    SCOPED_TRACE(no ? "answered No" : "answered Yes to all");
    if (!MakeAndMount(no ? "edited-no" : "edited-all")) GTEST_SKIP() << "no loop mount here";
    const int root = ::open(out_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    // A fifth of the bytes reach the disk (as the journal's commit would write them a moment
    // later), then the power goes at two fifths.
    uint64_t written = 0;
    bool synced = false, cut = false;
    progress_ = [&](uint64_t bytes) {
      written += bytes;
      if (!synced && written >= total_ / 5) {
        ASSERT_EQ(::syncfs(root), 0);
        synced = true;
      }
      if (cut || written < total_ * 2 / 5) return;
      __u32 how = kShutdownNoLogFlush;
      ASSERT_EQ(::ioctl(root, kExt4Shutdown, &how), 0) << "the file system would not shut down";
      cut = true;
    };
    Recover(Request(2, to_));
    progress_ = nullptr;
    ::close(root);
    ASSERT_TRUE(cut);
    UnmountAndCheck();
    ASSERT_TRUE(Mount());
    ASSERT_TRUE(RecordLeft()) << "the cut restore left no record";
    // The user edits one file the cut restore wrote whole.
    std::string edited;
    for (const auto& [name, file] : files_)
      if (fs::exists(fs::path(out_) / name) && TempDir::ReadFile(fs::path(out_) / name) == file.content) {
        edited = name;
        break;
      }
    ASSERT_FALSE(edited.empty()) << "the cut restore wrote no file whole";
    const std::string edit = "the user's own words";
    std::ofstream(fs::path(out_) / edited, std::ios::binary | std::ios::trunc) << edit;
    // A day later than anything stored.
    SetTimes(fs::path(out_) / edited, files_[edited].written + 86400);

    class Answering : public HeadlessRecoveryUi {
     public:
      explicit Answering(OverwriteAnswer a) : answer_(a) {}
      OverwriteAnswer AskOverwrite(const MyCString& target, bool writeProtected) override {
        HeadlessRecoveryUi::AskOverwrite(target, writeProtected);
        return answer_;
      }

     private:
      OverwriteAnswer answer_;
    } ui(answer);
    RecoveryEnvironment env(index_, ui, media_);
    env.ReportPath = DriveForm(dir_ / "Recovery.Log");
    const RecoveryOutcome again = RecoverFolder(env, Request(2, to_));
    const std::vector<std::string> asked = Questions(ui);
    ASSERT_EQ(asked.size(), 1u) << "asked about " << asked.size() << " files, the first "
                                << (asked.empty() ? "" : asked.front()) << ", the second "
                                << (asked.size() > 1 ? asked[1] : "");
    EXPECT_NE(asked.front().find(Backslashed(edited)), std::string::npos) << asked.front();
    EXPECT_EQ(again.Failed, 0);
    EXPECT_FALSE(again.FatalError);
    EXPECT_EQ(again.Skipped, no ? 1 : 0);
    EXPECT_EQ(again.Copied, FileCount() - again.Skipped);
    const std::string report = Report();
    EXPECT_NE(report.find("files it wrote whole were left as they were"), std::string::npos)
        << report.substr(report.size() > 2000 ? report.size() - 2000 : 0);
    EXPECT_EQ(TempDir::ReadFile(fs::path(out_) / edited), no ? edit : files_[edited].content);
    const auto [whole, wrong] = Inspect();
    EXPECT_EQ(whole, FileCount() - (no ? 1 : 0));
    EXPECT_EQ(wrong.size(), no ? 1u : 0u) << (wrong.empty() ? "" : wrong.front());
    EXPECT_FALSE(RecordLeft()) << "the restore done again left the record";
    Unmount();
  }
}

}  // namespace

namespace {

// Backups of two days: every file on the first, every third changed on the second.
class UnfinishedRestoreTest : public PowerCutTest {
 public:
  static constexpr size_t kFirst = 1, kSecond = 2;  // of Dates()

 protected:
  void SetUp() override {
    RecoveryFixture::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system image needs root";
    if (Shell("command -v mkfs.ext4 && command -v e2fsck && command -v losetup") != 0) GTEST_SKIP() << "no mkfs.ext4, e2fsck or losetup";
    const std::string dest = dir_ / "dest";
    CopyRunDatabase db;
    StartDatabase(db, {Dates()[kFirst], Dates()[kSecond]});
    const std::string presence = "?" + YyMmDd(Dates()[kFirst]) + "-" + YyMmDd(Dates()[kSecond]);
    for (int i = 0; i < FileCount(); ++i) {
      const std::string name = Name(i);
      FileRecord* r = db.Files().NewRecord(MyCString((std::string(kSource) + "\\" + Backslashed(name)).c_str()), 0, 0);
      r->flags |= FR_FOUND;
      r->SetPresenceHistory(MyCString(presence.c_str()));
      for (size_t day : {kFirst, kSecond}) {
        if (day == kSecond && i % 3 != 0) continue;
        const std::string content = day == kFirst ? Content(i) : "changed " + Content(i + 7);
        const DateValue& d = Dates()[day];
        const time_t written = TimeValue(d.GetYear(), d.GetMonth(), d.GetDay(), 7, 0, 0, -1).GetTime() + 60 * (i % 50);
        const std::string stored = dest + "/" + Iso(d) + "/" + name;
        fs::create_directories(fs::path(stored).parent_path());
        std::ofstream(stored, std::ios::binary) << content;
        SetTimes(stored, written);
        versions_[name].push_back(content);
        (day == kFirst ? first_ : second_)[name] = content;
        r->size = static_cast<LONGLONG>(content.size());
        VersionRecord* v = NewVersionRecord(r->GetPool());
        v->state = VS_STORED;
        v->fileTime = TimeValue(written);
        v->backupDate = d;
        v->zipPart = -1;
        r->AddVersion(v);
      }
      second_.emplace(name, first_[name]);
    }
    const int part = GetDataBasePartIndex(Dates()[kSecond]);
    ASSERT_TRUE(db.WriteDataBase(DriveForm(dest) + "\\" + MakeDataBaseFileName(part), part));
    Scan("dest");
  }

  // A restore as of `day` of `folder` below the source ("" for all of it) into `below` of the mount.
  RecoveryRequest Restore(size_t day, const std::string& folder, const std::string& below) {
    RecoveryRequest r = Request(day, below.empty() ? to_ : to_ + "/" + below);
    if (!folder.empty()) r.Folder = (std::string(kSource) + "\\" + folder).c_str();
    return r;
  }
  // The bytes a restore of `folder` as of `day` writes.
  uint64_t Bytes(size_t day, const std::string& folder) const {
    uint64_t n = 0;
    for (const auto& [name, content] : day == kFirst ? first_ : second_)
      if (folder.empty() || name.rfind(folder + "/", 0) == 0) n += content.size();
    return n;
  }

  // The files below `below` of the mount that hold no version's bytes, the files of `state` there
  // that are missing, and the records left anywhere.
  struct Found {
    std::vector<std::string> wrong, missing, records;
  };
  Found Look(const std::map<std::string, std::string>& state, const std::string& below) {
    Found found;
    for (const auto& e : fs::recursive_directory_iterator(out_)) {
      const std::string relative = fs::relative(e.path(), out_).string();
      const std::string name = e.path().filename().string();
      if (relative.rfind("lost+found", 0) == 0) continue;
      if (name.rfind(RestoreRecord::kName, 0) == 0) {
        found.records.push_back(relative);
        continue;
      }
      if (!e.is_regular_file() || platform::IsTemporaryName(name)) continue;
      if (!below.empty() && relative.rfind(below + "/", 0) != 0) continue;
      const auto versions = versions_.find(relative);
      const std::string bytes = TempDir::ReadFile(e.path().string());
      if (versions == versions_.end() ||
          std::find(versions->second.begin(), versions->second.end(), bytes) == versions->second.end())
        found.wrong.push_back(relative + " (" + std::to_string(bytes.size()) + " bytes)");
    }
    for (const auto& [name, content] : state)
      if ((below.empty() || name.rfind(below + "/", 0) == 0) && !fs::exists(fs::path(out_) / name))
        found.missing.push_back(name);
    return found;
  }

  // Cuts the power once `bytes` are written, through the file system of the mount.
  void CutAt(uint64_t bytes) {
    cutRoot_ = ::open(out_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(cutRoot_, 0);
    written_ = 0;
    cut_ = false;
    progress_ = [this, bytes](uint64_t n) {
      written_ += n;
      if (cut_ || written_ < bytes) return;
      __u32 how = kShutdownNoLogFlush;
      ASSERT_EQ(::ioctl(cutRoot_, kExt4Shutdown, &how), 0) << "the file system would not shut down";
      cut_ = true;
    };
  }
  void EndCut() {
    progress_ = nullptr;
    ::close(cutRoot_);
  }

  std::map<std::string, std::vector<std::string>> versions_;
  std::map<std::string, std::string> first_, second_;
  int cutRoot_ = -1;
  uint64_t written_ = 0;
  bool cut_ = false;
};

std::string Joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += n + "; ";
  return s;
}

}  // namespace

// A restore cut by a power failure, then another that answers No to every question: whatever
// the day of the cut one, and whether it went into the same folder, into a folder below the
// second's destination or above it, and into a new folder or over files of the first day, the
// second leaves no file of no version's bytes; every record goes once the restores that cover it
// ended whole, and the report says once that an unfinished restore was found.
struct UnfinishedRow {
  const char* name;
  size_t cutDay;
  const char* cutFolder;  // below the source and below the mount: "" all of it
  size_t day;
  const char* folder;
  bool thirdNeeded;       // the second restore covers only part of the cut one
};

class UnfinishedRestoreRows : public UnfinishedRestoreTest, public ::testing::WithParamInterface<UnfinishedRow> {};

TEST_P(UnfinishedRestoreRows, ARestoreFinishesWhatACutOneLeftWhereverItsRecordLies) {
  const UnfinishedRow& row = GetParam();
  int round = 0;
  {
    int replaced = 0;  // damaged copies the second restores replaced, over the row
    const auto cutAndRestore = [&](bool overExisting, double share) {
      SCOPED_TRACE(std::string(row.name) + (overExisting ? ", over existing files" : ", into a new folder") +
                   ", cut after " + std::to_string(static_cast<int>(share * 100)) + " %");
      if (!MakeAndMount("cut" + std::to_string(round++))) GTEST_SKIP() << "no loop mount here";
      if (overExisting) {
        // Every file of the first day but every second one, whole on the disk.
        ASSERT_TRUE(Recover(Restore(kFirst, "", "")).Success());
        for (int i = 0; i < FileCount(); i += 2) fs::remove(fs::path(out_) / Name(i));
        ::sync();
      }
      RecoveryRequest cutOne = Restore(row.cutDay, row.cutFolder, row.cutFolder);
      cutOne.OverwriteAll = true;
      CutAt(static_cast<uint64_t>(share * static_cast<double>(Bytes(row.cutDay, row.cutFolder))));
      Recover(cutOne);
      EndCut();
      ASSERT_TRUE(cut_);
      UnmountAndCheck();
      ASSERT_TRUE(Mount());

      fs::remove(dir_ / "Recovery.Log");  // the second restore's report alone
      const RecoveryOutcome second = Recover(Restore(row.day, row.folder, row.folder));
      EXPECT_FALSE(second.FatalError) << second.LastError;
      EXPECT_EQ(second.Failed, 0);
      const std::string report = Report();
      const std::string said = "An earlier restore here had not finished";
      EXPECT_NE(report.find(said), std::string::npos) << report.substr(report.size() > 2000 ? report.size() - 2000 : 0);
      EXPECT_EQ(report.find(said), report.rfind(said)) << "said more than once";
      if (report.find(said) != std::string::npos) replaced += std::atoi(report.c_str() + report.find(said) + said.size() + 2);
      Found found = Look(row.day == kFirst ? first_ : second_, row.folder);
      EXPECT_TRUE(found.wrong.empty()) << found.wrong.size() << " files of no version: " << found.wrong.front();
      EXPECT_TRUE(found.missing.empty()) << found.missing.size() << " missing: " << found.missing.front();
      if (row.thirdNeeded) {
        // The cut restore covered more than the second: its record stays until one covers it.
        EXPECT_FALSE(found.records.empty());
        EXPECT_NE(report.find("its record stays"), std::string::npos);
        const RecoveryOutcome third = Recover(Restore(row.cutDay, row.cutFolder, row.cutFolder));
        EXPECT_FALSE(third.FatalError) << third.LastError;
        EXPECT_EQ(third.Failed, 0);
        found = Look(row.cutDay == kFirst ? first_ : second_, row.cutFolder);
        EXPECT_TRUE(found.wrong.empty()) << found.wrong.size() << " files of no version: " << found.wrong.front();
        EXPECT_TRUE(found.missing.empty()) << found.missing.size() << " missing: " << found.missing.front();
      }
      EXPECT_TRUE(found.records.empty()) << "records left: " << Joined(found.records);
      Unmount();
    };
    const auto stopped = [] { return ::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure(); };
    for (const bool overExisting : {false, true})
      for (const double share : {0.3, 0.7})
        if (!stopped()) cutAndRestore(overExisting, share);
    if (stopped()) return;
    // The cuts left damage to mend: the table tests what it is meant to. Whether a cut finds a
    // copy half on the disk depends on when the file system last wrote its journal; a row whose
    // cuts all missed one is cut again at other points over the files it left.
    for (const double share : {0.5, 0.9, 0.4, 0.8})
      if (!row.thirdNeeded && replaced == 0 && !stopped()) cutAndRestore(true, share);
    if (!row.thirdNeeded) {
      EXPECT_GT(replaced, 0) << row.name;
    }
  }
}

// Each row a test of its own: four cuts on a disk image each, which a busy machine stretches.
const UnfinishedRow kUnfinishedRows[] = {
    {"SameDay", UnfinishedRestoreTest::kSecond, "", UnfinishedRestoreTest::kSecond, "", false},
    {"AnotherDay", UnfinishedRestoreTest::kFirst, "", UnfinishedRestoreTest::kSecond, "", false},
    {"BelowThenParent", UnfinishedRestoreTest::kSecond, "f1", UnfinishedRestoreTest::kSecond, "", false},
    {"BelowAsOfAnotherDayThenParent", UnfinishedRestoreTest::kFirst, "f1", UnfinishedRestoreTest::kSecond, "", false},
    {"ParentThenBelow", UnfinishedRestoreTest::kSecond, "", UnfinishedRestoreTest::kSecond, "f1", true},
};
std::string UnfinishedRowName(const ::testing::TestParamInfo<UnfinishedRow>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Cuts, UnfinishedRestoreRows, ::testing::ValuesIn(kUnfinishedRows), UnfinishedRowName);
