/*
 * Brings the history of a job's current database part in line with the day directories at the
 * destination. ReadHistory loads the history lines, CheckDays drops days whose directory has
 * vanished and recomputes volumes, and Rewrite produces a new part from the result, also cutting
 * the removed days' versions from the file entries. The steps share history_, removedDays_ and the
 * change flags, so they must run in this order. The part is replaced only if something changed and
 * the new copy was read and written completely.
 */
#include "maintenance/history_update.h"

#include <vector>

#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "base/waits.h"
#include "base/day_numbers.h"
#include "catalog/database_format.h"
#include "catalog/entry_line.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "catalog/volume_to_archive.h"
#include "fileio/file_queries.h"
#include "maintenance/batch_file.h"
#include "maintenance/batch_text.h"
#include "maintenance/database_thinning.h"
#include "maintenance/maintenance_app.h"
#include "maintenance/maintenance_program.h"
#include "maintenance/work_files.h"
#include "platform/errors/errors.h"
#include "platform/service/service.h"

namespace maintenance {
namespace {

using platform::service::EVENTLOG_ERROR_TYPE;
using platform::service::EVENTLOG_WARNING_TYPE;

constexpr int kOpenTries = 10;
bool StartsWithText(const std::string& line, const char* prefix) { return StartsWithNoCase(line.c_str(), prefix) != FALSE; }

// Opens the part, waiting out other programs that hold it.
bool OpenPart(CInFile& in, const MyCString& path) {
  // Tries up to kOpenTries times, waiting only after access-denied or sharing errors; other errors
  // return at once.
  for (int attempt = 1;; ++attempt) {
    if (in.Init(path)) return true;
    DWORD e = GetLastError();
    if ((e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) || attempt >= kOpenTries) return false;
    WaitMilliseconds(kConflictWaitMs);
    // The wait may change the last error, so the code of the failed open is put back.
    SetLastError(e);
  }
}

enum class DayState { Present, Vanished, Unreadable };

DayState CheckDay(const MyCString& dayDir) {
  std::vector<DirEntry> entries;
  switch (ListDirectory(dayDir, entries)) {
    case Listing::Listed:
      // A directory that exists but is empty counts as vanished, just like a missing one.
      return entries.empty() ? DayState::Vanished : DayState::Present;
    case Listing::Missing:
      return DayState::Vanished;
    case Listing::Failed:
      break;
  }
  return DayState::Unreadable;
}

class HistoryUpdate {
 public:
  explicit HistoryUpdate(CCXMaintenanceApp& app) : app_(app) {}

  void Run() {
    // Only the first line is looked at: with this keyword there every day is checked, otherwise
    // just the days named in the block.
    checkAll_ = !app_.Block().lines.empty() && HasKeyword(app_.Block().lines.front(), kKeyChkPres);
    const MyCString dataDir = GetJobDataBaseDir(&app_.Loop().jobRecord);
    const MyCString name = GetDataBaseFilePathOfPart(dataDir, -1);
    if (name.IsEmpty() || name == kZipDataBaseCopyName) return;
    path_ = dataDir + name;
    app_.Trace("Updating History in >" + path_ + "<");
    if (!ReadHistory()) return;

    destination_ = GetDestPath(&app_.Loop().jobRecord, TRUE);
    // A destination starting with '-' is not handled here, and the part stays as it is.
    if (!destination_.IsEmpty() && destination_[0] == '-') return;
    destination_ = GetWithTrailingBackslash(destination_);
    if (!CheckDays()) return;
    // Without a change the part is not rewritten and keeps its time stamp.
    if (!removedLines_ && !volumesChanged_) return;
    if (!Rewrite()) return;
    // Sent only after the new part is in place, and not when lines were merely removed.
    if (volumesChanged_) SendDisplayCommand(140 + app_.Start().parSet);
    app_.Block().clearPostponed = TRUE;
  }

