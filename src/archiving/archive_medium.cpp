// One medium of an archiving run: capacity and label file, the days still to archive, the day
// loop, and the completion that carries out the queued changes only after the medium succeeded.
#include "archiving/archive_medium.h"

#include <algorithm>
#include <cmath>

#include "archiving/archive_day.h"
#include "archiving/disc_session.h"
#include "archiving/medium_rules.h"
#include "archiving/work_folders.h"
#include "archiving/rename_over.h"
#include "base/date_texts.h"
#include "base/error_texts.h"
#include "base/numbers.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "catalog/database_names.h"
#include "catalog/destination_files.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/held_trees.h"
#include "fileio/screen_paths.h"
#include "fileio/server_paths.h"
#include "fileio/tree_deletion.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "interop/window_messages.h"
#include "settings/source_path_record.h"

namespace archiving {

namespace {

// Both marking passes and the restore must reach the same entry, so the key drops a trailing
// backslash. RestoreSavedLines also uses the key as the path that finds the lines again.
std::string Key(const MyCString& path) { return GetWithoutTrailingBackslash(path).str(); }

MyCString DisplayDate(const MyCString& iso) {
  MyCString d = iso;
  ConvertIsoDateToDisplay(d);
  return d;
}

}  // namespace

// Prepares the room and the label, gathers the waiting days, copies them and hands over to
// CompleteMedium, whose result it returns. An abort or error during the days does not return
// early: CompleteMedium must still finish the disc, write the texts and drop what was only queued.
bool ArchiveMedium::Run() {
  // Nothing below the medium's folder is followed through a link; what is made there is private.
  HeldTrees guard(HeldFor::writing);
  if (!run_.options.disk) guard.Hold(GetWithoutTrailingBackslash(run_.dest));
  run_.errorAbort = false;
  long long base = static_cast<long long>(run_.options.mediaSizeMB) * 1048576LL;
  MyCString shown = GetDisplayPath(run_.dest);
  if (run_.options.disk && !run_.disc->StartMedium(base, shown)) {
    run_.errorAbort = true;  // no disc to write (logged)
    return false;
  }
  // Two percent and 10000 bytes stay free for what the file sizes do not count. With 700 MB as
  // base that leaves about 719.3 million bytes; a folder destination starts with 95 percent of
  // this, about 683.3 million, while a disc starts with all of it.
  m_.room.capacity = static_cast<long long>(static_cast<double>(base) * 0.98 - 10000);
  m_.room.remaining = run_.options.disk ? m_.room.capacity : static_cast<long long>(static_cast<double>(m_.room.capacity) * 0.95);
  run_.progress.bytesProcessed = 0;
  run_.report.notExported.clear();
  // The known volume is in kB and becomes bytes; without one the capacity serves as the total.
  // With a single medium the total is cut to the capacity, since no more than that can be
  // processed.
  run_.progress.totalBytes = run_.options.volumeToArchiveKB > 0 ? run_.options.volumeToArchiveKB * 1024 : m_.room.capacity;
  if (run_.options.oneMedium && run_.progress.totalBytes > m_.room.capacity) run_.progress.totalBytes = m_.room.capacity;
  run_.ui.Status(LoadStr(3930) + (run_.options.disk ? " " : "\r\n") + shown);
  record_->DatPath = run_.options.disk ? shown : run_.dest;
  WriteLabel();
  if (!run_.userAbort) {
    run_.ui.Status(LoadStr(5051));
    CollectDays();
    if (run_.options.disk) run_.disc->BufferRemoteSources(m_.dayList);
    // The maximum keeps the progress from falling back if it is already beyond one percent.
    run_.progress.fraction = std::max(run_.progress.fraction.load(), 0.01);
    DayLoop();
  }
  // The heading is also written for an aborted second or later medium without files, so the
  // results still show at which medium the run ended.
  if (m_.filesOnMedium > 0 || (run_.userAbort && run_.mediumNumber > 1)) {
    run_.report.results.push_back(MyCString());
    MyCString line;
    line.Format("%d", record_->Index);
    run_.report.results.push_back(LoadStr(2462) + line + "  " + LoadStr(2463) +
                       FormatDateTimeForDisplay(record_->Time, " ", FALSE) + "  " + record_->Comment);
    if (!run_.options.disk) run_.report.results.push_back(MyCString("--> ") + ShownPath(run_.dest));
  }
  return CompleteMedium();
}

void ArchiveMedium::WriteLabel() {
  bool existed = false;
  // On a disc the name must be free among the earlier sessions; the file is written into the
  // private folder and goes into the image with the others.
  const MyCString name = run_.options.disk ? run_.disc->DiscLabelName(existed) : LabelFileName(run_.dest, existed);
  m_.labelExisted = existed;
  if (existed && !run_.options.disk && !IsDialogHidden(23)) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2470)), static_cast<LPCTSTR>(ShownPath(run_.dest)));
    text += LoadStr(!run_.destination.systemPaths || run_.dest.Left(2) == "\\\\" ? 2473 : 2472);
    // Any answer but Ok counts as an abort by the user. Returning here leaves m_.labelPath
    // unassigned, and CompleteMedium removes an empty medium's label only when that path is set.
    if (run_.ui.Ask(Question::LabelExists, text) != Answer::Ok) {
      run_.userAbort = true;
      return;
    }
  }
  m_.labelPath = run_.dest + name;
  // Must be asked before MakeDirectories creates the folder: DropEmptyMedium removes the folder
  // only if it was not there before.
  m_.destExisted = ExistsOnDisk(GetWithoutTrailingBackslash(run_.dest), TRUE) != FALSE;
  // Adding the medium number keeps the IDs of two media apart even when their time stamps are
  // equal.
  record_->MediaID = MakeTimeStampNumber(GetCurrentDateTime()) + run_.mediumNumber;
  FileSystemFor(m_.labelPath).MakeDirectories(m_.labelPath);
  COutFile out;
  MyCString failure;
  if (!out.Init(m_.labelPath, FALSE, 4096)) {
    failure = "*** Open file >" + m_.labelPath + "< not possible (Error %u)";
  } else {
    bool ok = true;
    for (const MyCString& l : LabelLines(record_->MediaID, record_->Time, record_->Comment))
      if (!out.WriteLine(l)) ok = false;
    // Close is checked as well as each line, because a write error can show up only when the file
    // is closed. A failed label is noted as an error, but this method does not stop the medium for
    // it.
    if (!out.Close()) ok = false;
    if (!ok) failure = "*** Writing in file >" + m_.labelPath + "< not possible (Error %u)";
  }
  if (!failure.IsEmpty()) {
    const DWORD code = GetLastError();
    MyCString text;
    text.Format(static_cast<LPCTSTR>(failure), static_cast<unsigned>(code));
    run_.report.AddError(text, code);
  }
}

