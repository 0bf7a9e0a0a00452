/*
 * Deletes listed date directories that hold no backup content, after taking their days out of the
 * history of the database part beside them. Run first tests every listed path with
 * DirHoldsContent, then works through the empty ones in groups of one parent. For each group
 * RewriteHistory writes an edited work copy, ReplacePart swaps it in, and only then does
 * HandleGroup delete the directories. This order matters: a deletion that fails leaves a directory
 * without a history line, not a history line without its directory. The first failing group ends
 * the run and gives the block back.
 */
#include "maintenance/empty_directories.h"

#include <cstring>
#include <set>
#include <vector>

#include "base/date_texts.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "base/waits.h"
#include "catalog/database_format.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "catalog/destination_files.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/tree_deletion.h"
#include "maintenance/batch_file.h"
#include "maintenance/batch_text.h"
#include "maintenance/line_streams.h"
#include "maintenance/maintenance_app.h"
#include "maintenance/work_files.h"
#include "platform/errors/errors.h"
#include "platform/service/service.h"
#include "zipfile/zip_archive_interface.h"

namespace maintenance {
namespace {

using platform::service::EVENTLOG_ERROR_TYPE;
using platform::service::EVENTLOG_WARNING_TYPE;

constexpr int kReplaceTries = 6;
bool EqualsNoCase(const std::string& a, const char* b) { return a.size() == strlen(b) && StartsWithNoCase(a.c_str(), b); }

bool ContainsNoCase(const std::string& text, const char* part) {
  const size_t n = strlen(part);
  for (size_t i = 0; i + n <= text.size(); ++i)
    if (StartsWithNoCase(text.c_str() + i, part)) return true;
  return false;
}

MyCString ParentOf(const MyCString& path) { return path.Left(path.ReverseFind('\\')); }
// Without a backslash ReverseFind gives -1, so Mid(0) returns the whole name.
MyCString LastComponentOf(const MyCString& path) { return path.Mid(path.ReverseFind('\\') + 1); }

// The first ZIP part of a date directory holds only bookkeeping files.
DirContent ZipPartContent(CCXMaintenanceApp& app, const MyCString& zipPath) {
  // Where transfers are costly the archive is not fetched, and the directory counts as holding
  // content. Each doubtful outcome in this method falls to that side, because Empty leads to
  // deletion.
  if (FileSystemFor(zipPath).Characteristics().costlyTransfers) return DirContent::Holds;
  MyCString local;
  if (!FetchFileToTemp(app, zipPath, local)) return DirContent::Holds;
  StringArray names;
  BOOL listed;
  {
    // The inner scope destroys the archive object before the local copy is deleted, so it can't
    // still hold the file open.
    CZipArchiveInterface zip(app.Start().tempDir);
    listed = zip.ListZipFileNames(names, local);
  }
  DeleteFile_(local, 100);
  if (!listed) return DirContent::Holds;
  for (int i = 0; i < names.GetCount(); ++i) {
    const std::string name = MyCString(names.GetAt(i)).str();
    // A name with a path in it is content even if its last component is a bookkeeping name.
    if (name.find_first_of("\\/") != std::string::npos || !IsBookkeepingName(name)) return DirContent::Holds;
  }
  return DirContent::Empty;
}

// One group of listed directories under the same parent.
struct Group {
  MyCString parent;
  std::vector<MyCString> dirs;
  // Days of the directories in dirs whose names are valid dates; may be smaller than dirs.
  std::set<std::string> days;  // "%Y-%m-%d"
};

class EmptyDirRemoval {
 public:
  explicit EmptyDirRemoval(CCXMaintenanceApp& app) : app_(app) {}

  void Run() {
    std::vector<MyCString> empty;
    for (const auto& line : app_.Block().lines) {
      if (!HasKeyword(line, kKeyDirToCh)) continue;
      const MyCString path = GetWithoutTrailingBackslash(MyCString(OperandOf(line)));
      if (IsEmpty(path)) empty.push_back(path);
    }
    // Ends because TakeGroup always removes at least the front path from the list.
    while (!empty.empty()) {
      app_.Stop().safePoint.Set(false);
      Group group = TakeGroup(empty);
      if (!HandleGroup(group)) return;
    }
    if (!app_.Block().returnBlock) app_.Block().clearPostponed = TRUE;
  }

 private:
  bool IsEmpty(const MyCString& path) {
    DirContent c = DirHoldsContent(app_, path, 0);
    // A missing directory stays a candidate, so that its history line can still go, but only if
    // its parent proves readable.
    if (c == DirContent::Missing) c = ParentReadable(path) ? DirContent::Empty : DirContent::Unreadable;
    if (c == DirContent::Unreadable) {
      app_.Block().lastError = GetLastError() ? GetLastError() : ERROR_NOT_READY;
      app_.ReturnBlockForLaterRun();
      app_.Trace("Cannot read >" + path + "< (Error " + ErrorText(app_.Block().lastError) + ") - kept" + app_.WillRetrySuffix(),
                 TRUE);
    }
    return c == DirContent::Empty;
  }

