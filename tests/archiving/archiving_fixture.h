#pragma once
// Backup destinations for the archiving tests, written with the copy pipeline's writer: a job
// whose days each hold their copied files, the control file and a copy of the database, and the
// job's database part in the destination; a browser stand-in that holds the primary-backup
// lines of the database parts and records what the engine hands it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/copy_run_database.h"
#include "archiving/archiving_engine.h"
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "fileio/text_files.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"
#include "zipfile/zip_archive_interface.h"

namespace archtest {

namespace fs = std::filesystem;
inline TimeValue T(int y, int mo, int d, int h = 0) { return TimeValue(y, mo, d, h, 0, 0, -1); }
inline DateValue D(int y, int mo, int d) { return DateValue(y, mo, d); }
// The backup days most archiving tests start from.
inline const std::vector<DateValue> kThreeDays = {D(2008, 11, 10), D(2008, 11, 12), D(2008, 11, 14)};

// Records of the pipeline's writer, built by hand.
inline void AddBackupDate(CopyRunDatabase& db, const DateValue& date, DWORD volume) {
  auto* r = new BackupDateRecord();
  r->date = date;
  r->volume = volume;
  r->archivingPending = 1;
  db.Dates().Append(r);
}

// Gives the file one stored version per day, with the file time at 8:00 of that day. The record is
// returned so that the caller can still change the versions, as AddZipJob does for the part
// numbers.
inline FileRecord* AddStoredFile(CopyRunDatabase& db, const std::string& name, LONGLONG size,
                                 const std::vector<DateValue>& days) {
  FileRecord* r = db.Files().NewRecord(MyCString(name.c_str()), 0, size);
  r->flags |= FR_FOUND;
  r->SetPresenceHistory(MyCString(""));
  for (const DateValue& d : days) {
    VersionRecord* v = NewVersionRecord(r->GetPool());
    v->state = VS_STORED;
    v->fileTime = T(d.GetYear(), d.GetMonth(), d.GetDay(), 8);
    v->backupDate = d;
    r->AddVersion(v);
  }
  return r;
}

// The primary-backup lines of each destination's database part, kept like the browser keeps them.
class BrowserDouble : public archiving::ArchiveBrowser {
 public:
  // The key has no trailing backslash, so both spellings of a destination share one list. The list
  // stays owned by lines_, and whatever a caller changes in it is seen by later calls. A null
  // result is not remembered, so the next call looks on disk again.
  CStringList* PrimaryBackupLines(const MyCString& destPath) override {
    const std::string key = GetWithoutTrailingBackslash(destPath).str();
    auto it = lines_.find(key);
    if (it != lines_.end()) return it->second.get();
    auto list = std::make_unique<CStringList>();
    int part = -1;
    BOOL zip = FALSE;
    MyCString name = GetDataBaseFilePath(GetWithTrailingBackslash(destPath), part, zip);
    if (name.IsEmpty()) return nullptr;
    CInFile in;
    if (!in.Init(GetWithTrailingBackslash(destPath) + name)) return nullptr;
    MyCString line;
    bool inside = false;
    while (!in.m_bEOF) {
      in.ReadLine(line);
      // Any line starting with # opens a new section; only the lines between the primary-backup
      // heading and the next # line are kept.
      if (line.Left(1) == "#") {
        inside = line == "# Primary Backups:";
        continue;
      }
      if (inside) list->AddTail(line);
    }
    in.Close();
    return (lines_[key] = std::move(list)).get();
  }
  // The count serves as the index of the last medium: 0 before any is registered, 1 after the
  // first.
  int LastMediumIndex() override { return static_cast<int>(media.size()); }
  void RecordArchivedDay(SourcePathRecord&, const TimeValue& day, const CHashStringList* files,
                         const IntArray* zipParts) override {
    // Notes only which optional arguments were passed, for example "2008-11-10 files" or
    // "2008-11-10 zip"; the job is not part of the text.
    days.push_back(day.Format("%Y-%m-%d").str() + (files ? " files" : "") + (zipParts ? " zip" : ""));
  }
  void RegisterArchivedMedium(std::unique_ptr<ArchiveMediumRecord> medium,
                              const std::vector<archiving::ArchivedJob>&) override {
    media.push_back(std::move(medium));
  }
  bool Busy() override { return busy; }
  std::vector<std::string> Lines(const std::string& dest) {
    std::vector<std::string> out;
    CStringList* l = PrimaryBackupLines(MyCString(dest.c_str()));
    // A destination without a readable database part has no list, so the loop does not start and
    // the result is empty.
    for (POSITION p = l ? l->GetHeadPosition() : nullptr; p;) out.push_back(MyCString(l->GetNext(p)).str());
    return out;
  }