void ArchiveMedium::CollectDays() {
  // The names run parallel to run_.jobs: ArchiveDay finds the job of an entry by the same index. A
  // job that is not selected keeps an empty name, so the indexes of the others do not shift.
  m_.jobDirNames.resize(run_.jobs.size());
  for (size_t i = 0; i < run_.jobs.size() && !run_.errorAbort && !run_.userAbort; ++i) {
    SourcePathRecord* job = run_.jobs[i];
    if (!run_.options.allSourcePaths && !job->Selected) continue;
    m_.jobDirNames[i] = ArchiveDirName(GetDestPath(job, TRUE), m_.dirNamesUsed);
    const MyCString d = GetWithoutTrailingBackslash(GetDestPath(job, TRUE));
    // Jobs that share a destination would list the same days twice, so only the first of them
    // collects. The later job has its directory name by then, because the name is set before this
    // test.
    if (std::any_of(m_.destinationsSeen.begin(), m_.destinationsSeen.end(),
                    [&](const MyCString& s) { return IsSamePath(s, d); }))
      continue;
    m_.destinationsSeen.push_back(d);
    CollectDaysToArchive(*job, m_.jobDirNames[i]);
  }
  // DayLoop compares the date of an entry with the one before it and stops when the medium is
  // full, so this order decides which days get on. The stable sort leaves entries that compare
  // equal in job order.
  std::stable_sort(m_.dayList.begin(), m_.dayList.end(),
                   [](const MyCString& a, const MyCString& b) { return CompareDayPaths(a, b); });
}

