#pragma once
// A copy run's events that a test scripts: each operation left unset does what the events of
// a run without the program do.
#include <functional>

#include "pipeline/copy_run_events.h"

class ScriptedEvents : public CopyRunEvents {
 public:
  std::function<BOOL(const MyCString& source, const MyCString& target)> copyFile;
  std::function<BOOL(FileRecord* file)> deleteFileVersions;
  std::function<void(int selection)> deleteEmptiedBackupDates;
  std::function<void(CStringList& pending)> addThinningEntries;

  BOOL CopyFile(const MyCString& source, const MyCString& target, CopyLoop& loop) override {
    return copyFile ? copyFile(source, target) : CopyRunEvents::CopyFile(source, target, loop);
  }
  // Scripted copies are the test's: no copy goes around them.
  bool CopiesBesideTheLoop() const override { return !copyFile; }
  BOOL DeleteFileVersions(FileRecord* file) override {
    return deleteFileVersions ? deleteFileVersions(file) : CopyRunEvents::DeleteFileVersions(file);
  }
  void DeleteEmptiedBackupDates(int selection) override {
    if (deleteEmptiedBackupDates) deleteEmptiedBackupDates(selection);
  }
  void AddThinningEntries(CStringList& pending) override {
    if (addThinningEntries) addThinningEntries(pending);
  }
};
