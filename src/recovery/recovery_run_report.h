#pragma once
// The report of one recovery run: the file opened at the start (one that cannot be opened is said
// at once and the run goes on without a report), the lines written as the run goes (only the
// tail the settings keep), the version lists, the files not recoverable, the end with the
// counts, and the final message to the user.
#include <functional>
#include <string>
#include <vector>

#include "browser/version_index.h"
#include "fileio/screen_paths.h"
#include "recovery/pending_set.h"
#include "recovery/recovery_report.h"
#include "recovery/recovery_request.h"
#include "recovery/recovery_selection.h"
#include "recovery/recovery_ui.h"

class RecoveryRunReport {
 public:
  // The record of a medium by its number; the primary disks' for 0.
  using MediumRecords = std::function<const ArchiveMediumRecord*(int medium)>;

  RecoveryRunReport(RecoveryUi& ui, const RecoveryRequest& request, MediumRecords records, MyCString path,
                    ReportSettings settings = ReportSettings::Load());

  bool Enabled() const { return settings_.Enabled; }
  bool VersionLists() const { return settings_.Enabled && settings_.VersionLists; }

  // Opens the file and starts the text with the header of the run that `selection` makes.
  void Open(const RecoverySelection& selection);
  // Lines that go to the report where they occur.
  void Log(const std::string& text);
  // Text added as it stands, with no cut (the lines of the start and of a skipped medium).
  void Append(const std::string& text) { report_ += text; }
  std::string VersionList(const IndexView& view, FileId fileId, VersionSlot restored);
  // A file not recoverable, for the list at the end.
  void ListFailure(const std::string& full, DWORD code);
  // The end of the report: why the run broke off and what stayed, the counts, the failures.
  void LogEnd(const RecoveryOutcome& out, bool fatal, const PendingSet& pending, const IndexView& view);
  void WriteReport();
  void FinalMessage(const RecoveryOutcome& out, bool fatal);

 private:
  ReportHeader Header(const RecoverySelection& selection) const;
  // One byte more than the limit: the cut looks at the byte before its start for the line start.
  uint64_t KeptReportBytes() const { return settings_.LimitBytes + 1; }
  // The report file is opened at the start: one that cannot be opened is said at once, and the
  // run goes on without a report.
  void OpenReport();

  RecoveryUi& ui_;
  const RecoveryRequest& request_;
  MediumRecords record_;
  ReportSettings settings_;
  MyCString reportPath_;
  std::string report_;
  bool trimReport_ = false;
  std::vector<std::string> failedReport_;
  int failedColumn_ = 0;
  // The version lists' paths and dates come folder by folder and date by date: each folder's
  // screen form and each date's text is made once while they repeat.
  ScreenFolders shownPaths_;
  DayNumber shownDay_ = -1;
  std::string shownDayText_;
};