// Adds an entry "<dir name>*<date directory>" for each day of the job that still waits, for
// example "Docs*D:\Backup\Docs\<date>". ArchiveDay takes the entry apart again, and DayLoop reads
// the date behind its last backslash.
void ArchiveMedium::CollectDaysToArchive(SourcePathRecord& job, const MyCString& dirName) {
  const MyCString d = GetWithTrailingBackslash(GetDestPath(&job, TRUE));
  const MyCString today = GetCurrentDateTime().Format("%Y-%m-%d");
  const FileSystemCharacteristics& where = FileSystemFor(d).Characteristics();
  // Where each thread needs its own session, the connection is tried before the listing. A failure
  // sets errorAbort, which ends the collecting for the remaining jobs too and keeps DayLoop from
  // taking a day.
  if (where.sessionPerThread && !FileSystemFor(d).Reach(d)) {
    const DWORD code = GetLastError();
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2830)), static_cast<LPCTSTR>(GetFTPConnectionLabelOfPath(d, FALSE)));
    run_.report.results.push_back(text);
    run_.ui.Show(text + "\n\n" + GetErrorText(code));
    run_.errorAbort = true;
    return;
  }
  CStringList* lines = run_.browser.PrimaryBackupLines(d);
  std::vector<MyCString> names;
  std::vector<FileStatus> entries;
  // A destination folder that is not there cannot be searched; one without date folders can.
  const bool listed = FileSystemFor(d).List(d + "2*", &entries, kAllEntries) != FALSE;
  // Read straight after the listing, before other calls can replace the code; both the test below
  // and the message depend on it.
  const DWORD searchError = GetLastError();
  const bool started = listed && !(entries.empty() && searchError == ERROR_PATH_NOT_FOUND);
  for (const FileStatus& e : entries)
    if (e.IsFolder()) names.push_back(e.name);
  if (!started) {
    // Unlike a failed connection, a folder that cannot be searched only leaves this job out. The
    // text waits in extraResult until CompleteMedium adds it to the results.
    m_.extraResult += LoadStr(2831) + ">" + d + "<:\r\n    " + GetErrorText(searchError);
    return;
  }
  for (const MyCString& name : names) {
    // The search pattern only asks for names beginning with 2, so the exact form and the length of
    // ten are checked here; longer names that merely start with a date are passed over.
    if (!IsDateDirName(name) || name.GetLength() != 10) continue;
    if (!run_.options.IncludeToday() && name == today) continue;
    const MyCString* line = nullptr;
    MyCString found;
    if (lines) {
      // The first line that begins with the date ends the search. It is copied to "found" because
      // "l" is gone after each round and "line" must stay valid for DayWaits, which gets null when
      // there is no line.
      for (POSITION pos = lines->GetHeadPosition(); pos && !line;) {
        const MyCString l = lines->GetNext(pos);
        if (l.Left(10) == name) {
          found = l;
          line = &found;
        }
      }
    }
    if (DayWaits(line, where.cheapLookups, run_.options.AllDays(), d + name)) m_.dayList.push_back(dirName + "*" + d + name);
  }
}

// Takes the days in sorted order and hands each result to TakeDay before the next day starts,
// since the next ArchiveDay reads the room from m_. If the disc session was restarted, the whole
// list is gone through again from its first entry, unless the run was aborted or failed.
void ArchiveMedium::DayLoop() {
  do {
    if (run_.options.disk) run_.disc->StartPass(m_.labelPath);
    MyCString previous;
    for (const MyCString& entry : m_.dayList) {
      if (run_.userAbort || run_.errorAbort) break;
      const MyCString date = entry.Mid(entry.ReverseFind('\\') + 1);
      // A day that did not fit does not end the loop at once: other jobs' days of the same date
      // may still fit, as long as a twentieth of the capacity is left. With a capacity of 700
      // million bytes, trying ends below 35 million. A new date always ends it, so no later date
      // gets ahead of one left out.
      if (m_.full && (m_.room.remaining < m_.room.capacity / 20 || date != previous)) break;
      previous = date;
      // When a new date begins, the last date that reached the medium can get no more days, so it
      // becomes the last complete one. Days of the same date leave the value alone.
      if (m_.lastReached != date) m_.lastComplete = m_.lastReached;
      TakeDay(ArchiveDay(run_, m_).Run(entry), date);
      if (run_.options.disk && run_.disc->Restarted()) break;
      run_.progress.Update();
    }
  } while (run_.options.disk && run_.disc->Restarted() && !run_.userAbort && !run_.errorAbort);
}

