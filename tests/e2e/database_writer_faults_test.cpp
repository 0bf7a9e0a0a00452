// The database writer cut off: a full disk (a file-size limit), a folder it may not write, a
// kill -9 at any file operation. Every part is the old text or the wholly new one, never a mix.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "browser/database_reader.h"
#include "browser/database_writer.h"
#include "browser/index_test_support.h"
#include "browser/presence_passes.h"
#include "catalog/database_names.h"
#include "e2e/scan_fixture.h"
#include "platform/files/files.h"
#include "settings/source_path_record.h"
#include "support/normal_user.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

using namespace scanfix;
namespace fs = std::filesystem;

namespace {

constexpr int kPartFiles = 1500;

// Two parts: kPartFiles files with a version in each part, and twice as many in the older part only.
void WriteLargeParts(const MyCString& folder) {
  auto db = MakeRun();
  db->Files().Forget();
  char name[64];
  for (int i = 0; i < kPartFiles; ++i) {
    std::snprintf(name, sizeof name, "C:\\Data\\file%05d.txt", i);
    FileRecord* r = dbtest::AddFile(*db, name, 0, 100 + i, 0x1000 + i, FR_FOUND, "?030710-040315");
    dbtest::AddVersion(r, VS_STORED, T(2003, 7, 9, 10, 0), D(2003, 7, 10));
    dbtest::AddVersion(r, VS_STORED, T(2004, 3, 15, 20, 0), D(2004, 3, 15));
  }
  // Files of the older quarter only make its part the largest.
  for (int i = 0; i < 2 * kPartFiles; ++i) {
    std::snprintf(name, sizeof name, "C:\\Data\\old%05d.txt", i);
    FileRecord* r = dbtest::AddFile(*db, name, 0, 100 + i, 0x1000 + i, FR_FOUND, "?030710-030801");
    dbtest::AddVersion(r, VS_STORED, T(2003, 7, 9, 10, 0), D(2003, 7, 10));
  }
  WriteParts(*db, folder);
}

// Reads the parts of `folder`, drops the oldest version of every file of two and writes the parts
// back. TRUE when the writer reported no failure.
BOOL RewriteThinned(const std::string& folder) {
  SourcePathRecord job;
  job.SourcePath = "C:\\Data";
  job.DestPath = DriveForm(folder);
  BrowserHost host;
  BrowserState state{host};
  // Today lies after the parts, so no part gets the reference lines of today's part.
  state.FixedToday = idxtest::Day(2004, 9, 20);
  HeadlessBrowserUi ui;
  VersionIndex index;
  DatabaseWriter writer{index, state, ui};
  auto made = std::make_unique<SourcePathIndexRecord>();
  made->DataBaseDir = job.DestPath;
  made->Job = &job;
  SourcePathIndexRecord* node = made.get();
  const uint16_t ref = index.Edit().AddDataBaseNode(std::move(made));
  ReadPartsInto(index, state, ref, folder, kOldPart, kCurrentPart);
  {
    IndexEditor ed = index.Edit();
    std::vector<DirId> dirs(ed.Roots());
    while (!dirs.empty()) {
      const DirId d = dirs.back();
      dirs.pop_back();
      for (DirId sub : ed.Dir(d).SubDirs) dirs.push_back(sub);
      for (FileId f : ed.Dir(d).Files) {
        const auto& versions = ed.File(f).Versions;
        if (versions.size() < 2) continue;
        VersionSlot oldest = versions.front();
        for (VersionSlot v : versions)
          if (ed.Version(v).BackupDate < ed.Version(oldest).BackupDate) oldest = v;
        ed.DeleteVersion(oldest);
      }
    }
    ed.Presence().RecomputeAllPresenceRanges();
  }
  return writer.WriteDatabaseFile(node, kOldPart, kCurrentPart, 0);
}

// args: folder, file-size limit in bytes (0: none).
TALVO_CHILD_MAIN(RewriteDatabaseParts) {
  const long long limit = std::atoll(args.at(1).c_str());
  if (limit > 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG, like a full disk
    rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (::setrlimit(RLIMIT_FSIZE, &r) != 0) return 3;
  }
  return RewriteThinned(args.at(0)) ? 0 : 1;
}

using Texts = std::map<std::string, std::string>;

class DatabaseWriterFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    folder_ = dir_ / "db";
    WriteLargeParts(DriveForm(folder_));
    old_ = Parts();
    fs::copy(folder_, dir_ / "db.old");
    ASSERT_EQ(Rewrite(), 0);
    new_ = Parts();
    ASSERT_NE(old_.at(MakeDataBaseFileName(kCurrentPart).str()), new_.at(MakeDataBaseFileName(kCurrentPart).str()));
    Restore();
  }
  // The files of the folder by name.
  Texts Parts() const {
    Texts texts;
    for (const auto& e : fs::directory_iterator(folder_)) texts[e.path().filename()] = TempDir::ReadFile(e.path());
    return texts;
  }
  void Restore() {
    fs::remove_all(folder_);
    fs::copy(dir_ / "db.old", folder_);
  }
  int Rewrite(long long limit = 0) {
    return WaitForChild(StartChild("RewriteDatabaseParts", {folder_, std::to_string(limit)}));
  }
  // Every part is old or new (or missing in both); with `clean` no other file is there.
  void ExpectOldOrNew(bool clean) {
    const Texts now = Parts();
    std::set<std::string> names;
    for (const Texts* texts : {&old_, &new_})
      for (const auto& [name, text] : *texts) names.insert(name);
    for (const std::string& name : names) {
      const auto it = now.find(name);
      const auto was = old_.find(name), will = new_.find(name);
      const bool isOld = was == old_.end() ? it == now.end() : it != now.end() && it->second == was->second;
      const bool isNew = will == new_.end() ? it == now.end() : it != now.end() && it->second == will->second;
      EXPECT_TRUE(isOld || isNew) << name << (it == now.end() ? " missing" : " holds " + std::to_string(it->second.size()) + " bytes");
    }
    if (!clean) return;
    for (const auto& [name, text] : now) EXPECT_TRUE(names.count(name)) << name << " left behind";
  }

  TempDir dir_;
  std::string folder_;
  Texts old_, new_;
};

