#pragma once
// A job run's copy loop on a temporary source and destination: records made from files
// written by the test (with fixed write times), the control file in the run's database
// folder, and a destination space that is known and large.
#include <sys/time.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "copyrun/copy_run_fixture.h"
#include "copyrun/job_runner.h"
#include "database_test_support.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/copy_loop.h"
#include "scripted_events.h"

class CopyLoopTest : public CopyRunTest {
 protected:
  void SetUp() override {
    CopyRunTest::SetUp();
    std::filesystem::create_directories(dir_ / "src");
    std::filesystem::create_directories(dir_ / "dest");
    std::filesystem::create_directories(dir_ / "db");
    source_ = DriveForm(dir_ / "src");
    dest_ = DriveForm(dir_ / "dest");
    db_.SetEvents(&events_);
    db_.Job().sourcePath = source_;
    db_.Roots().Add(source_);
    db_.Job().jobNumber = 3;
    db_.Run().runStart = dbtest::T(2024, 5, 17, 21, 0);
    db_.Run().backupDate = dbtest::D(2024, 5, 17);
    db_.Job().lastCopyDoneDate = dbtest::D(2024, 5, 10);
    run_.dateDirectory = dest_ + "\\2024-05-17";
    run_.relativeBase = source_.GetLength();
    run_.destPath = dest_;
    space_.Set(dest_, LONGLONG(1) << 40);
  }

  // A file of the source with the given write time, and its record as the scan leaves it.
  FileRecord* Source(const std::string& name, const std::string& content, const TimeValue& written,
                     DWORD flags = FR_FOUND | FR_TO_COPY) {
    const std::string path = dir_.WriteFile("src/" + name, content);
    SetWriteTime(path, written);
    MyCString full = source_ + "\\" + MyCString(name.c_str());
    for (char& c : full.str())
      if (c == '/') c = '\\';
    FileRecord* r = db_.Files().NewRecord(full, 0, static_cast<LONGLONG>(content.size()));
    r->lastWrite = written;
    r->flags |= flags;
    if (flags & FR_TO_COPY) ++db_.Counts().filesToCopy;
    return r;
  }
  static void SetWriteTime(const std::string& path, const TimeValue& t) {
    struct timeval times[2] = {{static_cast<time_t>(t.GetTime()), 0}, {static_cast<time_t>(t.GetTime()), 0}};
    ::utimes(path.c_str(), times);
  }
  std::string Copy(const std::string& name) const { return TempDir::ReadFile(dir_ / ("dest/2024-05-17/" + name)); }
  bool Copied(const std::string& name) const { return std::filesystem::exists(dir_ / ("dest/2024-05-17/" + name)); }

  void OpenControlFile() { db_.WriteControlFile(DriveForm(dir_ / "db")); }
  // The file lines of the control file, after "# ===== Files:".
  std::vector<std::string> FileLines() {
    db_.Control().Close();
    std::istringstream in(TempDir::ReadFile(dir_ / "db/Chronoarchive.txt"));
    std::vector<std::string> lines;
    bool files = false;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (files) lines.push_back(line);
      if (line == "# ===== Files:") files = true;
    }
    return lines;
  }

  int RunLoop() {
    CopyLoop loop(*app_, db_, job_.retryList, space_, run_);
    loop_ = &loop;
    int error = 0;
    loop.CopyFiles(&error);
    loop_ = nullptr;
    return error;
  }

  MyCString source_, dest_;
  CopyRunDatabase db_;
  ScriptedEvents events_;  // what the test scripts of the program
  JobRunState job_;
  DestinationSpace space_;
  CopyLoopRun run_;
  CopyLoop* loop_ = nullptr;  // the running loop, for scripted copies
};