void ArchiveMedium::TakeDay(const DayResult& day, const MyCString& dateText) {
  // The room is replaced, not reduced: the day returns the full state, and an undone day has
  // already put its remaining bytes back. The flags below are only ever set here, so a later good
  // day does not clear them; splitDay alone is overwritten.
  m_.room = day.tally.room;
  m_.filesOnMedium += day.tally.files;
  if (day.tally.failed) m_.errorOr = true;
  if (day.tally.error) run_.errorAbort = true;
  if (day.replaced) m_.dayReplaced = true;
  if (day.full) m_.full = true;
  run_.options.splitDay = day.splitDay;
  if (!day.countedDay.IsEmpty()) m_.countedDays.push_back(day.countedDay);
  if (!day.completeDay.IsEmpty()) m_.completeDays.push_back(day.completeDay);
  if (day.onMedium) {
    if (m_.firstDay.IsEmpty()) m_.firstDay = dateText;
    m_.lastReached = dateText;
    ++m_.daysOnMedium;
    if (day.job.job) {
      // A job appears once however many of its days are taken. Days and file counts must be
      // appended together, because MediumSummary reads both with one index.
      auto it = std::find_if(m_.jobs.begin(), m_.jobs.end(), [&](const ArchivedJob& j) { return j.job == day.job.job; });
      if (it == m_.jobs.end()) {
        m_.jobs.push_back(day.job);
      } else {
        it->days.insert(it->days.end(), day.job.days.begin(), day.job.days.end());
        it->fileCounts.insert(it->fileCounts.end(), day.job.fileCounts.begin(), day.job.fileCounts.end());
      }
    }
  }
  const ListOutcome& list = day.list;
  // Nothing is changed at the backup destination yet. The old list and its replacement wait for
  // CarryOutAfterSuccess, while the temporary files are deleted in Finish whatever the outcome.
  if (!list.oldList.IsEmpty()) m_.aFiles.push_back(list.oldList);
  if (!list.replacement.first.IsEmpty()) (list.byCopy ? m_.copyPairs : m_.renamePairs).push_back(list.replacement);
  if (!list.tempFile.IsEmpty()) m_.tempFiles.push_back(list.tempFile);
  if (list.markingError) run_.report.NoteMarkingError(list.markingError);
}

// ---- Completion

void ArchiveMedium::MarkPrimaryBackups(bool countedPass) {
  // Entries of the counted pass are "<date directory>*<kB>" and add a part to the archived volume;
  // those of the other pass are plain directories whose volume becomes fully archived. Only the
  // first line that begins with the day name is changed.
  const std::vector<MyCString>& entries = countedPass ? m_.countedDays : m_.completeDays;
  for (const MyCString& e : entries) {
    MyCString path = e;
    long long kb = 0;
    if (countedPass) {
      const int star = e.Find('*');
      path = e.Left(star);
      kb = ParseIntStr(e.Mid(star + 1));
    }
    RemoveTrailingBackslash(path);
    const int cut = path.ReverseFind('\\');
    const MyCString dir = path.Left(cut);
    const MyCString dayName = path.Mid(cut + 1);
    CStringList* lines = run_.browser.PrimaryBackupLines(dir);
    if (!lines) continue;
    for (POSITION pos = lines->GetHeadPosition(); pos;) {
      // GetNext moves pos on, so the line's own position is kept for SetAt.
      POSITION at = pos;
      MyCString line = lines->GetNext(pos);
      line.TrimLeft();
      line.TrimRight();
      if (line.Left(dayName.GetLength()) != dayName) continue;
      auto& saved = m_.savedLines[Key(dir)];
      // The lines are saved once per destination, before the first change. Both passes share the
      // saved copy, so the second one cannot replace the original lines with those the first has
      // changed.
      if (saved.empty())
        for (POSITION p = lines->GetHeadPosition(); p;) saved.push_back(lines->GetNext(p));
      // The line up to the end of its third word, then the archived volume.
      const std::string& s = line.str();
      size_t p = 0;
      for (int word = 0; word < 3; ++word) {
        while (p < s.size() && s[p] == ' ') ++p;
        while (p < s.size() && s[p] != ' ') ++p;
      }
      // p stands behind the third word, so the search goes back from its last character to the
      // space before it. In "X 12 500 300" p is 8 and the space is at 4, which gives the volume
      // 500.
      size_t third = s.rfind(' ', p - 1);
      const long long volume = ParseIntStr(MyCString(s.substr(third + 1, p - third - 1)));
      MyCString changed(s.substr(0, p));
      MyCString number;
      if (countedPass) {
        long long archived = ParseIntStr(MyCString(s.substr(p))) + kb;
        // With 300 of 500 archived, a part of 150 kB gives "450 A"; a part of 300 kB would give
        // 600 and is cut to 500. The cap matters because the parts are rounded and may overlap.
        if (archived > volume) archived = volume;
        number.Format(" %lld A", archived);
      } else {
        number.Format(" %lld", volume);
      }
      lines->SetAt(at, changed + number);
      break;
    }
  }
}

