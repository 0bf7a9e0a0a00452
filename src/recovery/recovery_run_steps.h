#pragma once
// One recovery run, told in steps: the start, the destination and the entry points
// (recovery_run.cpp), the orders of the media (recovery_media_order.cpp), the target and
// overwrite decisions (RecoveryDecisions), the report (RecoveryRunReport), the ZIP
// parts as a source (RecoveryArchiveSource), the copy of one entry (RecoveryCopy), its outcome
// (recovery_entry.cpp) and the unpacked versions the copy workers write (recovery_unpacked.cpp).
// Lives for one call of RunRecovery.
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "fileio/folder_copies.h"
#include "recovery/local_copies.h"
#include "recovery/recovery_archive_source.h"
#include "recovery/recovery_copy.h"
#include "recovery/recovery_decisions.h"
#include "recovery/recovery_run.h"
#include "recovery/recovery_run_report.h"

class RecoveryRun {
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

  // ---- Start and destination
  bool Stopped() const { return stop_.Stopped(); }
  void StopByUser() { stop_.StopByUser(); }
  // Reaches and creates the destination; on failure the report ends with the reason.
  bool OpenDestination();
  bool DestinationFailed(const std::string& line, DWORD code, const std::string& message);
  // The medium's record; the primary disks have one of their own.
  ArchiveMediumRecord* Record(int medium);

  // ---- Orders of the media
  void DefaultOrder();
  // The primary disks, then each archive medium that answers without a question.
  void RestorePresentMedia();
  // The media that still hold pending versions, those with most first.
  std::vector<ArchiveMediumRecord*> MissingMedia();
  // Asks for the first of `missing` (or, for several, for a path to any of them); `chosen`: the
  // path the user chose. FALSE: the user stopped.
  bool AskForMissing(const std::vector<ArchiveMediumRecord*>& missing, bool round, MyCString& chosen);
  // Looks for the medium at `chosen` (when given), where it was, or on the removable drive that
  // holds a medium now; the record keeps the place found. FALSE: not there.
  bool FindMissing(ArchiveMediumRecord& medium, const MyCString& chosen);
  void OldestMediaOrder();
  // The first archive medium with pending versions that answers without a question.
  ArchiveMediumRecord* FirstPresentMedium();
  void SkipMedium(ArchiveMediumRecord& medium);
  // Restores what waits on the medium: unpacked versions first, then each ZIP part's versions
  // together, the part opened once. TRUE when something was restored.
  bool RestoreFromMedium(int medium);
  void RestoreFromArchive(int medium, const MyCString& zip, const std::vector<size_t>& entries);

  // ---- Target and overwrite decisions
  // Where the file goes (FALSE with the error when it cannot go anywhere safe), with a path
  // outside the folder said in the report.
  bool MakeTarget(const CIndexFileNode& file, Target& t);

  // ---- Report
  void Finish();
  // The file is listed as not recoverable.
  void ListNotRecoverable(const Target& target, DWORD code);

  // ---- One entry: its copy and its outcome
  void HandleEntry(int medium, size_t entry, OpenArchive* archive);
  std::string CountCopied(const Target& target);
  // The entry is done with: out of the pending set, its block in the report.
  void Conclude(int medium, size_t entry, bool zipped, const OpenArchive* archive, const MyCString& stored,
                const std::string& outcome);
  // The drive or share a stored copy lies on answers; checked once per drive in a run.
  bool SourceReachable(const MyCString& stored);
  // What a failure means: another copy, a file not recoverable, or the end of the run.
  std::string Failed(int medium, size_t entry, VersionSlot slot, const Target& target, DWORD code, bool pathError);

  // ---- Unpacked versions on local disks, written by the copy workers
  void RestoreUnpacked(int medium, const std::vector<size_t>& entries);
  void HandOutAhead(int medium, const std::vector<size_t>& entries, size_t& next, std::deque<Ahead>& ahead,
                    std::unordered_set<std::string>& targets, LocalCopyWorkers& workers);
  bool ForWorkers(int medium, Ahead& a, FileId& parent);
  void ConcludeCopied(int medium, const Ahead& a);

  RecoveryEnvironment& env_;
  const RecoveryRequest& request_;
  RecoverySelection& sel_;
  RecoveryOutcome out_;
  const MyCString destination_;
  ArchiveMediumRecord primary_;
  std::optional<IndexReader> view_;
  RecoveryRunReport report_;
  RecoveryArchiveSource archives_;
  RecoveryDecisions decisions_;
  RecoveryStop stop_;
  RecoveryCopy copy_;
  int passCount_ = 0;
  bool abort_ = false;
  bool fatal_ = false;
};