 private:
  // Records a failure and gives the block back for another run; withError decides whether the
  // event carries the error text.
  void Warn(DWORD id, const char* position, const MyCString& what, const MyCString& text, DWORD e, bool withError) {
    app_.Block().lastError = e;
    if (withError)
      app_.Event(EVENTLOG_WARNING_TYPE, id, {what, position, ErrorText(e)});
    else
      app_.Event(EVENTLOG_WARNING_TYPE, id, {what, position});
    app_.Trace(text + app_.WillRetrySuffix(), TRUE);
    app_.Block().returnBlock = TRUE;
  }

  // Reports a part whose content can't be used. Unlike Warn it does not set returnBlock, since the
  // same content would fail again.
  void FormatError(const char* position, const char* what) {
    app_.Event(EVENTLOG_ERROR_TYPE, EV_DB_FORMAT, {path_, position});
    app_.Trace("Error in >" + path_ + "<: " + what, TRUE);
  }

  // Fills format_ and history_, and returns false after reporting if the part can't be used. The
  // section runs from its heading to the next '#' line or the end of the file.
  bool ReadHistory() {
    CInFile in;
    if (!OpenPart(in, path_)) {
      DWORD e = GetLastError();
      Warn(EV_DB_OPEN, "1", path_, "Error " + ErrorText(e) + " opening file >" + path_ + "<", e, true);
      return false;
    }
    if (in.m_bEOF) {
      in.Close();
      Warn(EV_DB_FORMAT, "1", path_, "Error in >" + path_ + "<: file is empty", 0, false);
      return false;
    }
    FileLineInput input(in);
    std::string line;
    input.Next(line);
    if (!dbformat::HasHeaderText(MyCString(line))) {
      in.Close();
      FormatError("2", "missing identifier line");
      return false;
    }
    format_ = dbformat::ParseFormatNumber(MyCString(line));
    if (!dbformat::IsKnownFormat(format_)) {
      in.Close();
      FormatError("3", "non readable format");
      return false;
    }
    bool found = false;
    while (!found && input.Next(line)) found = StartsWithText(line, dbformat::kPrimaryBackupsHeading);
    if (!found) {
      in.Close();
      FormatError("4", "unexpected end of file");
      return false;
    }
    while (input.Next(line)) {
      if (!line.empty() && line[0] == '#') break;
      // Blank lines are not kept, so a rewritten part has none in this section.
      if (!line.empty()) history_.push_back(line);
    }
    // A read that broke off shows up only here; going on would treat a shortened history as the
    // whole one.
    if (!in.Close()) {
      DWORD e = GetLastError();
      Warn(EV_DB_OPEN, "1", path_, "Error " + ErrorText(e) + " reading file >" + path_ + "<", e, true);
      return false;
    }
    return true;
  }

  // True if an update line's operand begins with the day, so "2024-03-05" also matches an operand
  // with more text after it.
  bool Applies(const std::string& day) const {
    for (const auto& entry : app_.Block().lines)
      if (HasKeyword(entry, kKeyUpdBVol) && StartsWithNoCase(OperandOf(entry).c_str(), day.c_str())) return true;
    return false;
  }

  // The destination root must be readable and hold something before any day may vanish.
  bool DestinationReadable() {
    std::vector<DirEntry> entries;
    Listing l = ListDirectory(destination_, entries);
    if (l == Listing::Listed && !entries.empty()) return true;
    // An empty root sets no error of its own, so it is reported as not ready.
    DWORD e = l == Listing::Listed ? ERROR_NOT_READY : GetLastError();
    app_.Block().lastError = e ? e : ERROR_NOT_READY;
    app_.ReturnBlockForLaterRun();
    app_.Trace("Cannot read destination >" + destination_ + "< (Error " + ErrorText(app_.Block().lastError) +
                   ") - history not checked" + app_.WillRetrySuffix(),
               TRUE);
    return false;
  }

