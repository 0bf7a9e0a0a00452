#pragma once
// One recovery run, composed of its stages: the report (RecoveryRunReport), the ZIP parts as a
// source (RecoveryArchiveSource), the target and overwrite decisions (RecoveryDecisions), the copy
// of one entry (RecoveryCopy) and the orders of the media (RecoveryMediaOrder). The run itself
// holds what is pending and the outcome. Its methods: the start, the destination, the media and
// their ZIP parts in recovery_run_steps.cpp; one entry's outcome in recovery_entry.cpp; the
// unpacked versions the copy workers write in recovery_unpacked.cpp. Lives for one call of
// RunRecovery.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "fileio/screen_paths.h"
#include "recovery/local_copies.h"
#include "recovery/recovery_archive_source.h"
#include "recovery/recovery_copy.h"
#include "recovery/recovery_decisions.h"
#include "recovery/recovery_media_order.h"
#include "recovery/recovery_run.h"
#include "recovery/recovery_run_report.h"
#include "recovery/recovery_stop.h"
#include "recovery/restore_record.h"

class RecoveryRun : private RecoveryMediaOrder::Visits {
 public:
  RecoveryRun(RecoveryEnvironment& env, const RecoveryRequest& request, RecoverySelection& selection);
  RecoveryRun(const RecoveryRun&) = delete;
  RecoveryRun& operator=(const RecoveryRun&) = delete;

  RecoveryOutcome Run();

 private:
  using OpenArchive = RecoveryArchiveSource::OpenArchive;
  using Target = RecoveryDecisions::Target;

  // An entry on its way: handed out to the workers, or left for the run to restore itself when
  // its turn comes.
  struct Ahead {
    size_t Entry = 0;
    bool HandedOut = false;
    VersionHandle Version;
    MyCString Stored;
    Target To;
  };

  // ---- Start, destination and end (recovery_run_steps.cpp)
  bool Stopped() const { return stop_.Stopped(); }
  void StopByUser() { stop_.StopByUser(); }
  // Reaches and creates the destination; on failure the report ends with the reason.
  bool OpenDestination();
  bool DestinationFailed(const std::string& line, DWORD code, const std::string& message);
  // The medium's record; the primary disks have one of their own.
  ArchiveMediumRecord* Record(int medium);
  void Finish();

  // ---- The media, visited in the order's turn (recovery_run_steps.cpp)
  // Restores what waits on the medium: unpacked versions first, then each ZIP part's versions
  // together, the part opened once. TRUE when something was restored.
  bool RestoreFromMedium(int medium) override;
  bool SkipMedium(ArchiveMediumRecord& medium) override;
  bool Aborted() const override { return abort_; }
  void RestoreFromArchive(int medium, const MyCString& zip, const std::vector<size_t>& entries);

  // ---- One entry: its target, its copy and its outcome (recovery_entry.cpp)
  void HandleEntry(int medium, size_t entry, OpenArchive* archive);
  // Where the file goes (FALSE with the error when it cannot go anywhere safe), with a path
  // outside the folder said in the report.
  bool MakeTarget(const CIndexFileNode& file, Target& t);
  // The entry restored to `target`: counted, and said when it stands in for a newer version
  // whose copy was missing.
  std::string CountCopied(int medium, size_t entry, const Target& target);
  // The entry is done with: out of the pending set, its block in the report.
  void Conclude(int medium, size_t entry, bool zipped, const OpenArchive* archive, const MyCString& stored,
                const std::string& outcome);
  // The drive or share of `place` (a stored copy, or the ZIP part of an entry) answers;
  // checked once per drive in a run.
  bool SourceReachable(const MyCString& place);
  // What a failure means: another copy, a file not recoverable, or the end of the run.
  std::string Failed(int medium, size_t entry, VersionSlot slot, const Target& target, DWORD code, bool pathError);
  // The file is listed as not recoverable.
  void ListNotRecoverable(const Target& target, DWORD code);

  // ---- What an unfinished restore left at a taken name (recovery_damage.cpp)
  // What stands at the target of the version `slot` of `file` under the record of such a
  // restore: its copy with bytes of no stored version (replaced without a question), the version
  // itself whole (left as it is), or what the user has (asked about).
  RecoveryDecisions::Standing WhatStands(const Target& t, FileId file, VersionSlot slot,
                                         const FolderWriter::Existing& existing);
  // After the run's own files, the choices of unfinished restores into the destination or a
  // folder below it that this run does not cover, made while the run's view of the index is
  // let go; then their copies that stand damaged replaced by the versions they were to be, each
  // restore told finished when all were.
  void SelectUnfinished();
  void FinishUnfinished();
  // Reads the records of the target's folders below the destination, once per folder (none in
  // a destination this run made).
  void NoteFolder(const Target& t);
  // The report says once what was found of unfinished restores and what stays of them.
  void ReportUnfinished();

  // ---- Unpacked versions on local disks, written by the copy workers (recovery_unpacked.cpp)
  void RestoreUnpacked(int medium, const std::vector<size_t>& entries);
  void HandOutAhead(int medium, const std::vector<size_t>& entries, size_t& next, std::deque<Ahead>& ahead,
                    std::unordered_set<std::string>& targets, LocalCopyWorkers& workers);
  bool ForWorkers(int medium, Ahead& a, FileId& parent);
  void ConcludeCopied(int medium, const Ahead& a);

  RecoveryEnvironment& env_;
  const RecoveryRequest& request_;
  RecoverySelection& sel_;  // its Pending: what is still to restore
  RecoveryOutcome out_;
  const MyCString destination_;
  ArchiveMediumRecord primary_;
  std::optional<IndexReader> view_;
  // The stages.
  RecoveryRunReport report_;
  RecoveryArchiveSource archives_;
  RecoveryDecisions decisions_;
  RecoveryStop stop_;
  RecoveryCopy copy_;
  RecoveryMediaOrder order_;
  // The run's lines in the destination's record, written once the destination is open.
  RestoreRecord record_;
  bool recordOpen_ = false;
  int damagedReplaced_ = 0;  // damaged copies of unfinished restores replaced
  int keptWhole_ = 0;        // copies they wrote whole of the versions restored, left as they are
  bool destinationExisted_ = true;
  std::string lastFolder_;   // the relative folder of the last target noted
  // Of a ring whose chosen copy was missing: the newest backup date of a copy missing in it.
  std::map<int, DayNumber> missingCopies_;
  struct Unfinished {
    RestoreRecord::Place Place;  // its record's folder below the destination and its line
    RecoveryRequest Request;
    RecoverySelection Selection;
    bool Finished = false;  // every damaged copy of it that stands was replaced
  };
  std::vector<Unfinished> unfinished_;
  // The screen forms of the stored copies' and the targets' paths the report names, a folder
  // looked up once while its files follow each other.
  ScreenFolders storedShown_;
  ScreenFolders targetShown_;
  // How the run ends besides out_: broken off (a fatal error or a stop), and by a fatal error.
  bool abort_ = false;
  bool fatal_ = false;
};