  // A gone directory only counts as empty when the destination beside it is really there.
  static bool ParentReadable(const MyCString& path) {
    std::vector<DirEntry> entries;
    // ListDirectory's own error code is left standing for the caller to report.
    if (ListDirectory(ParentOf(path), entries) != Listing::Listed) return false;
    if (!entries.empty()) return true;
    // An empty parent may be a destination that is not connected, so it is reported as not ready
    // instead of letting the history lose its days.
    SetLastError(ERROR_NOT_READY);
    return false;
  }

  static Group TakeGroup(std::vector<MyCString>& paths) {
    Group g;
    g.parent = ParentOf(paths.front());
    std::vector<MyCString> rest;
    for (const auto& p : paths) {
      if (ParentOf(p) != g.parent) {
        rest.push_back(p);
        continue;
      }
      g.dirs.push_back(p);
      const MyCString name = LastComponentOf(p);
      // Only the first ten characters form the day, so a name with a suffix after "2024-03-05"
      // still yields that day. A directory without a valid date is grouped and deleted, but
      // removes no history line.
      if (dbformat::IsValid(ParseDate(name))) g.days.insert(name.str().substr(0, 10));
    }
    paths.swap(rest);
    return g;
  }

  void GiveBack(DWORD e) {
    // A failure that left no error code still gets a nonzero one.
    app_.Block().lastError = e ? e : 40;
    app_.Block().returnBlock = TRUE;
  }

  // FALSE ends the operation (the block comes back).
  bool HandleGroup(const Group& group) {
    MyCString destination = GetDestPath(&app_.Loop().jobRecord, TRUE);
    MyCString dbDir = group.parent;
    // Directories directly under the job's destination use the path from GetDestPath, so the part
    // is looked up there and not under the parent as it was listed.
    if (IsSamePath(group.parent, app_.Loop().jobRecord.DestPath)) dbDir = GetWithoutTrailingBackslash(destination);
    const MyCString name = GetDataBaseFilePathOfPart(GetWithTrailingBackslash(dbDir), -1);
    if (name.IsEmpty() || name == kZipDataBaseCopyName) return true;  // no history here: the group stays
    const MyCString part = GetWithTrailingBackslash(dbDir) + name;
    // Must come before the loop: if the history can't be rewritten, no directory of the group is
    // touched.
    if (!RewriteHistory(group, part)) return false;
    for (const auto& dir : group.dirs) {
      StringArray messages;
      if (LoescheDatDir(dir, &messages, nullptr, GetWithTrailingBackslash(destination))) {
        app_.Loop().versionsDeleted = 1;
        app_.Trace("   Directory >" + dir + "< removed");
        continue;
      }
      GiveBack(GetLastError());
      app_.Event(EVENTLOG_ERROR_TYPE, EV_DELETE, {"6", dir, ErrorText(app_.Block().lastError)});
      for (int i = 0; i < messages.GetCount(); ++i) app_.Trace(messages.GetAt(i), TRUE);
      return false;
    }
    return true;
  }

  bool RewriteHistory(const Group& group, const MyCString& part) {
    // Time and size are taken before the part is read, so a change made by another program during
    // the copy is noticed in ReplacePart.
    const TimeValue time = GetFileTime(part);
    const ULONGLONG size = GetFileSize_(part);
    const MyCString temp = WorkCopyOf(part);
    CInFile in;
    if (!in.Init(part)) {
      DWORD e = GetLastError();
      // No part means no history to correct, and the directories may still go.
      if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return true;
      GiveBack(e);
      app_.Trace("Error " + ErrorText(e) + " opening file >" + part + "<" + app_.WillRetrySuffix(), TRUE);
      return false;
    }
    COutFile out;
    if (!OpenWorkCopy(out, temp, 100000)) {
      DWORD e = GetLastError();
      in.Close();
      GiveBack(e);
      app_.Trace("Error " + ErrorText(e) + " opening file >" + temp + "<" + app_.WillRetrySuffix(), TRUE);
      return false;
    }
    FileLineInput input(in);
    FileLineOutput output(out);
    const bool leftOut = CopyWithoutDays(input, output, group.days);
    const bool readOk = in.Close() != FALSE;
    // The read error is saved at once, because closing the output can overwrite it.
    const DWORD readError = readOk ? 0 : GetLastError();
    const bool written = out.Close() != FALSE;
    const DWORD writeError = written ? 0 : GetLastError();
    // Nothing was left out, so the part keeps its file and time stamp and the work copy is
    // dropped.
    if (!leftOut && readOk && written) {
      DeleteFile_(temp, 100);
      return true;
    }
    if (!readOk || !written) {
      // If both sides failed, the write error is the one reported.
      const DWORD e = written ? readError : writeError;
      DeleteFile_(temp, 100);
      GiveBack(e);
      app_.Event(EVENTLOG_ERROR_TYPE, EV_WRITE, {"5", temp, ErrorText(app_.Block().lastError)});
      app_.Trace("(5) Error " + ErrorText(app_.Block().lastError) + " writing to file >" + temp + "<", TRUE);
      return false;
    }
    app_.Loop().versionsDeleted = 1;
    return ReplacePart(part, temp, time, size);
  }

