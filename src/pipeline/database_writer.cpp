// Writing one part of a job's backup database from the run's records.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/date_texts.h"
#include "base/day_numbers.h"
#include "base/numbers.h"
#include "base/chunks_in_order.h"
#include "fileio/file_system.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/record_lines.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"

namespace {

MyCString ShortDateText(const TimeValue& t) {
  char buffer[7];
  FormatShortDate(buffer, t);
  return MyCString(std::string(buffer, 6).c_str());
}

bool HasWriteError(const COutFile& out) { return out.m_dwError != 0; }

}  // namespace

BOOL CopyRunDatabase::WriteDataBase(const MyCString& path, int part, const MyCString& sameAs, bool* keptSame) {
  run_.stageCode = 300;
  if (keptSame) *keptSame = false;
  // The part lists the run's copies: those written in place reach the disk before it does, so
  // a crash never leaves a part that names a copy the disk does not hold. Their sync runs while
  // the text is made; the part takes its name only after it has ended (m_bAfterWrittenFiles).
  FileSystemFor(path).StartSyncingWritten();
  COutFile out;
  out.m_bAfterWrittenFiles = TRUE;
  out.m_strKeepIfSame = sameAs;
  if (!out.Init(path, FALSE, 256 * 1024)) {
    DWORD error = GetLastError() ? GetLastError() : 40;
    MyCString e;
    e.Format("%s   Open writing to Database File >%s< failed", static_cast<LPCTSTR>(dbformat::LogStamp(run_.stageCode)),
             static_cast<LPCTSTR>(path));
    ReportError(error, MyCString("Open writing to Database File failed"), MyCString(), path);
    messages_.push_back(e);
    SetLastError(error);
    return FALSE;
  }
  auto stage = [&](int code) {
    if (!HasWriteError(out)) run_.stageCode = code;
  };
  // 1. Header.
  stage(305);
  out.WriteLine(dbformat::FormatFirstLine());
  out.WriteLine(dbformat::FormatHeaderLine("Source Path", job_.sourcePath));
  if (!job_.description.IsEmpty()) out.WriteLine(dbformat::FormatHeaderLine("Path Identifier", job_.description));
  out.WriteLineThatMayDiffer(
      dbformat::FormatHeaderLine("Processing Time", MyCString(run_.runStart.Format("%Y-%m-%d %H:%M"))));
  // 2. The backup date's part of a run that found files to copy.
  if (part == run_.currentPart && counts_.filesToCopy > 0) {
    out.WriteLine(dbformat::FormatHeaderLine("Time Stamp", ShortDateText(run_.backupDate)));
    out.WriteLine(
        dbformat::FormatHeaderLine("Latest File Change", MyCString(run_.newestLastWrite.Format("%Y-%m-%d %H:%M"))));
  }
  // 3. External media, kept as read.
  stage(310);
  out.WriteLine(MyCString(dbformat::kExternalMediaHeading));
  if (!run_.olderPart) {
    if (const std::vector<MyCString>* media = reader_.MediaOf(part))
      for (const MyCString& m : *media) out.WriteLine(dbformat::KeptLineText(m));
  }
  stage(315);
  out.WriteLine(MyCString("#"));
  out.WriteLine(MyCString("#"));
  // 5. Primary backups and the volume counters.
  stage(320);
  out.WriteLine(MyCString(dbformat::kPrimaryBackupsHeading));
  if (part >= run_.currentPart - 1) {
    for (int i = 0; i < dates_.Count(); ++i) {
      auto* r = dates_.At(i);
      if (r) out.WriteLine(dbformat::FormatPrimaryBackupLine(dbformat::ToPrimaryBackupLine(*r)));
    }
    // The run's kilobytes reach the counters once: a second write of these parts in the same
    // run (the end-of-run deletion plan) must not add them again.
    DWORD primaryKB = 0;
    DWORD archiveKB = 0;
    if (counts_.TakeVolume(&primaryKB, &archiveKB)) job_.AddVolumeCounters(primaryKB, archiveKB);
  }
  // 6. Copy runs of the backup date.
  stage(325);
  out.WriteLine(MyCString(dbformat::kCopyRunsHeading));
  if (part == run_.currentPart) {
    MyCString runLine;
    if (counts_.filesCopied > 0) runLine = MyCString(run_.runStart.Format("%Y-%m-%d %H:%M:%S"));
    if (job_.lastCopyDoneDate == run_.backupDate) {
      for (const MyCString& old : reader_.CopyRunLines())
        if (!(MyCString(old.Left(19)) == runLine)) out.WriteLine(dbformat::KeptLineText(old));
    }
    if (counts_.filesCopied > 0) {
      stage(327);
      if (run_.lastZipPart >= 0) {
        MyCString z;
        z.Format("  Z%03d", run_.lastZipPart);
        runLine += z;
      }
      out.WriteLine(runLine);
    }
  }
  // 7. Files.
  stage(330);
  out.WriteLine(MyCString(dbformat::kFilesHeading));
  BOOL result = WriteFileLines(out, part);
  // 8. Terminator.
  out.WriteLine(MyCString(dbformat::kEndLine));
  if (!SyncCopies(path)) {
    const DWORD syncError = GetLastError();
    out.Abort();
    SetLastError(syncError);
    return FALSE;
  }
  DWORD error = out.m_dwError;
  if (!out.Close() && error == 0) error = GetLastError() ? GetLastError() : 40;
  if (error != 0) result = FALSE;
  if (keptSame && error == 0) *keptSame = out.KeptSame() != FALSE;
  // 9. The current part written: the destination is consistent again.
  if (part == run_.currentPart && error == 0) {
    if (!run_.destinationIncomplete && !run_.partWrittenAway) CopiesListed();
    run_.databaseWritten = TRUE;
  }
  SetLastError(error);
  return result;
}