bool ArchiveMedium::CompleteMedium() {
  // The disc must be finished first: if that fails it becomes an error of the run, and everything
  // below, above all the queued changes, depends on it.
  if (run_.options.disk && !run_.disc->FinishMedium(m_.filesOnMedium)) run_.errorAbort = true;
  if (!m_.extraResult.IsEmpty()) run_.report.results.push_back(m_.extraResult);
  const bool error = run_.errorAbort;
  if (!error && m_.filesOnMedium == 0 && !m_.labelPath.IsEmpty()) DropEmptyMedium();
  m_.errorOr = m_.errorOr || error;
  if (!run_.userAbort && !error && m_.filesOnMedium > 0) run_.ui.Status(LoadStr(2404));
  if (error) MediumErrorText();
  if (run_.userAbort) run_.report.results.push_back(LoadStr(m_.dayReplaced ? 3912 : 2464));
  run_.report.WriteLog(true, false);
  if (!run_.userAbort && !error) CompletionTexts();
  // Only a disc that was read back can be reported as checked (a failed burn is not).
  if (run_.options.disk && run_.disc->Checked()) run_.disc->DiscResultTexts();
  else if (m_.errorOr && !error) run_.report.results.push_back(LoadStr(2156));
  if (!m_.errorOr && FilesInRun() == 0) run_.report.results.push_back(LoadStr(run_.userAbort ? 2161 : 2160));

  // Aborted, failed and empty media all count as no success. Their record is dropped below instead
  // of being registered with the browser.
  const bool success = !run_.userAbort && !error && m_.filesOnMedium > 0;
  if (!success) {
    if (record_ && record_->StoredInDataBase) run_.report.results.push_back(LoadStr(3934));
    record_.reset();
  } else {
    if (run_.options.Marking()) {
      // The counted pass must run first. A day continued from an earlier medium that now fits is
      // in both lists: its part is added, then the second pass writes the full volume without the
      // "A". In the reverse order the "A" would come back on a complete day.
      MarkPrimaryBackups(true);
      MarkPrimaryBackups(false);
    }
    if (!run_.userAbort)
      KeepArchivedMedium();
    else
      run_.report.results.push_back(LoadStr(3913));
  }
  run_.progress.fraction = std::max(run_.progress.fraction.load(), 0.99);
  if (run_.userAbort || error) RestoreSavedLines();
  m_.savedLines.clear();
  NotExportedTexts();
  if (success) {
    CarryOutAfterSuccess();
  } else if (!run_.userAbort && !error && m_.filesOnMedium == 0 && !m_.completeDays.empty()) {
    // Days whose last files went onto earlier media are complete without this medium.
    if (run_.options.Marking()) MarkPrimaryBackups(false);
    // Marking has to come before this call, which empties completeDays.
    CarryOutAfterSuccess();
  }
  // Asked only after the queued changes, because writing the archived markers can itself raise the
  // marking error. The result is false only when a successful medium has such an error and several
  // media are allowed.
  const bool result = !(run_.report.markingError && success) || ReportMarkingError();
  MediumSummary();
  return result;
}

