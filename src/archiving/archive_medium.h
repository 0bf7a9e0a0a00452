#pragma once
// One medium of an archiving run: its capacity and label file, the days still to archive, the
// day loop, and the completion that carries out the queued changes (list renames and copies,
// old-list deletions, archived markers, primary-backup marks) only after the medium succeeded.
// A CD/DVD medium is burnt and read back through the run's disc session before that.
#include <memory>

#include "archiving/archive_day.h"
#include "archiving/medium_state.h"
#include "archiving/run_context.h"

namespace archiving {

class ArchiveMedium {
 public:
  // `filesBefore`: the files earlier media of the run took; `record`: the medium's entry for the
  // media list (its time, comment and index).
  ArchiveMedium(RunContext& run, int filesBefore, std::unique_ptr<ArchiveMediumRecord> record)
      : run_(run), filesBefore_(filesBefore), record_(std::move(record)) {}
  ArchiveMedium(const ArchiveMedium&) = delete;
  ArchiveMedium& operator=(const ArchiveMedium&) = delete;

  // Writes the medium; FALSE: the run cannot go on to a further medium.
  bool Run();
  // The work copies go, the logs are written; a disc's burner is closed.
  void Finish();
  bool Full() const { return m_.full; }
  int FilesOnMedium() const { return m_.filesOnMedium; }
  int FilesInRun() const { return filesBefore_ + m_.filesOnMedium; }
  // After Run: the template of a further medium (a medium that succeeded went to the browser),
  // null when the medium failed.
  std::unique_ptr<ArchiveMediumRecord> TakeRecord() { return std::move(record_); }

 private:
  void WriteLabel();
  void CollectDays();
  void CollectDaysToArchive(SourcePathRecord& job, const MyCString& dirName);
  void DayLoop();
  // The medium takes over what the day of `dateText` decided.
  void TakeDay(const DayResult& day, const MyCString& dateText);
  bool CompleteMedium();
  // ---- Passes of CompleteMedium
  // Nothing archived: the label goes, and the folder when this run made it and it is empty.
  void DropEmptyMedium();
  void MediumErrorText();
  // The texts of a medium ended without error: full, and the days it holds complete.
  void CompletionTexts();
  // The medium goes into the database; its copy is the template of a further medium.
  void KeepArchivedMedium();
  // The primary-backup lines as they were before the medium.
  void RestoreSavedLines();
  void NotExportedTexts();
  // FALSE: the run cannot go on to a further medium.
  bool ReportMarkingError();
  void MarkPrimaryBackups(bool countedPass);
  void CarryOutAfterSuccess();
  void MediumSummary();

  RunContext& run_;
  const int filesBefore_;
  std::unique_ptr<ArchiveMediumRecord> record_;
  MediumState m_;
};

}  // namespace archiving