  // Clear this before reusing a destination path with new content, or the lines of the earlier job
  // are returned.
  std::map<std::string, std::unique_ptr<CStringList>> lines_;
  std::vector<std::string> days;
  std::vector<std::unique_ptr<ArchiveMediumRecord>> media;
  bool busy = false;
};

class ArchivingTest : public ::testing::Test {
 protected:
  // A derived fixture with its own SetUp must call this one first, because the log and temp paths
  // and the options are set here. The medium directory is only named, not created.
  void SetUp() override {
    IsolateEnvironment(dir_);
    App().parSet = 0;
    fs::create_directories(dir_ / "logs");
    fs::create_directories(dir_ / "tmp");
    WriteParSetRegistryString(0, "Settings", "GenLogPath", DriveForm(dir_ / "logs"), FALSE);
    WriteParSetRegistryString(0, "Settings", "TempDirPath", DriveForm(dir_ / "tmp") + "\\", FALSE);
    options_.destination = DriveForm(dir_ / "medium");
    options_.genFlags = 0;
  }

  // A plain job at dest/<name>: each day holds the files with `bytes` bytes each.
  SourcePathRecord* AddJob(const std::string& name, const std::vector<DateValue>& days,
                           const std::vector<std::string>& files, size_t bytes = 100,
                           const std::string& source = "C:\\Data") {
    const std::string dest = dir_ / ("dest/" + name);
    fs::create_directories(dest);
    auto job = std::make_unique<SourcePathRecord>();
    // Taken before the job is appended, so the number equals the job's index in jobs_, starting at
    // 0.
    job->JobNumber = static_cast<int>(jobs_.size());
    job->SourcePath = source.c_str();
    job->DestPath = DriveForm(dest) + "\\";
    CopyRunDatabase db;
    db.Job().sourcePath = source.c_str();
    db.Roots().Add(MyCString(source.c_str()));
    db.Run().runStart = T(2008, 11, 20, 12);
    for (const DateValue& d : days) AddBackupDate(db, d, 10);
    for (const std::string& f : files) AddStoredFile(db, source + "\\" + f, static_cast<LONGLONG>(bytes), days);
    // days must not be empty, since front() and back() are taken from it here and below.
    db.Run().backupDate = days.front();  // every file present from the first day to the last
    db.Run().copyDate = days.back();
    const MyCString partName = MakeDataBaseFileName(GetDataBasePartIndex(days.back()));
    // The database part has to be written before the loop below, which copies it into each day;
    // every copy therefore lists all the days.
    EXPECT_TRUE(db.WriteDataBase(DriveForm(dest) + "\\" + partName, GetDataBasePartIndex(days.back())));
    for (const DateValue& d : days) {
      const std::string dd = dest + "/" + d.Format(0).str();
      for (std::string f : files) {
        // The database keeps "sub\b.txt" while the file is written as "sub/b.txt"; f is a copy, so
        // the caller's list is untouched.
        for (char& c : f)
          if (c == '\\') c = '/';
        // Cuts the temporary directory and its slash off, leaving a path such as
        // "dest/Projects/2008-11-10/a.txt".
        dir_.WriteFile(dd.substr(dir_.path().size() + 1) + "/" + f, std::string(bytes, 'x'));
      }
      // The control file is written per day, so the date moves on with each pass; the database
      // part was already written with the first day.
      db.Run().backupDate = d;
      db.WriteControlFile(DriveForm(dd));
      db.Control().Close();
      // copy_file throws when the target exists, so a destination must be removed before the same
      // job is built again. With this copy and the control file, a day of two files holds four.
      fs::copy_file(dest + "/" + partName.str(), dd + "/" + partName.str());
    }
    // The record itself does not move when the vector grows, so pointers returned earlier stay
    // valid until jobs_ is cleared.
    jobs_.push_back(std::move(job));
    return jobs_.back().get();
  }