void ArchiveMedium::DropEmptyMedium() {
  DeleteFile_(m_.labelPath, 100);
  // The folder goes only if this medium made it; one that was there before, or that held a label,
  // stays.
  if (!m_.labelExisted && !m_.destExisted) RemoveDir(GetWithoutTrailingBackslash(run_.dest));
}

void ArchiveMedium::MediumErrorText() {
  DWORD code = run_.report.firstError ? run_.report.firstError : GetLastError();
  // Without any known code 40 is used and also set as the last error, so the message never shows
  // an error number of zero.
  if (!code) {
    code = 40;
    SetLastError(code);
  }
  MyCString text;
  text.Format("%s (%u) %s", static_cast<LPCTSTR>(LoadStr(2155)), static_cast<unsigned>(code),
              static_cast<LPCTSTR>(GetErrorText(code)));
  run_.report.results.push_back(text);
}

void ArchiveMedium::CompletionTexts() {
  if (m_.full) {
    if (!run_.options.SeveralMedia() && m_.filesOnMedium > 0) {
      run_.report.results.push_back(".");
      for (UINT id : {2731u, 2732u, 2733u, 2731u}) run_.report.results.push_back(LoadStr(id));
      run_.report.WriteLog(false, false);
    }
    run_.report.results.push_back(LoadStr(2465));
  }
  // If the medium did not fill up, the last date reached is complete too. Otherwise lastComplete
  // stays at the date before: when the third of three dates no longer fits completely, the text
  // names the first to the second, and the third is reported separately below.
  if (!m_.full) m_.lastComplete = m_.lastReached;
  if (!m_.lastComplete.IsEmpty()) {
    MyCString text;
    if (m_.firstDay != m_.lastComplete)
      text.Format(static_cast<LPCTSTR>(LoadStr(2466)), static_cast<LPCTSTR>(DisplayDate(m_.firstDay)),
                  static_cast<LPCTSTR>(DisplayDate(m_.lastComplete)));
    else
      text.Format(static_cast<LPCTSTR>(LoadStr(2467)), static_cast<LPCTSTR>(DisplayDate(m_.firstDay)));
    run_.report.results.push_back(text);
  }
  if (!m_.lastReached.IsEmpty() && m_.lastReached != m_.lastComplete) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2468)), static_cast<LPCTSTR>(DisplayDate(m_.lastReached)));
    run_.report.results.push_back(text);
  }
}

void ArchiveMedium::KeepArchivedMedium() {
  // The record moves to the browser, so its lasting fields are copied before that. MediaID and
  // DatPath are left out because Run and WriteLabel set them anew for each medium.
  auto next = std::make_unique<ArchiveMediumRecord>();
  next->Time = record_->Time;
  next->Comment = record_->Comment;
  next->StoredInDataBase = record_->StoredInDataBase;
  next->Index = record_->Index;
  run_.browser.RegisterArchivedMedium(std::move(record_), m_.jobs);
  record_ = std::move(next);  // the template of a further medium
}

void ArchiveMedium::RestoreSavedLines() {
  for (auto& [dest, saved] : m_.savedLines) {
    CStringList* lines = run_.browser.PrimaryBackupLines(MyCString(dest));
    if (!lines) continue;
    // The list object belongs to the browser and is kept; only its lines are replaced by the saved
    // ones.
    lines->RemoveAll();
    for (const MyCString& l : saved) lines->AddTail(l);
  }
}

void ArchiveMedium::NotExportedTexts() {
  // From 20 files on, one line with the count and the first error stands for them all; up to 19
  // are listed one by one.
  if (run_.report.notExported.size() >= 20) {
    MyCString text;
    text.Format(static_cast<LPCTSTR>(LoadStr(2475)), static_cast<int>(run_.report.notExported.size()));
    run_.report.results.push_back(text + " " + GetErrorText(run_.report.firstError));
  } else if (!run_.report.notExported.empty()) {
    run_.report.results.push_back(LoadStr(2474));
    run_.report.results.insert(run_.report.results.end(), run_.report.notExported.begin(), run_.report.notExported.end());
  }
}