  bool CheckDays() {
    // The destination is tested once, just before the first day that needs checking; if no line
    // applies it is not read at all.
    bool rootChecked = false;
    std::vector<std::string> kept;
    for (const std::string& original : history_) {
      std::string line = original;
      line.erase(0, line.find_first_not_of(' '));
      std::string day = line.substr(0, line.find(' '));
      // A short first word could be the beginning of a longer operand, as "2024" is of
      // "2024-03-05"; the placeholder prevents such a match in Applies.
      if (day.size() < 10) day = "xxxx";
      const bool upd = Applies(day);
      if (upd || checkAll_) {
        if (!rootChecked && !DestinationReadable()) return false;
        rootChecked = true;
        const MyCString dayDir = destination_ + day.c_str();
        DayState state = CheckDay(dayDir);
        if (state == DayState::Unreadable) {
          app_.Block().lastError = GetLastError();
          app_.ReturnBlockForLaterRun();
          app_.Trace("Cannot read >" + dayDir + "< (Error " + ErrorText(app_.Block().lastError) + ") - history kept" +
                         app_.WillRetrySuffix(),
                     TRUE);
          // Gives up the whole pass: history_ is not swapped, and days already found vanished are
          // not written out.
          return false;
        }
        if (state == DayState::Vanished) {
          // "2024-03-05" becomes the key "240305" and then a day number, which Rewrite compares
          // with the versions' backup days. The length test keeps the placeholder out.
          if (day.size() >= 10) removedDays_.insert(ParseYyMmDd(DayKeyOfDate(day).c_str()));
          app_.Trace("   Removing History Entry " + MyCString(day));
          removedLines_ = true;
          continue;
        }
        if (upd && RecomputeVolumes(dayDir, line)) {
          kept.push_back(line);
          continue;
        }
      }
      // Lines without new volumes go back exactly as read, leading spaces included.
      kept.push_back(original);
    }
    history_.swap(kept);
    return true;
  }

  // TRUE when the line got other volumes.
  bool RecomputeVolumes(const MyCString& dayDir, std::string& line) {
    size_t first = line.find(' ');
    size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    // A line with fewer than two spaces has no volume fields to replace.
    if (second == std::string::npos) return false;
    // Rounds to the nearest kilobyte: 1535 bytes give 1, 1536 give 2.
    const ULONGLONG kb = (GetSizeKomplett(dayDir) + 512) / 1024;
    // The first two fields stay as they are; everything after the second space is built anew.
    std::string updated = line.substr(0, second + 1) + std::to_string(kb) + " ";
    if (!line.empty() && line.back() == 'A') {
      // A line with nothing archived yet keeps its 0, and the search for the volume still to
      // archive is saved.
      if (line.size() >= 4 && line.compare(line.size() - 4, 4, " 0 A") == 0) {
        updated += "0 A";
      } else {
        BOOL hasList = FALSE;
        const long long toArchive = GetVolumeToArchive(dayDir, hasList);
        // With 500 in all and 120 still to archive the line ends in "500 380 A". The result is
        // held between 0 and the total: 600 to archive would give -100 and becomes 0, as does a
        // directory without a list.
        long long archived = static_cast<long long>(kb) - toArchive;
        if (archived < 1 || !hasList) archived = 0;
        if (archived > static_cast<long long>(kb)) archived = static_cast<long long>(kb);
        updated += std::to_string(archived) + " A";
      }
    } else {
      // Without the closing 'A' the total is written twice, as in "500 500".
      updated += std::to_string(kb);
    }
    // Equal text must not set volumesChanged_, or each run would rewrite the part.
    if (updated == line) return false;
    line = updated;
    volumesChanged_ = true;
    return true;
  }