  // Puts the work copy in place of the part, or deletes it and gives the block back. Only
  // access-denied and sharing conflicts are waited out: with kReplaceTries at 6 there are up to
  // six tries and five waits between them.
  bool ReplacePart(const MyCString& part, const MyCString& temp, const TimeValue& time, ULONGLONG size) {
    for (int attempt = 1;; ++attempt) {
      // Checked again before each try, since the part may change during a wait; replacing it then
      // would lose the other program's changes.
      if (GetFileTime(part) != time || GetFileSize_(part) != size) {
        app_.Event(EVENTLOG_WARNING_TYPE, EV_CHANGED_BY_OTHER, {"", part});
        app_.Trace("File >" + part + "< not updated because it is changed by other application", TRUE);
        DeleteFile_(temp, 100);
        GiveBack(ERROR_SHARING_VIOLATION);
        return false;
      }
      if (ReplaceFileWith(temp, part)) return true;
      const DWORD e = GetLastError();
      if ((e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) || attempt >= kReplaceTries) {
        GiveBack(e);
        app_.Event(EVENTLOG_ERROR_TYPE, EV_RENAME, {"2", temp, ErrorText(app_.Block().lastError)});
        app_.Trace("(2) Error " + ErrorText(app_.Block().lastError) + " renaming file >" + temp + "<", TRUE);
        DeleteFile_(temp, 100);
        return false;
      }
      WaitMilliseconds(kConflictWaitMs);
    }
  }

  // The part without the history lines of `days`; TRUE when a line was left out.
  static bool CopyWithoutDays(LineInput& in, LineOutput& out, const std::set<std::string>& days) {
    // Works in three stretches: everything through the heading is copied, history lines are
    // filtered up to the next '#' line, and the rest is copied unchanged. Without the heading the
    // result is a plain copy and leftOut stays false.
    std::string line;
    bool inHistory = false, leftOut = false;
    while (in.Next(line)) {
      if (!inHistory) {
        out.Write(line);
        inHistory = StartsWithNoCase(line.c_str(), dbformat::kPrimaryBackupsHeading) != FALSE;
        continue;
      }
      if (!line.empty() && line[0] == '#') {
        out.Write(line);
        break;
      }
      // The day must stand at the very start of the line; "2024-03-05 ..." is dropped when the set
      // holds "2024-03-05", while shorter lines are kept.
      if (line.size() >= 10 && days.count(line.substr(0, 10)) && dbformat::IsValid(ParseDate(line.substr(0, 10).c_str()))) {
        leftOut = true;
        continue;
      }
      out.Write(line);
    }
    while (in.Next(line)) out.Write(line);
    return leftOut;
  }

  CCXMaintenanceApp& app_;
};

}  // namespace

bool IsBookkeepingName(const std::string& name) {
  return EqualsNoCase(name, kControlFileName) || EqualsNoCase(name, kArchivedMarkerName) ||
         ContainsNoCase(name, kDataBaseFilePrefix);
}

DirContent DirHoldsContent(CCXMaintenanceApp& app, const MyCString& path, int level) {
  std::vector<DirEntry> entries;
  switch (ListDirectory(path, entries)) {
    case Listing::Missing:
      // Below the top level a directory that has gone meanwhile holds nothing; at the top the
      // caller needs to know, to check the parent.
      return level == 0 ? DirContent::Missing : DirContent::Empty;
    case Listing::Failed:
      return DirContent::Unreadable;
    case Listing::Listed:
      break;
  }
  std::vector<MyCString> subdirectories;
  bool zipPart = false;
  for (const auto& entry : entries) {
    if (entry.directory) {
      subdirectories.push_back(GetWithTrailingBackslash(path) + entry.name.c_str());
    } else if (level > 0) {
      return DirContent::Holds;
    } else if (EqualsNoCase(entry.name, kZipDataBaseCopyName)) {
      // Remembered only, since opening the archive is the costly step and a later entry may settle
      // the matter.
      zipPart = true;
    } else if (!IsBookkeepingName(entry.name)) {
      return DirContent::Holds;
    }
  }
  for (const auto& sub : subdirectories) {
    // Level 1 is passed at every depth, so a bookkeeping name counts as content anywhere below the
    // date directory.
    DirContent c = DirHoldsContent(app, sub, 1);
    if (c == DirContent::Holds || c == DirContent::Unreadable) return c;
  }
  // Reached only at level 0, because at level 1 any file has already returned Holds.
  if (zipPart) return ZipPartContent(app, GetWithTrailingBackslash(path) + kZipDataBaseCopyName);
  return DirContent::Empty;
}

void RemoveEmptyDirs(CCXMaintenanceApp& app) {
  // Declared first so that the work folder outlasts the whole run.
  BlockWorkFolder folder(app);
  EmptyDirRemoval(app).Run();
}

}  // namespace maintenance