bool ArchiveMedium::ReportMarkingError() {
  run_.report.results.push_back(LoadStr(2734));
  MyCString text;
  text.Format("Error %u: %s", static_cast<unsigned>(run_.report.markingError), static_cast<LPCTSTR>(GetErrorText(run_.report.markingError)));
  run_.report.results.push_back(text);
  if (run_.options.SeveralMedia()) run_.report.results.push_back(LoadStr(2735));
  run_.ui.Show(WrapText(LoadStr(2734), 65) + "\n" + (run_.options.SeveralMedia() ? LoadStr(2735) : MyCString()) + "\n\n" + GetErrorText(run_.report.markingError));
  // False with several media, which Run passes on to its caller; with a single medium the error is
  // reported but the result stays true.
  return !run_.options.SeveralMedia();
}

void ArchiveMedium::CarryOutAfterSuccess() {
  // Old lists are deleted before the replacements are put in place; the other way round, a new
  // list with the same name would be deleted. A failed deletion is reported and the rest goes on.
  for (const MyCString& a : m_.aFiles) {
    if (!DeleteFile_(a, 100)) {
      const DWORD code = GetLastError();
      MyCString text;
      text.Format("**  (2) A-File >%s< could not be deleted (Error %u)", static_cast<LPCTSTR>(a), static_cast<unsigned>(code));
      run_.report.AddError(text, code);
    }
  }
  m_.aFiles.clear();
  for (const Pair& p : m_.renamePairs) RenameOver(p.first, p.second);
  for (const Pair& p : m_.copyPairs) CopyFileViaTemp(p.first, p.second);
  m_.renamePairs.clear();
  m_.copyPairs.clear();
  for (const MyCString& day : m_.completeDays) {
    SetFileAttribute(day, 0, 0x20);
    // A zero code would read as "no marking error" in CompleteMedium, so a failure without a code
    // is noted as ERROR_WRITE_PROTECT.
    if (!WriteArchivedMarker(day)) run_.report.NoteMarkingError(GetLastError() ? GetLastError() : ERROR_WRITE_PROTECT);
  }
  // Emptying the queues keeps a second call from carrying out the same changes again.
  m_.completeDays.clear();
  m_.countedDays.clear();
}

void ArchiveMedium::MediumSummary() {
  for (const ArchivedJob& job : m_.jobs) {
    run_.report.summary.push_back(MyCString());
    run_.report.summary.push_back(MyCString(" Path: ") + job.destPath);
    int total = 0;
    for (size_t i = 0; i < job.days.size(); ++i) {
      MyCString line;
      line.Format("      %s %5d Files", static_cast<LPCTSTR>(job.days[i].Format("%Y-%m-%d")), job.fileCounts[i]);
      run_.report.summary.push_back(line);
      total += job.fileCounts[i];
    }
    MyCString line;
    line.Format("      Totally  %7d Files", total);
    run_.report.summary.push_back(line);
  }
  if (!m_.jobs.empty()) run_.report.summary.push_back(MyCString());
  if (run_.options.disk) run_.disc->AppendVerifyLines();
}

// Cleans up after the medium whatever its outcome, so it must run after CompleteMedium, which may
// still need the temporary files for the queued renames and copies.
void ArchiveMedium::Finish() {
  for (const MyCString& f : m_.tempFiles) DeleteFile_(f, 100);
  m_.tempFiles.clear();
  const MyCString work = WorkDirectory();
  // An empty path means there is no work folder, and a forced tree deletion must not be started
  // with it.
  if (!work.IsEmpty()) LoescheDirKomplettForce(work, nullptr, TRUE);
  run_.report.WriteLog(true, false);
  // The hint is for a run limited to one medium that filled up after files were archived; an abort
  // or error has its own texts. It is added after the first WriteLog call, so the log is written
  // once more below.
  if (m_.full && !run_.options.SeveralMedia() && FilesInRun() > 0 && !run_.errorAbort && !run_.userAbort) {
    MyCString hint = LoadStr(2476);
    if (!run_.options.numbered) hint += LoadStr(2829);
    run_.report.results.push_back(hint);
  }
  run_.report.WriteLog(false, false);
  run_.report.WriteCopyLog();
  if (run_.options.disk) {
    run_.disc->CloseAfterMedium();
  }
  run_.progress.fraction = 1.0;
  run_.ui.Progress(1.0);
}

}  // namespace archiving
