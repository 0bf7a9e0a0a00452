#pragma once
// Backups of three dates written with the copy pipeline's database writer: a source whose files
// change, appear and disappear between 10, 17 and 24 May 2024; each date directory holds the
// files changed since the run before (the first one all), unpacked or in a password-protected
// ZIP part; the job's database part lies in the destination. The internal scan reads it into a
// version index, and the recovery engine restores from there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/string_item.h"
#include "browser/index_scanner.h"
#include "catalog/database_names.h"
#include "pipeline/copy_run_database.h"
#include "recovery/recovery_run.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"
#include "zipfile/zip_archive_interface.h"

namespace rectest {

namespace fs = std::filesystem;

inline DateValue D(int y, int mo, int d) { return DateValue(y, mo, d); }

constexpr const char* kSource = "C:\\Data";
constexpr const char* kPassword = "Gr33n-tea";

// The source on each date: path below the source ('/' separated) -> content.
using SourceState = std::map<std::string, std::string>;

inline const std::vector<DateValue>& Dates() {
  static const std::vector<DateValue> dates{D(2024, 5, 10), D(2024, 5, 17), D(2024, 5, 24)};
  return dates;
}

// Several blocks of data that do not shrink much.
inline std::string BigContent() {
  std::string s(1500000, ' ');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

inline const std::vector<SourceState>& States() {
  static const std::vector<SourceState> states = [] {
    std::vector<SourceState> s{
      {{"a.txt", "alpha one"}, {"docs/b.txt", "beta one"}, {"docs/sub/c.txt", "gamma one"}, {"old.txt", "old"}},
      {{"a.txt", "alpha two, longer"}, {"docs/b.txt", "beta one"}, {"docs/sub/c.txt", "gamma one"},
       {"new.txt", "new on the second date"}},
      {{"a.txt", "alpha two, longer"}, {"docs/b.txt", "beta three"}, {"docs/sub/c.txt", "gamma three"},
       {"new.txt", "new on the second date"}, {"docs/d.txt", "delta"}},
    };
    for (SourceState& state : s) state["big.bin"] = BigContent();
    return s;
  }();
  return states;
}

// The write time of a content on a date: 08:00:00 plus a few minutes per file (even seconds,
// so that ZIP's two-second times keep them).
inline time_t WriteTime(size_t date, const std::string& name) {
  const DateValue& d = Dates()[date];
  return TimeValue(d.GetYear(), d.GetMonth(), d.GetDay(), 8, static_cast<int>(name.size() % 50), 0, -1).GetTime();
}

// When the content of `name` on `date` was written: the first date of the run of equal contents.
inline size_t ContentDate(size_t date, const std::string& name) {
  while (date > 0) {
    auto before = States()[date - 1].find(name);
    if (before == States()[date - 1].end() || before->second != States()[date].at(name)) break;
    --date;
  }
  return date;
}

inline void SetTimes(const std::string& path, time_t t) {
  struct timeval times[2] = {{t, 0}, {t, 0}};
  ::utimes(path.c_str(), times);
}

inline std::string Backslashed(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

inline std::string Iso(const DateValue& d) { return FormatIsoDay(DayFromTime(d)).str(); }
inline std::string YyMmDd(const DateValue& d) { return Iso(d).substr(2, 2) + Iso(d).substr(5, 2) + Iso(d).substr(8, 2); }

// Presence of a file as the database keeps it: "?yymmdd-yymmdd" per run of dates.
inline std::string History(const std::string& name) {
  std::string h;
  for (size_t i = 0; i < Dates().size(); ++i) {
    if (!States()[i].count(name)) continue;
    size_t j = i;
    while (j + 1 < Dates().size() && States()[j + 1].count(name)) ++j;
    h += "?" + YyMmDd(Dates()[i]) + "-" + YyMmDd(Dates()[j]);
    i = j;
  }
  return h;
}

// Called for every stored file (name below the source, its path) before it is packed.
using StoredHook = std::function<void(const std::string& name, const std::string& stored)>;

// The database of the source's backups on `dates`, the first a full one, as the run on the last
// date leaves it; its files are added by the caller.
inline void StartDatabase(CopyRunDatabase& db, const std::vector<DateValue>& dates) {
  db.Job().sourcePath = kSource;
  db.Roots().Add(MyCString(kSource));
  db.Run().runStart = TimeValue(dates.back().GetYear(), dates.back().GetMonth(), dates.back().GetDay(), 21, 0, 0, -1);
  db.Run().backupDate = dates.back();
  db.Run().copyDate = dates.back();
  db.Job().lastCopyDoneDate = dates.back();
  for (size_t i = 0; i < dates.size(); ++i) {
    auto* r = new BackupDateRecord();
    r->date = dates[i];
    r->flags = i == 0 ? BD_FULL_BACKUP : 0;
    r->volume = 1;
    db.Dates().Append(r);
  }
}

// Writes the three backups of the source into `dest` (a Linux folder).
inline void WriteBackups(const std::string& dest, bool zip, const StoredHook& hook = {}) {
  fs::create_directories(dest);
  CopyRunDatabase db;
  StartDatabase(db, Dates());
  std::map<std::string, FileRecord*> records;
  for (size_t i = 0; i < Dates().size(); ++i) {
    const std::string dateDir = dest + "/" + Iso(Dates()[i]);
    fs::create_directories(dateDir);
    std::unique_ptr<CZipArchiveInterface> archive;
    std::vector<std::string> packed;
    for (const auto& [name, content] : States()[i]) {
      if (ContentDate(i, name) != i) continue;  // unchanged since the run before
      const time_t t = WriteTime(i, name);
      std::string stored = dateDir + "/" + name;
      if (zip) stored = dest + "/staging/" + std::to_string(i) + "/" + name;
      fs::create_directories(fs::path(stored).parent_path());
      FILE* f = fopen(stored.c_str(), "wb");
      fwrite(content.data(), 1, content.size(), f);
      fclose(f);
      SetTimes(stored, t);
      if (hook) hook(name, stored);
      if (zip) {
        if (!archive) {
          archive = std::make_unique<CZipArchiveInterface>();
          archive->SetPassword(kPassword);
          ASSERT_EQ(archive->OpenForUpdate(DriveForm(dateDir + "/ChronoarchiveData_000.Zip")), 0);
        }
        ASSERT_TRUE(archive->AddFile(DriveForm(stored), MyCString(Backslashed(name).c_str())));
      }
      FileRecord*& r = records[name];
      if (!r) {
        r = db.Files().NewRecord(MyCString((std::string(kSource) + "\\" + Backslashed(name)).c_str()), 0,
                         static_cast<LONGLONG>(content.size()));
        if (States().back().count(name)) r->flags |= FR_FOUND;
        r->SetPresenceHistory(MyCString(History(name).c_str()));
      }
      r->size = static_cast<LONGLONG>(content.size());
      VersionRecord* v = NewVersionRecord(r->GetPool());
      v->state = VS_STORED;
      v->fileTime = TimeValue(t);
      v->backupDate = Dates()[i];
      v->zipPart = zip ? 0 : -1;
      r->AddVersion(v);
    }
    if (archive) {
      ASSERT_TRUE(archive->Close());
    }
  }
  fs::remove_all(dest + "/staging");
  const int part = GetDataBasePartIndex(Dates().back());
  ASSERT_TRUE(db.WriteDataBase(DriveForm(dest) + "\\" + MakeDataBaseFileName(part), part));
}

// A file of a plain backup: its content, permission bits and write time.
struct PlainFile {
  std::string content;
  mode_t mode = 0644;
  time_t written = 0;
};

// One full backup of `files` (path below the source, '/' separated) on the last date, unpacked,
// with the job's database part in `dest`.
inline void WritePlainBackup(const std::string& dest, const std::map<std::string, PlainFile>& files) {
  const DateValue date = Dates().back();
  CopyRunDatabase db;
  StartDatabase(db, {date});
  const std::string presence = "?" + YyMmDd(date) + "-" + YyMmDd(date);
  for (const auto& [name, file] : files) {
    const std::string stored = dest + "/" + Iso(date) + "/" + name;
    fs::create_directories(fs::path(stored).parent_path());
    std::ofstream(stored, std::ios::binary) << file.content;
    ::chmod(stored.c_str(), file.mode);
    SetTimes(stored, file.written);
    FileRecord* r = db.Files().NewRecord(MyCString((std::string(kSource) + "\\" + Backslashed(name)).c_str()), 0,
                                         static_cast<LONGLONG>(file.content.size()));
    r->flags |= FR_FOUND;
    r->SetPresenceHistory(MyCString(presence.c_str()));
    VersionRecord* v = NewVersionRecord(r->GetPool());
    v->state = VS_STORED;
    v->fileTime = TimeValue(file.written);
    v->backupDate = date;
    v->zipPart = -1;
    r->AddVersion(v);
  }
  const int part = GetDataBasePartIndex(date);
  ASSERT_TRUE(db.WriteDataBase(DriveForm(dest) + "\\" + MakeDataBaseFileName(part), part));
}

// Answers the overwrite questions from a list (then no), and keeps what was asked.
class ScriptedUi : public HeadlessRecoveryUi {
 public:
  OverwriteAnswer AskOverwrite(const MyCString& target, bool writeProtected) override {
    HeadlessRecoveryUi::AskOverwrite(target, writeProtected);
    if (answers.empty()) return kNo;
    const OverwriteAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::deque<OverwriteAnswer> answers;
};

// The jobs of the test, in place of the configuration's list.
class JobsHost : public BrowserHost {
 public:
  std::vector<SourcePathRecord*> Jobs() override { return jobs; }
  bool IsCopyRunning() override { return false; }
  std::vector<SourcePathRecord*> jobs;
};

// What a Linux folder holds: path below it -> content; mtimes checked alongside.
inline SourceState ReadTree(const std::string& root) {
  SourceState tree;
  if (!fs::exists(root)) return tree;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) tree[fs::relative(e.path(), root).string()] = TempDir::ReadFile(e.path().string());
  return tree;
}

class RecoveryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    App().parSet = 0;
    fs::create_directories(dir_ / "tmp");
    WriteParSetRegistryString(0, "Settings", "TempDirPath", DriveForm(dir_ / "tmp") + "\\", FALSE);
    state_.FixedToday = DaysFromCivil(2024, 5, 30);
    job_.SourcePath = kSource;
    job_.JobNumber = 0;
    host_.jobs = {&job_};
  }

  // Writes the backups into dest and scans them.
  void Backup(bool zip, const std::string& dest = "dest", const StoredHook& hook = {}) {
    WriteBackups(dir_ / dest, zip, hook);
    Scan(dest);
  }

  // Scans the job's database in `dest` into the index.
  void Scan(const std::string& dest) {
    job_.DestPath = DriveForm(dir_ / dest) + "\\";
    state_.RequestedFirstPart = 0;
    state_.RequestedLastPart = 9999;
    scanner_.FirstScan = false;
    scanner_.ScanIntern();
  }

 public:
  // For helpers outside the fixture.
  void BackupWith(bool zip, const StoredHook& hook) { Backup(zip, "dest", hook); }
  RecoveryOutcome RecoverDate(size_t date) {
    RecoveryRequest r = Request(date);
    r.ZipPasswords = {kPassword};
    return Recover(r);
  }

 protected:

  RecoveryRequest Request(size_t date, const std::string& to = "out") {
    RecoveryRequest r;
    r.Folder = kSource;
    r.Date = DayFromTime(Dates()[date]);
    r.Destination = DriveForm(dir_ / to);
    r.ReportTime = TimeValue(2024, 6, 1, 9, 30, 0, -1);
    return r;
  }

  // `threads`: the copy workers beside the run (-1: as the program has them).
  RecoveryOutcome Recover(const RecoveryRequest& r, int threads = -1) {
    RecoveryEnvironment env(index_, ui_, media_);
    if (threads >= 0) env.CopyThreads = threads;
    env.UserStop = &state_.UserStop;
    env.ReportPath = DriveForm(dir_ / "Recovery.Log");
    env.Progress = progress_;
    return RecoverFolder(env, r);
  }

  // The source as of `date`, as it must come back, its write times checked too.
  void ExpectSourceOf(size_t date, const std::string& to = "out", const std::string& below = "") {
    SourceState expected;
    for (const auto& [name, content] : States()[date])
      if (below.empty() || name.rfind(below, 0) == 0) expected[name.substr(below.size())] = content;
    EXPECT_EQ(ReadTree(dir_ / to), expected) << "date " << date;
    for (const auto& [name, content] : expected) {
      struct stat st {};
      ASSERT_EQ(::stat((dir_ / to + "/" + name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mtime, WriteTime(ContentDate(date, below + name), below + name)) << name;
    }
  }

  std::string Report() { return TempDir::ReadFile(dir_ / "Recovery.Log"); }

  // Copies the date directories to <folder>/job0 and puts a copy of every primary version on
  // medium 1 there.
  void ArchiveToMedium(const std::string& folder) {
    fs::create_directories(dir_ / (folder + "/job0"));
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "dest")) {
      const fs::path to = fs::path(dir_ / (folder + "/job0")) / fs::relative(e.path(), dir_ / "dest");
      if (e.is_directory()) fs::create_directories(to);
      if (!e.is_regular_file()) continue;
      fs::copy_file(e.path(), to);
      struct stat st {};
      ::stat(e.path().c_str(), &st);
      SetTimes(to.string(), st.st_mtime);
    }
    IndexEditor ed = index_.Edit();
    for (size_t n = 0; n < ed.DataBaseNodeCount(); ++n)
      ed.DataBaseNode(static_cast<uint16_t>(n + 1))->MediaPaths.SetAt(1, new CStringItem(CString("job0")));
    std::vector<VersionSlot> primary;
    for (DirId root : ed.Roots()) Collect(ed, root, primary);
    for (VersionSlot s : primary) {
      CIndexVersion copy = ed.Version(s);
      copy.Medium = 1;
      ed.InsertVersion(copy.File, ed.NewVersion(copy));
    }
  }
  static void Collect(const IndexView& view, DirId dir, std::vector<VersionSlot>& out) {
    for (FileId f : view.Dir(dir).Files)
      for (VersionSlot s : view.File(f).Versions) out.push_back(s);
    for (DirId d : view.Dir(dir).SubDirs) Collect(view, d, out);
  }

  TempDir dir_;
  SourcePathRecord job_;
  JobsHost host_;
  BrowserState state_{host_};
  HeadlessBrowserUi browserUi_;
  VersionIndex index_;
  DatabaseWriter writer_{index_, state_, browserUi_};
  IndexScanner scanner_{index_, state_, browserUi_, writer_};
  MediaMap media_;
  HeadlessRecoveryUi ui_;
  std::function<void(uint64_t)> progress_;
};

}  // namespace rectest