TEST_F(DatabaseWriterFaultTest, AFullDiskLeavesEachPartOldOrNew) {
  const long long newest = static_cast<long long>(new_.at(MakeDataBaseFileName(kCurrentPart).str()).size());
  const long long oldest = static_cast<long long>(new_.at(MakeDataBaseFileName(kOldPart).str()).size());
  ASSERT_LT(newest, oldest);
  // The newest part fails; the newest part is written and the oldest fails.
  for (long long limit : {newest / 3, (newest + oldest) / 2}) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    Restore();
    EXPECT_EQ(Rewrite(limit), 1);
    ExpectOldOrNew(true);
  }
}

TEST_F(DatabaseWriterFaultTest, AnUnwritableFolderChangesNothing) {
  std::string reason;
  // The parts stay readable to the normal user; only the folder refuses new files.
  bool given = GiveToNormalUser(dir_.path());
  for (const auto& e : fs::recursive_directory_iterator(dir_.path())) given = given && GiveToNormalUser(e.path());
  ASSERT_TRUE(given) << "could not give the folder to a normal user";
  ::chmod(folder_.c_str(), 0555);
  const int code = RunAsNormalUser([this] { return RewriteThinned(folder_) ? 0 : 1; }, &reason);
  ::chmod(folder_.c_str(), 0755);
  if (code < 0) GTEST_SKIP() << reason;
  EXPECT_EQ(code, 1);
  const Texts now = Parts();
  for (const auto& [name, text] : now)
    EXPECT_TRUE(old_.count(name) && old_.at(name) == text) << name << " changed (" << text.size() << " bytes)";
  EXPECT_EQ(now.size(), old_.size());
}

TEST_F(DatabaseWriterFaultTest, KilledAtAnyFileOperationEachPartIsOldOrNew) {
  ::setenv("TALVO_COUNT_FILE_OPERATIONS", (dir_ / "operations").c_str(), 1);
  const int counted = Rewrite();
  ::unsetenv("TALVO_COUNT_FILE_OPERATIONS");
  ASSERT_EQ(counted, 0);
  const long long operations = std::atoll(TempDir::ReadFile(dir_ / "operations").c_str());
  ASSERT_GT(operations, 3);
  constexpr int kPoints = 12;
  for (int point = 1; point <= kPoints; ++point) {
    const long long at = std::max(1LL, operations * point / (kPoints + 1));
    SCOPED_TRACE("killed at file operation " + std::to_string(at) + " of " + std::to_string(operations));
    Restore();
    ::setenv("TALVO_KILL_AT_FILE_OPERATION", std::to_string(at).c_str(), 1);
    const int code = Rewrite();
    ::unsetenv("TALVO_KILL_AT_FILE_OPERATION");
    EXPECT_EQ(code, 128 + SIGKILL);
    ExpectOldOrNew(false);
    // The next write finishes the work. (The killed write's hidden sibling stays behind: its
    // name is its own, and nothing reads it.)
    EXPECT_EQ(Rewrite(), 0);
    const Texts now = Parts();
    for (const auto& [name, text] : new_) EXPECT_TRUE(now.count(name) && now.at(name) == text) << name;
    for (const auto& [name, text] : now) EXPECT_TRUE(new_.count(name) || platform::IsTemporaryName(name)) << name;
    if (HasFailure()) break;
  }
}

}  // namespace
