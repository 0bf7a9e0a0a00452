/*
 * Drives one recovery from opening the destination to the final message. Run opens the report,
 * then the destination with its restore record, then the index view, and leaves the sequence of
 * media to order_, which is handed the run itself. The selection's pending set is the shared work
 * list: RestoreFromMedium works through a medium's entries, and SkipMedium moves them to other
 * copies. Files that an earlier restore left unfinished follow once the run's own are done. Finish
 * syncs the files, closes the record and writes the report, in that order.
 */
#include "recovery/recovery_run_steps.h"

#include <algorithm>
#include <utility>

#include "base/error_texts.h"
#include "base/path_strings.h"
#include "browser/storage_paths.h"
#include "fileio/file_system.h"
#include "fileio/program_paths.h"
#include "fileio/system_paths.h"
#include "platform/errors/errors.h"
#include "recovery/recovery_report.h"
#include "settings/registry_access.h"

// The parts are handed references to one another: archives_ gets report_, and copy_ gets
// decisions_, archives_ and stop_. C++ initialises members in the order the class declares them,
// not in the order of this list, so the declarations must agree with it. The lambda and order_
// hold this object's address, so it must not be moved or copied.
RecoveryRun::RecoveryRun(RecoveryEnvironment& env, const RecoveryRequest& request, RecoverySelection& selection)
    : env_(env),
      request_(request),
      sel_(selection),
      destination_(GetWithoutTrailingBackslash(request.Destination)),
      report_(env.Ui, request, [this](int medium) { return Record(medium); },
              env.ReportPath.IsEmpty() ? GetRecoveryLogPath() : env.ReportPath),
      archives_(env.Ui, report_, env.TempDir, request.ZipPasswords),
      decisions_(env.Ui, request, selection.DateText.str()),
      stop_(env.UserStop),
      copy_(request, decisions_, archives_, stop_, env.Progress),
      order_(*this, env.Ui, request, env.Media, primary_, selection.Pending, stop_) {
  // Matches the number for which Record returns this record.
  primary_.Index = 0;
}

RecoveryOutcome RecoveryRun::Run() {
  out_.Selected = sel_.SelectedFileCount;
  out_.NotRestored = static_cast<int>(sel_.OlderOnlyFiles.size() + sel_.NewerOnlyFiles.size());
  report_.Open(sel_);
  if (!OpenDestination()) return out_;
  view_.emplace(env_.Index.Read());
  order_.Run();
  // After the run's own files: a copy it replaced is whole already.
  if (!Stopped() && !fatal_ && !record_.ToFinish().empty()) {
    view_.reset();  // the choices read and may load the index
    SelectUnfinished();
    view_.emplace(env_.Index.Read());
    FinishUnfinished();
  }
  Finish();
  return out_;
}

bool RecoveryRun::OpenDestination() {
  std::string linux;
  if (destination_.IsEmpty() || !SystemPathOf(destination_, &linux)) {
    const DWORD code = GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND;
    return DestinationFailed("*** Destination Access Error (" + ReportedPath(destination_.str()) + ")\r\n     " +
                                 GetErrorText(code).str() + "\r\n\r\n",
                             code, "The path for the recovery destination\n>" + ReportedPath(destination_.str()) +
                                       "<\ncan not be accessed.\n\n");
  }
  FileStatus status;
  // Asked before copy_.Open, which creates a missing folder; afterwards the destination would
  // always seem to have existed, and NoteFolder would look for old records in a new one.
  destinationExisted_ = FileSystemFor(destination_).Stat(destination_, &status);
  if (!copy_.Open(destination_)) {
    const DWORD code = GetLastError() ? GetLastError() : 40;
    return DestinationFailed("*** Directory creation error: " + GetErrorText(code).str() + "\r\n\r\n", code,
                             "The recovery directory could not be created.\n\n");
  }
  // Before the first file takes its name (restore_record.h).
  if (!record_.Open(*copy_.Writer(), request_)) {
    const DWORD code = GetLastError() ? GetLastError() : ERROR_CANTWRITE;
    return DestinationFailed("*** Destination Write Error: " + GetErrorText(code).str() + "\r\n\r\n", code,
                             "Nothing can be written into the recovery directory.\n\n");
  }
  // Tells Finish that there is a record to close.
  recordOpen_ = true;
  record_.ReadAbove(destination_);
  decisions_.CheckDamage([this](const Target& t, FileId file, VersionSlot slot, const FolderWriter::Existing& existing) {
    return WhatStands(t, file, slot, existing);
  });
  return true;
}