BOOL CopyRunDatabase::SyncCopies(const MyCString& path) {
  if (FileSystemFor(path).SyncWritten()) return TRUE;
  // The copies may not be on the disk: the part that would list them is not written.
  DWORD error = GetLastError() ? GetLastError() : 40;
  MyCString e;
  e.Format("%s   Could not sync the copies before writing >%s< (Error %d)",
           static_cast<LPCTSTR>(dbformat::LogStamp(run_.stageCode)), static_cast<LPCTSTR>(path),
           static_cast<int>(error));
  messages_.push_back(e);
  ReportError(error, MyCString("Could not sync the copies"), MyCString(), path);
  SetLastError(error);
  return FALSE;
}

BOOL CopyRunDatabase::ReplaceDataBasePart(const MyCString& path, int part) {
  // The writer fills a sibling file and renames it over the part only once everything reached
  // the disk; any failure drops the sibling and leaves the old part as it was.
  return WriteDataBase(path, part);
}

namespace {

// The lines of a stretch of the file list under one root, made on a thread of their own. The
// first line's level depends on the line before the stretch, so its name and the rest of it
// stand apart until it is written.
struct FileLinesChunk {
  bool any = false;
  MyCString firstName;
  std::string firstRest;  // the first line after its name, its end included
  std::string text;       // the lines after the first, whole
  MyCString lastName;
};

// Records per chunk: some 70 KB of text. The chunks out at a time add to the run's memory where
// it peaks, with all records read.
constexpr size_t kFileLinesChunk = 512;

}  // namespace

