#pragma once
// A job run's deletion of old backups on a destination made by the test: date directories with
// copied files and ZIP parts in a temporary folder, the run's records built to match, the
// destination's free space from a figure the test sets, and the run state of a copy run whose
// copy log lies in the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "pipeline/checked_file_copy.h"
#include "copyrun/copy_application.h"
#include "database_test_support.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/deletion_processor.h"
#include "pipeline/deletion_rules.h"
#include "pipeline/deletion_run.h"
#include "pipeline/version_inventory.h"
#include "pipeline/zip_part_record.h"
#include "settings/source_path_record.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace deltest {

using dbtest::D;
using dbtest::T;

class FixedClock : public RunClock {
 public:
  DWORD Now() override { return now; }
  void Wait(DWORD ms) override { now += ms; }
  DWORD now = 1000000;
};

class DeletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    std::filesystem::create_directories(dir_ / "dest");
    app_ = std::make_unique<CopyApplication>(clock_);
    app_->SetParSet(0);
    app_->Log().SetPath(DriveForm(dir_ / "logs/ChronoarchiveCopy.Log"));
    db_.Job().sourcePath = "C:\\Data";
    db_.Roots().Add(MyCString("C:\\Data"));
    job_.JobNumber = 0;
    job_.SourcePath = "C:\\Data";
    job_.DestPath = Dest();
    job_.DeleteEnabled = 1;
    job_.DeleteOverCount = 0;
    job_.KeepRecoveryPeriod = 0;
    run_ = std::make_unique<DeletionRun>(*app_, db_, job_, space_);
    run_->destPath = Dest();
    run_->now = T(2004, 6, 30, 12, 0, 0);
    run_->referenceDate = D(2004, 6, 30);
    run_->queryFreeSpace = [this](const MyCString&) { return freeBytes; };
    run_->confirmSpaceRule = [](bool, int) { return true; };
    space_.Set(Dest(), freeBytes);
    rules_ = std::make_unique<DeletionRules>(*run_);
    inventory_ = std::make_unique<VersionInventory>(*run_, *rules_);
    processor_ = std::make_unique<DeletionProcessor>(*run_);
  }
  void TearDown() override {
    processor_.reset();
    inventory_.reset();
    rules_.reset();
    run_.reset();
    app_.reset();
  }

  MyCString Dest() const { return DriveForm(dir_ / "dest"); }
  std::string DateDir(const DateValue& d) const { return dir_ / ("dest/" + std::string(MakeDateName(d))); }
  static std::string MakeDateName(const DateValue& d) { return d.Format(0).str(); }

  // A backup date of the database (its directory made with a marker file).
  BackupDateRecord* AddDate(const DateValue& d, DWORD volumeKB = 100, bool full = false, bool archived = false) {
    std::filesystem::create_directories(DateDir(d));
    dir_.WriteFile("dest/" + MakeDateName(d) + "/Chronoarchive.txt", "control\r\n");
    return dbtest::AddBackupDate(db_, d, full, volumeKB, archived ? volumeKB : 0, !archived);
  }
  // A source file "C:\Data\<name>".
  FileRecord* AddFile(const std::string& name, DWORD flags = FR_FOUND, LONGLONG size = 1000) {
    return dbtest::AddFile(db_, "C:\\Data\\" + name, 0, size, 0, flags, "");
  }
  // A stored version; an unzipped one has its copy in the date directory, a zipped one makes
  // sure its ZIP part file exists.
  VersionRecord* AddVersion(FileRecord* f, const DateValue& d, short zip = -1, short state = VS_STORED) {
    std::string name = f->GetName().Mid(8).str();
    for (char& c : name)
      if (c == '\\') c = '/';
    if (state == VS_STORED && zip < 0) dir_.WriteFile("dest/" + MakeDateName(d) + "/" + name, "copy");
    if (zip >= 0) {
      char part[40];
      snprintf(part, sizeof part, "/ChronoarchiveData_%03d.Zip", zip);
      std::string zipPath = DateDir(d) + part;
      if (!std::filesystem::exists(zipPath)) dir_.WriteFile("dest/" + MakeDateName(d) + part, std::string(2048, 'z'));
    }
    return dbtest::AddVersion(f, state, T(d.GetYear(), d.GetMonth(), d.GetDay(), 8, 0, 0), d, zip);
  }
  bool CopyExists(const DateValue& d, const std::string& name) const {
    return std::filesystem::exists(DateDir(d) + "/" + name);
  }

  // The deletion's start in a job run: rules, then the versions by date.
  void Prepare() {
    space_.Set(Dest(), freeBytes);
    rules_->PrepareDeletion();
    inventory_->AssignVersionsToBackupDates();
  }
  // "1" per date selected in the selection, oldest first.
  std::string Selected(int s) const {
    std::string out;
    for (int i = 0; i < run_->DateCount(); ++i) out += run_->DateAt(i)->deleteSel[s] ? '1' : '0';
    return out;
  }
  std::string Protected(int s) const {
    std::string out;
    for (int i = 0; i < run_->DateCount(); ++i) out += run_->DateAt(i)->protectedSel[s] ? '1' : '0';
    return out;
  }
  std::string DatesLeft() const {
    std::string out;
    for (int i = 0; i < run_->DateCount(); ++i) out += (out.empty() ? "" : " ") + MakeDateName(run_->DateAt(i)->date);
    return out;
  }
  // The versions of a file as "<state>@mmdd" (zipped: "Z<part>").
  static std::string Versions(const FileRecord* f) {
    std::string out;
    for (int j = 0; j < f->GetVersionCount(); ++j) {
      const VersionRecord* v = f->GetVersion(j);
      char text[32];
      snprintf(text, sizeof text, "%s%d@%02d%02d", out.empty() ? "" : " ", v->state, v->backupDate.GetMonth(),
               v->backupDate.GetDay());
      out += text;
    }
    return out;
  }
  std::string LogText() const { return TempDir::ReadFile(dir_ / "logs/ChronoarchiveCopy.Log"); }

  TempDir dir_;
  FixedClock clock_;
  std::unique_ptr<CopyApplication> app_;
  CopyRunDatabase db_;
  SourcePathRecord job_;
  DestinationSpace space_;
  LONGLONG freeBytes = -1;
  std::unique_ptr<DeletionRun> run_;
  std::unique_ptr<DeletionRules> rules_;
  std::unique_ptr<VersionInventory> inventory_;
  std::unique_ptr<DeletionProcessor> processor_;
};

}  // namespace deltest