// Run returns right after this and Finish is not reached, so the report is written here and holds
// the header and this line, but no totals.
bool RecoveryRun::DestinationFailed(const std::string& line, DWORD code, const std::string& message) {
  out_.Result = kRecoveryDestinationFailed;
  out_.LastError = code;
  if (report_.Enabled()) {
    report_.Append(line);
    report_.WriteReport();
  }
  env_.Ui.ShowMessage(MyCString(message) + GetErrorText(code, TRUE), true);
  return false;
}

// For a number not in env_.Media the answer is null; the version list passes that on to
// MediumListText together with the number.
ArchiveMediumRecord* RecoveryRun::Record(int medium) {
  if (medium == 0) return &primary_;
  auto it = env_.Media.find(medium);
  return it == env_.Media.end() ? nullptr : it->second;
}

void RecoveryRun::Finish() {
  // The restored files reach the disk before the report names them and the record lets go of
  // them. A file system that could not take them (a drive pulled, a disk failing) ends the run
  // with an error: what it holds cannot be trusted.
  if (!copy_.Writer()->SyncWritten()) {
    const DWORD code = GetLastError() ? GetLastError() : ERROR_CANTWRITE;
    out_.LastError = code;
    report_.Log("*** Write Error: the restored files could not be written to the disk\r\n     " +
                GetErrorText(code).str() + "\r\n\r\n");
    fatal_ = true;
    out_.FatalError = true;
  } else if (recordOpen_) {
    // Only a run without a fatal error, a stop or a failed file closes the record as whole. Files
    // skipped or restored from an older version do not count against it.
    const bool whole = !fatal_ && !Stopped() && out_.Failed == 0;
    if (!record_.Close(*copy_.Writer(), whole))
      report_.Log("*** The record of this restore could not be removed from the destination: " +
                  GetErrorText(GetLastError()).str() + "\r\n\r\n");
    ReportUnfinished();
  }
  // A fatal error outranks a stop by the user, so the report and the message name one cause.
  out_.UserStopped = Stopped() && !fatal_;
  // Must come before the two lines below: after a break it lists the files still pending and finds
  // their paths through the view.
  if (report_.Enabled()) report_.LogEnd(out_, fatal_, sel_.Pending, *view_);
  sel_.Pending.Clear();
  // Dropped before the log is written and the message shown, so that the view is not held while
  // the user reads.
  view_.reset();
  if (report_.Enabled()) report_.WriteReport();
  report_.FinalMessage(out_, fatal_);
  if (out_.Copied > 0) SetInstInfoBits(0x8000);  // the installation has seen a recovery
}

void RecoveryRun::NoteFolder(const Target& t) {
  // A destination made by this run can hold no earlier record, and a file directly in it has no
  // folder below to look at.
  if (!destinationExisted_ || t.Names.size() < 2) return;
  const size_t cut = t.Relative.rfind('\\');
  // Files tend to come folder by folder, so a folder equal to the last one is not looked at again.
  // For docs\2020\a.txt the cut is 9 and the folder is docs\2020. Comparing the lengths first
  // makes this a test for equality, not for a shared beginning. A folder that comes back after
  // another is looked at anew.
  if (cut == std::string::npos || (cut == lastFolder_.size() && t.Relative.compare(0, cut, lastFolder_) == 0)) return;
  lastFolder_ = t.Relative.substr(0, cut);
  record_.UnfinishedBelow(*copy_.Writer(), std::vector<std::string>(t.Names.begin(), t.Names.end() - 1));
}