  // A ZIP job at dest/<name>: file i of each day is in ZIP part i + 1 of `bytes` bytes; part 0
  // holds the day's database copy and control file, as the ZIP writer leaves them.
  SourcePathRecord* AddZipJob(const std::string& name, const std::vector<DateValue>& days,
                              const std::vector<std::string>& files, size_t bytes) {
    const std::string dest = dir_ / ("dest/" + name);
    fs::create_directories(dest);
    auto job = std::make_unique<SourcePathRecord>();
    job->JobNumber = static_cast<int>(jobs_.size());
    job->SourcePath = "C:\\Data";
    job->DestPath = DriveForm(dest) + "\\";
    CopyRunDatabase db;
    db.Job().sourcePath = "C:\\Data";
    db.Roots().Add(MyCString("C:\\Data"));
    db.Run().runStart = T(2008, 11, 20, 12);
    for (const DateValue& d : days) AddBackupDate(db, d, 10);
    for (size_t i = 0; i < files.size(); ++i) {
      // Every version of a file gets the same part number: files[0] goes to part 1, which is
      // ChronoarchiveData_001.Zip below.
      FileRecord* f = AddStoredFile(db, "C:\\Data\\" + files[i], static_cast<LONGLONG>(bytes), days);
      for (int v = 0; v < f->GetVersionCount(); ++v)
        f->GetVersion(v)->zipPart = static_cast<short>(i + 1);
    }
    db.Run().backupDate = days.front();
    db.Run().copyDate = days.back();
    const MyCString partName = MakeDataBaseFileName(GetDataBasePartIndex(days.back()));
    EXPECT_TRUE(db.WriteDataBase(DriveForm(dest) + "\\" + partName, GetDataBasePartIndex(days.back())));
    for (const DateValue& d : days) {
      const std::string dd = dest + "/" + d.Format(0).str();
      const std::string work = dir_ / ("zipwork/" + name + "/" + d.Format(0).str());
      // The control file and database copy are first put here, outside dest, so that the day's
      // folder holds them only inside the ZIP. This folder remains afterwards and must also go
      // before the same job is built again.
      fs::create_directories(work);
      fs::create_directories(dd);
      db.Run().backupDate = d;
      db.WriteControlFile(DriveForm(work));
      db.Control().Close();
      fs::copy_file(dest + "/" + partName.str(), work + "/" + partName.str());
      CZipArchiveInterface z(DriveForm(work) + "\\");
      // Open reports success as 0, whereas AddFile and Close return TRUE.
      EXPECT_EQ(z.OpenForUpdate(DriveForm(dd + "/" + kZipDataBaseCopyName)), 0);
      EXPECT_TRUE(z.AddFile(DriveForm(work + "/" + partName.str()), partName));
      EXPECT_TRUE(z.AddFile(DriveForm(work + "/" + kControlFileName), kControlFileName));
      EXPECT_TRUE(z.Close());
      for (size_t i = 0; i < files.size(); ++i) {
        char part[40];
        snprintf(part, sizeof part, "/ChronoarchiveData_%03d.Zip", static_cast<int>(i + 1));
        // The data parts are filler of the wanted size, not real archives; they serve tests that
        // look at names and sizes, not at entries.
        dir_.WriteFile(dd.substr(dir_.path().size() + 1) + part, std::string(bytes, 'z'));
      }
    }
    jobs_.push_back(std::move(job));
    return jobs_.back().get();
  }

  // The list is a snapshot, so jobs added later are missing from it.
  std::vector<SourcePathRecord*> Jobs() const {
    std::vector<SourcePathRecord*> out;
    for (const auto& j : jobs_) out.push_back(j.get());
    return out;
  }
  std::unique_ptr<archiving::ArchivingEngine> Engine() {
    auto e = std::make_unique<archiving::ArchivingEngine>(options_, Jobs(), ui_, browser_);
    // Waits are recorded instead of slept. The time is stored before onWait_ runs, so the hook
    // already sees the current wait and can change what the engine finds next. The lambda holds
    // this fixture, which must outlive the engine.
    e->SetWaiter([this](DWORD ms) { waits_.push_back(ms); if (onWait_) onWait_(); });
    e->SetMediumComment("Box-01");
    return e;
  }
  std::string Read(const std::string& rel) const {
    // The marker text tells a missing file from an empty one.
    const std::string p = dir_ / rel;
    return fs::exists(p) ? TempDir::ReadFile(p) : std::string("<missing>");
  }
  bool Exists(const std::string& rel) const { return fs::exists(dir_ / rel); }
  // Every file below the folder, relative, sorted.
  std::vector<std::string> Tree(const std::string& rel) const {
    // Folders are not listed, so an empty folder and a missing one both give an empty result; use
    // Exists to tell them apart. Sorting is needed because the iterator's order is unspecified.
    std::vector<std::string> out;
    if (!fs::exists(dir_ / rel)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / rel))
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir_ / rel).string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Declared first and therefore destroyed last, after the members that may refer to files in it.
  TempDir dir_;
  archiving::ArchivingOptions options_;
  std::vector<std::unique_ptr<SourcePathRecord>> jobs_;
  archiving::HeadlessArchiveUi ui_;
  BrowserDouble browser_;
  std::vector<DWORD> waits_;
  std::function<void()> onWait_;
};

}  // namespace archtest