bool CopyRunDatabase::AppendFileLineFields(FileRecord* r, int part, const FileLineDays& days, bool stopped,
                                           std::string& line) {
  // A change not stored keeps the stored version's size (see RunFileList::StoredSize).
  LONGLONG size = r->size;
  if ((r->flags & FR_TO_COPY) && !(r->flags & FR_COPIED)) files_.StoredSize(r, size);
  dbformat::AppendEntryFields(line, r->crc, size);
  if ((r->flags & FR_TO_COPY) && !(r->flags & FR_COPIED) && !stopped) r->flags |= FR_COPY_FAILED;
  // Versions: those of this part, the newest four failed ones of the current part, and a
  // reference entry when the current part holds no stored version.
  int count = r->GetVersionCount();
  auto inPart = [&](const VersionRecord* v) {
    return v->state != VS_REFERENCE && GetDataBasePartIndex(v->backupDate) == part;
  };
  constexpr int kNone = -2;
  int reference = -1;
  int failedCount = 0;
  if (part >= run_.currentPart) {
    for (int j = 0; j < count; ++j) {
      VersionRecord* v = r->GetVersion(j);
      bool here = inPart(v);
      if (reference != kNone && (v->state == VS_STORED || v->state == VS_REFERENCE))
        reference = (here && v->state == VS_STORED) ? kNone : j;
      if (here && v->state == VS_FAILED) ++failedCount;
    }
    failedCount -= 4;
  }
  bool anyStored = false;
  bool anyChosen = false;
  for (int j = 0; j < count; ++j) {
    VersionRecord* v = r->GetVersion(j);
    bool take = false;
    if (inPart(v)) {
      if (v->state == VS_FAILED)
        take = part == run_.currentPart && failedCount-- <= 0;
      else
        take = true;
    }
    bool isReference = j == reference;
    if (!take && !isReference) continue;
    dbformat::AppendVersionEntry(line, dbformat::ToVersionEntry(*v), isReference);
    anyChosen = true;
    if (!isReference && v->state >= 0) anyStored = true;
  }
  if (!anyChosen) return false;
  // Presence history: a file found by this run extends its last range to the copy date
  // (or starts a new one).
  std::string history(r->PresenceHistory().View());
  const DayNumber lastDay = dbformat::LastPresenceDay(history);
  const DateValue last = lastDay >= 0 ? DateFromDay(lastDay) : DateValue(MinimumTime, TRUE);
  if (r->flags & FR_FOUND) {
    if (!(lastDay >= 0 && dbformat::IsValid(last) &&
          (!(last < job_.lastCopyDoneDate) || !(last < days.dayBefore) || run_.backupDate == job_.lastCopyDoneDate) &&
          dbformat::SetLastPresenceDay(history, days.copyDay)))
      dbformat::AppendPresenceDays(history, days.backupDay, days.copyDay);
  } else if (!anyStored) {
    if (!(lastDay >= 0 && GetDataBasePartIndex(last) >= part)) return false;
  }
  line += history;
  line += "\r\n";
  return true;
}