void RecoveryRun::ReportUnfinished() {
  if (!report_.Enabled()) return;
  if (record_.Foreign())
    report_.Log("*** A record of a restore in the destination is not this user's own: it counts as a restore of "
                "unknown files that did not finish, and this restore kept its record as >" + record_.OwnName() +
                "<\r\n\r\n");
  if (!record_.AnyFound()) return;
  std::string line = "*** An earlier restore here had not finished: " + std::to_string(damagedReplaced_) +
                     " damaged copies it left were replaced";
  if (keptWhole_ > 0) line += ", " + std::to_string(keptWhole_) + " files it wrote whole were left as they were";
  // Read after Finish has closed the record, so an empty list means that nothing unfinished
  // remains.
  const auto left = record_.LeftUnfinished();
  if (left.empty()) {
    report_.Log(line + "; it is complete now.\r\n\r\n");
    return;
  }
  // A place of ".." stands for a folder above the destination, an empty one for the destination
  // itself, and others are paths below it. Without days, any whole restore there will do;
  // otherwise the text names the days.
  for (const auto& [where, days] : left) {
    line += "; its record stays in >" + (where == ".." ? std::string("a folder above the destination")
                                                       : ReportedPath(destination_.str() + (where.empty() ? "" : "\\" + where))) +
            "<";
    std::string dates;
    for (DayNumber day : days) dates += (dates.empty() ? "" : ", ") + FormatIsoDay(day).str();
    line += dates.empty() ? " until a restore there ends whole" : " until a restore as of " + dates + " ends whole";
  }
  report_.Log(line + ".\r\n\r\n");
}

bool RecoveryRun::RestoreFromMedium(int medium) {
  const int copiedBefore = out_.Copied;
  while (!abort_ && sel_.Pending.HasWork(medium)) {
    std::vector<size_t> unpacked;
    std::vector<std::pair<MyCString, std::vector<size_t>>> archives;
    const std::vector<PendingEntry>& entries = sel_.Pending.Entries(medium);
    for (size_t i = 0; i < entries.size(); ++i) {
      // A stand-in comes in the next round, once the version chosen first failed.
      if (!entries[i].Live || sel_.Pending.Waits(medium, i)) continue;
      const CIndexVersion* v = view_->Resolve(entries[i].Version);
      // An entry whose version is gone from the index has no ZIP path to ask for, so it goes with
      // the unpacked ones.
      if (!v || v->ZipPart < 0) {
        unpacked.push_back(i);
        continue;
      }
      const MyCString zip = GetVersionZipPath(*view_, entries[i].Version.Slot, Record(medium));
      // Groups entries by ZIP part, so each part is opened once a round. With entries 0 and 3 in
      // A, 1 unpacked and 2 in B, the lists are {1}, A {0, 3} and B {2}, parts in order of first
      // appearance.
      auto group = std::find_if(archives.begin(), archives.end(), [&](const auto& g) { return g.first == zip; });
      if (group == archives.end()) group = archives.insert(archives.end(), {zip, {}});
      group->second.push_back(i);
    }
    RestoreUnpacked(medium, unpacked);
    for (auto& [zip, list] : archives) {
      if (abort_) break;
      RestoreFromArchive(medium, zip, list);
    }
  }
  // True when at least one file was copied, not when all were.
  return out_.Copied > copiedBefore;
}

bool RecoveryRun::SkipMedium(ArchiveMediumRecord& medium) {
  bool moved = false;
  // A copy, because queueing the next copy and removing entries both change the set during the
  // loop. The positions are still used for Remove, so it must not shift the entries that follow.
  const std::vector<PendingEntry> entries = sel_.Pending.Entries(medium.Index);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].Live) continue;
    const CIndexVersion* v = view_->Resolve(entries[i].Version);
    // The |= still makes the call when moved is already true, so each resolvable entry gets its
    // chance at another copy. A negative result means none was queued.
    if (v) moved |= QueueNextCopy(*view_, entries[i].Version.Slot, request_, env_.Media, sel_.Pending) >= 0;
    sel_.Pending.Remove(medium.Index, i);
  }
  if (report_.Enabled()) report_.Append(SkippedMediumLine(medium));
  return moved;
}

void RecoveryRun::RestoreFromArchive(int medium, const MyCString& zip, const std::vector<size_t>& entries) {
  OpenArchive archive;
  archive.Path = zip;
  archives_.OpenZip(archive);
  for (size_t i : entries) {
    // Leaves only the loop, so the archive is closed after an abort too.
    if (abort_) break;
    HandleEntry(medium, i, &archive);
  }
  archives_.Close(archive);
}


// A run that reaches Finish empties selection.Pending, so a selection serves for one run.
RecoveryOutcome RunRecovery(RecoveryEnvironment& env, const RecoveryRequest& request, RecoverySelection& selection) {
  return RecoveryRun(env, request, selection).Run();
}