  // Reads the part a second time and writes the edited copy beside it. On every failure the old
  // part stays and Warn gives the block back.
  bool Rewrite() {
    // Set before the work copy is made, so that a stop does not fall between writing and
    // replacing.
    app_.Stop().safePoint.Set(false);
    const MyCString temp = WorkCopyOf(path_);
    CInFile in;
    if (!OpenPart(in, path_)) {
      DWORD e = GetLastError();
      Warn(EV_DB_OPEN, "2", path_, "Error " + ErrorText(e) + " opening input file >" + path_ + "<", e, true);
      return false;
    }
    COutFile out;
    if (!OpenWorkCopy(out, temp, 100000)) {
      DWORD e = GetLastError();
      in.Close();
      Warn(EV_DB_OPEN, "3", temp, "Error " + ErrorText(e) + " opening output file >" + temp + "<", e, true);
      return false;
    }
    FileLineInput input(in);
    FileLineOutput output(out);
    CopyEdited(input, output);
    const bool readOk = in.Close() != FALSE;
    // Saved now because closing the output can overwrite the last error.
    DWORD readError = readOk ? 0 : GetLastError();
    if (!out.Close() || !readOk) {
      // The new part is not complete (a full disk, a read that broke off): the old one stays.
      DWORD e = readOk ? GetLastError() : readError;
      DeleteFile_(temp, 100);
      Warn(EV_DB_OPEN, "3", temp, "Error " + ErrorText(e) + " writing output file >" + temp + "<", e, true);
      return false;
    }
    if (!ReplaceFileWith(temp, path_)) {
      DWORD e = GetLastError();
      DeleteFile_(temp, 100);
      Warn(EV_DB_UPDATE, "2", path_, "Error " + ErrorText(e) + " renaming file >" + path_ + "<", e, true);
      return false;
    }
    return true;
  }

  // Copies through the history heading, writes history_ in place of the old section, then copies
  // on to the files heading, after which each entry line is checked for versions of removed days.
  void CopyEdited(LineInput& in, LineOutput& out) {
    std::string line;
    while (in.Next(line)) {
      out.Write(line);
      if (StartsWithText(line, dbformat::kPrimaryBackupsHeading)) break;
    }
    for (const auto& h : history_) out.Write(h);
    bool more = false;
    while ((more = in.Next(line))) {
      if (!line.empty() && line[0] == '#') break;
    }
    // The old section ran to the end of the file, so no file entries follow.
    if (!more) return;
    // This '#' line ended the skipping and has been read already; it must be written here or it
    // would be lost. It may itself be the files heading, in which case the next loop does nothing.
    out.Write(line);
    while (!StartsWithText(line, dbformat::kFilesHeading) && in.Next(line)) out.Write(line);
    // A negative format number is parsed as the current format.
    const int format = format_ < 0 ? dbformat::kFormatNumber : format_;
    dbformat::EntryLine entry;
    while (in.Next(line)) {
      if (entry.Parse(line, format)) {
        for (const dbformat::EntryDamage& d : entry.Damage())
          app_.Trace("Damaged entry left out in >" + path_ + "<: >" + MyCString(entry.Name()) + "<, " +
                         MyCString(dbformat::DescribeDamage(d)),
                     TRUE);
        CutVersionsOfDays(entry, removedDays_);
        // Lines are rebuilt only if the entry changed; others, and those that don't parse, are
        // copied as read.
        if (entry.Changed()) line = entry.Build();
      }
      out.Write(line);
    }
  }

  CCXMaintenanceApp& app_;
  MyCString path_;
  MyCString destination_;
  int format_ = -1;
  bool checkAll_ = false;
  bool removedLines_ = false;
  bool volumesChanged_ = false;
  // First the lines as read, after CheckDays the lines to write.
  std::vector<std::string> history_;
  std::unordered_set<DayNumber> removedDays_;
};

}  // namespace

// Returns true if at least one version went. An empty set returns early, so a run that only
// changed volumes does not search the versions.
bool CutVersionsOfDays(dbformat::EntryLine& entry, const std::unordered_set<DayNumber>& days) {
  if (days.empty()) return false;
  return entry.RemoveVersions([&](const dbformat::VersionStamp& v) { return days.count(v.backupDay) != 0; }) > 0;
}

void UpdateHistory(CCXMaintenanceApp& app) { HistoryUpdate(app).Run(); }

}  // namespace maintenance