BOOL CopyRunDatabase::WriteFileLines(COutFile& out, int part) {
  BOOL result = FALSE;
  FileLineDays days;
  days.backupDay = DayFromTime(run_.backupDate);
  // A run is never present before its own backup date (a run after a clock set back stores under
  // the job's newest date and must not end the files' presence before it).
  days.copyDay = std::max(DayFromTime(run_.copyDate), days.backupDay);
  days.dayBefore = run_.backupDate.PlusDays(-1);
  for (int i = 0; i < roots_.Count(); ++i) {
    ++counts_.progressSteps;
    const MyCString& root = roots_.Path(i);
    // The root is written back as it was read; the records' names lost its leading blanks
    // (FileRecord::SetName), so their relative part starts that much earlier.
    MyCString rootLine = dbformat::FormatRootLine(root);
    bool rootWritten = false;
    const int blanks = static_cast<int>(std::min(root.str().find_first_not_of(' '), root.str().size()));
    int cut = root.GetLength() - blanks + 1;
    if (!root.IsEmpty() && root.str().back() == '\\') --cut;
    // The lines of a stretch of records, each level taken from the line before it in the stretch.
    const std::function<FileLinesChunk(size_t, size_t)> make = [&](size_t begin, size_t end) {
      FileLinesChunk chunk;
      const bool stopped = run_.stopRequest != 0;
      std::string line;
      line.reserve(300);
      MyCString previous;
      for (size_t n = begin; n < end; ++n) {
        auto* r = files_.At(static_cast<int>(n));
        if (!r || r->rootIndex != static_cast<int>(i)) continue;
        // A new quarter's part starts with the files the run found; an older part rewritten by the
        // deletion keeps every file it lists.
        if (run_.olderPart && !run_.retryRun && !(r->flags & FR_FOUND) && part >= run_.currentPart) continue;
        MyCString name;
        if (!job_.singleFileSource) {
          const MyCString full = r->GetName();
          if (full.GetLength() > cut) name = MyCString(full.Mid(cut));
        }
        line.clear();
        if (!AppendFileLineFields(r, part, days, stopped, line)) continue;
        if (!chunk.any) {
          chunk.any = true;
          chunk.firstName = name;
          chunk.firstRest = std::move(line);
          line = std::string();
          line.reserve(300);
        } else {
          int restStart = 0;
          AppendLevelPrefix(chunk.text, dbformat::SharedLevels(name, previous, restStart));
          chunk.text.append(name.str(), static_cast<size_t>(restStart), std::string::npos);
          chunk.text += line;
        }
        previous = name;
      }
      chunk.lastName = previous;
      return chunk;
    };
    MyCString previous;
    std::string first;
    const std::function<bool(FileLinesChunk&)> take = [&](FileLinesChunk& chunk) {
      if (!chunk.any) return true;
      if (!rootWritten) {
        out.WriteLine(rootLine);
        rootWritten = true;
      }
      int restStart = 0;
      first.clear();
      AppendLevelPrefix(first, dbformat::SharedLevels(chunk.firstName, previous, restStart));
      first.append(chunk.firstName.str(), static_cast<size_t>(restStart), std::string::npos);
      first += chunk.firstRest;
      out.Write(first.data(), static_cast<UINT>(first.size()));
      if (!chunk.text.empty() && !HasWriteError(out))
        out.Write(chunk.text.data(), static_cast<UINT>(chunk.text.size()));
      if (HasWriteError(out)) return false;
      result = TRUE;
      previous = chunk.lastName;
      return true;
    };
    MakeChunksInOrder<FileLinesChunk>(static_cast<size_t>(files_.Count()), kFileLinesChunk, make, take);
    counts_.progressSteps += 2;
  }
  return result;
}

void CopyRunDatabase::CompactPresenceHistories() {
  const DayNumber partStart = DayFromTime(GetDataBasePartStart(run_.currentPart));
  // The days that hold backups, each once: a run holds a version per file, but only a few dates.
  std::vector<DayNumber> days;
  DayNumber last = 0;
  bool seen = false;
  for (int n = 0; n < files_.Count(); ++n) {
    auto* r = files_.At(n);
    for (int j = 0; r && j < r->GetVersionCount(); ++j) {
      const DayNumber day = DayFromTime(r->GetVersion(j)->backupDate);
      if (seen && day == last) continue;
      last = day;
      seen = true;
      auto at = std::lower_bound(days.begin(), days.end(), day);
      if (at == days.end() || *at != day) days.insert(at, day);
    }
  }
  std::vector<dbformat::DayRange> ranges;
  for (int n = 0; n < files_.Count(); ++n) {
    auto* r = files_.At(n);
    if (!r || r->PresenceHistory().GetLength() <= 14) continue;
    const std::string h(r->PresenceHistory().View());
    dbformat::ParsePresenceDays(h, 0, true, ranges);
    if (ranges.size() * 14 != h.size()) continue;  // not a history of whole ranges: left as it is
    // Two ranges of the current part join when no backup was made between them (the file was
    // not missing from any backup).
    bool changed = false;
    for (size_t i = 1; i < ranges.size();) {
      const DayNumber previousEnd = ranges[i - 1].last;
      const DayNumber start = ranges[i].first;
      bool merge = previousEnd >= partStart;
      if (merge) {
        auto after = std::upper_bound(days.begin(), days.end(), previousEnd);
        merge = after == days.end() || *after >= start;
      }
      if (!merge) {
        ++i;
        continue;
      }
      ranges[i - 1].last = ranges[i].last;
      ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(i));
      changed = true;
    }
    if (!changed) continue;
    std::string joined;
    for (const dbformat::DayRange& range : ranges) dbformat::AppendPresenceDays(joined, range.first, range.last);
    r->SetPresenceHistory(MyCString(joined.c_str()));
  }
}
