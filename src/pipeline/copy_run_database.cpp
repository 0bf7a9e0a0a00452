// The run database's control file (Chronoarchive.txt): header, saved backups and one line per
// file; and what a copy stored by the run changes besides its version.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_texts.h"
#include "base/date_time.h"
#include "base/chunks_in_order.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/record_lines.h"
#include "platform/errors/errors.h"
#include "fileio/file_queries.h"
#include "fileio/directories.h"
#include "fileio/file_system.h"
#include "pipeline/change_judgement.h"
#include "pipeline/zip_part_record.h"
#include "platform/files/files.h"

namespace {

constexpr const char* kOwnCopyPrefix = "CX_Copy of ";

// The control-file lines of a stretch of the file list: their texts one after the other, each
// line with its record and the index of its end in `ends`.
struct ControlLinesChunk {
  static constexpr size_t kLeftToTaker = static_cast<size_t>(-1);  // the record's lines are WriteControlFileLine's
  struct Line {
    FileRecord* record;
    size_t end;
  };
  std::string text;
  std::vector<size_t> ends;
  std::vector<Line> lines;
};

// Records per chunk: some 50 KB of lines.
constexpr size_t kControlLinesChunk = 512;

}  // namespace

BOOL CopyRunDatabase::ControlFileFailed(const char* what) {
  ControlFile& out = control_;
  DWORD error = out.Error() ? out.Error() : GetLastError();
  MyCString e;
  e.Format("%s   %s >%s< (Error %d)", static_cast<LPCTSTR>(dbformat::LogStamp(run_.stageCode)), what,
           static_cast<LPCTSTR>(out.Path()), static_cast<int>(error));
  messages_.push_back(e);
  out.Abort();
  return FALSE;
}

void CopyRunDatabase::WriteControlFile(const MyCString& databaseDir) {
  const RunJobValues& job = job_;
  ControlFile& out = control_;
  run_.stageCode = 200;
  // A run that copies nothing leaves the file of the run before when it would list the same
  // (ControlFile): its lines are compared first and written only when they differ.
  // The file of a broken run whose copies no part lists yet stays beside the new one.
  const bool compareFirst = counts_.filesToCopy <= 0 && !job.zipJob;
  if (!out.Open(databaseDir, compareFirst, job.CopyingBusyBitSet())) {
    ControlFileFailed("Could not open File");
    return;
  }
  const bool compared = out.Comparing();
  if (!WriteControlFileLines()) return;
  if (compared && !out.KeptOld()) {
    if (!out.Open(databaseDir)) {
      ControlFileFailed("Could not open File");
      return;
    }
    if (!WriteControlFileLines()) return;
  }
  counts_.progressSteps += 2;
  // The head names the run's date: the run after a broken one finds it.
  out.Flush();
}

BOOL CopyRunDatabase::WriteControlFileLines() {
  const RunJobValues& job = job_;
  RunValues& run = run_;
  ControlFile& out = control_;
  run.stageCode = 205;
  out.WriteHeadLine(MyCString("Chronoarchive-Run -- Processing Time: ") +
                    MyCString(run.runStart.Format("%Y-%m-%d %H:%M")));
  if (out.Error()) return ControlFileFailed("Could not write to File");
  // Both forms have the same length.
  if (counts_.filesToCopy > 0)
    out.WriteHeadLine(MyCString("Latest File Change: ") + MyCString(run.newestLastWrite.Format("%Y-%m-%d %H:%M")));
  else
    out.WriteHeadLine(MyCString("Latest File Change: No changed files"));
  out.WriteLine(job.sourcePath);
  if (job.zipJob) {
    run.stageCode = 210;
    MyCString timeText(run.runStart.Format("%Y-%m-%d %H:%M:%S"));
    if (job.lastCopyDoneDate == run.backupDate) {
      for (const MyCString& old : reader_.CopyRunLines()) {
        int z = old.Find('Z');
        if (MyCString(old.Left(19)) == timeText || z < 0) continue;
        MyCString before(old.Left(z));
        before.TrimRight();
        out.WriteLine(MyCString(old.Mid(z)) + "  " + before);
      }
    }
    if (counts_.filesToCopy > 0) {
      out.NoteRunLine();
      out.WriteLine(MyCString("Z     ") + timeText);
    }
  }
  run.stageCode = 215;
  out.WriteLine(MyCString("# ===== Saved Backups:"));
  for (int i = 0; i < dates_.Count(); ++i) {
    auto* r = dates_.At(i);
    if (!r) continue;
    if (r->date == run.backupDate) out.NoteBackupDateLine();
    MyCString row;
    row.Format("%s %c %9u kBytes", static_cast<LPCTSTR>(r->date.Format(0)), (r->flags & BD_FULL_BACKUP) ? 'F' : 'I',
               static_cast<unsigned>(r->volume));
    out.WriteLine(row);
  }
  if (out.Error()) return ControlFileFailed("Could not write to File");
  run.stageCode = 220;
  out.WriteLine(MyCString("# ===== Files:"));
  // The lines of the files found unchanged are made side by side, a stretch of the list at a
  // time, and written in the list's order; a file with an attempt of this run (none, as a rule)
  // is left to WriteControlFileLine where its turn comes.
  const std::function<ControlLinesChunk(size_t, size_t)> make = [this](size_t begin, size_t end) {
    ControlLinesChunk chunk;
    for (size_t n = begin; n < end; ++n) {
      auto* r = files_.At(static_cast<int>(n));
      if (!r || !(r->flags & FR_FOUND) || (r->flags & FR_TO_COPY)) continue;
      if (r->flags & (FR_COPIED | FR_COPY_FAILED)) {
        chunk.lines.push_back({r, ControlLinesChunk::kLeftToTaker});
        continue;
      }
      const size_t before = chunk.lines.size();
      AppendControlLines(*r, nullptr, chunk.text, chunk.ends);
      for (size_t i = before; i < chunk.ends.size(); ++i) chunk.lines.push_back({r, i});
    }
    return chunk;
  };
  const std::function<bool(ControlLinesChunk&)> take = [this, &out](ControlLinesChunk& chunk) {
    for (const ControlLinesChunk::Line& line : chunk.lines) {
      if (!out.IsOpen()) return false;
      if (line.end == ControlLinesChunk::kLeftToTaker) {
        WriteControlFileLine(line.record);
        continue;
      }
      const size_t from = line.end == 0 ? 0 : chunk.ends[line.end - 1];
      line.record->controlLinePos = static_cast<int>(out.Position());
      out.WriteFileLine(std::string_view(chunk.text).substr(from, chunk.ends[line.end] - from));
    }
    return out.IsOpen();
  };
  MakeChunksInOrder<ControlLinesChunk>(static_cast<size_t>(files_.Count()), kControlLinesChunk, make, take);
  if (out.IsOpen() && out.Error()) return ControlFileFailed("Error writing to File");
  return TRUE;
}

void CopyRunDatabase::CopiesListed() {
  job_.ClearCopyingBusyBit();
  control_.DropBrokenRunFiles();
}

VersionRecord* CopyRunDatabase::NoteAttempt(FileRecord* r) {
  const DateValue& backupDate = run_.backupDate;
  const bool zipJob = job_.zipJob != FALSE;
  const bool copied = (r->flags & FR_COPIED) != 0;
  VersionRecord* created = nullptr;
  // A failed copy of the date is taken over by the next attempt (a retry), so the date lists
  // the file once; a stored plain copy of the same day is replaced in place.
  for (int j = r->GetVersionCount() - 1; j >= 0 && !created; --j) {
    VersionRecord* v = r->GetVersion(j);
    if (!(v->backupDate == backupDate)) continue;
    if (v->state == VS_FAILED || (v->state == VS_STORED && !zipJob && run_.sameDay && copied)) created = v;
  }
  if (!created) {
    created = NewVersionRecord(r->GetPool());
    if (created) {
      created->backupDate = backupDate;
      r->AddVersion(created);
    }
  }
  if (created) {
    created->state = copied ? VS_STORED : VS_FAILED;
    created->fileTime = r->lastWrite;
    created->zipPart = static_cast<short>(zipJob ? run_.currentZipPart : -1);
  }
  return created;
}

void CopyRunDatabase::NoteChangesNotStored() {
  for (int n = 0; n < files_.Count(); ++n) {
    FileRecord* r = files_.At(n);
    if (!r || !(r->flags & FR_TO_COPY) || (r->flags & FR_COPIED)) continue;
    bool stored = false;
    for (int j = 0; j < r->GetVersionCount() && !stored; ++j) stored = r->GetVersion(j)->state == VS_STORED;
    if (!stored) continue;
    r->flags |= FR_COPY_FAILED;
    NoteAttempt(r);
  }
}

void CopyRunDatabase::WriteControlFileLine(FileRecord* r) {
  const DateValue& backupDate = run_.backupDate;
  // Lines only compared with the old file come again to be written when they differ: what a
  // copy of this run changes then happens once.
  if ((r->flags & (FR_COPIED | FR_COPY_FAILED)) && control_.Comparing()) {
    control_.StopComparing();
    return;
  }
  // 1. The outcome of this call as a version of the backup date.
  VersionRecord* created = nullptr;
  if (r->flags & (FR_COPIED | FR_COPY_FAILED)) {
    created = NoteAttempt(r);
    // 2. What the stored copy counts into and lets go.
    if (r->flags & FR_COPIED) AccountStoredCopy(r, created);
  }
  // 3. Only files present in the source get lines.
  bool present = (r->flags & FR_FOUND) != 0;
  const RecordText h = r->PresenceHistory();
  if (!present && run_.sameDay && h.GetLength() >= 14) {
    DateValue last = ParseShortDate(MyCString(std::string(h.GetData() + h.GetLength() - 6, 6).c_str()));
    present = dbformat::IsValid(last) && !(last < backupDate);
  }
  if (!present || !control_.IsOpen()) return;
  std::string text;
  std::vector<size_t> ends;
  AppendControlLines(*r, created, text, ends);
  size_t from = 0;
  for (const size_t end : ends) {
    r->controlLinePos = static_cast<int>(control_.Position());
    control_.WriteFileLine(std::string_view(text).substr(from, end - from));
    from = end;
  }
  if (created) control_.FlushWhenDue();
}

void CopyRunDatabase::AppendControlLines(const FileRecord& r, const VersionRecord* created, std::string& text,
                                         std::vector<size_t>& ends) const {
  const DateValue& backupDate = run_.backupDate;
  const bool zipJob = job_.zipJob != FALSE;
  auto appendName = [&] {
    r.AppendName(text);
    ends.push_back(text.size());
  };
  bool any = false;
  for (int j = 0; j < r.GetVersionCount(); ++j) {
    const VersionRecord* v = r.GetVersion(j);
    if (!(v->backupDate == backupDate) || (v->state != VS_STORED && v->state != VS_FAILED)) continue;
    // (A time that cannot be told leaves its place empty, blanks included.)
    const size_t start = text.size();
    text += v->state == VS_FAILED ? 'E' : (v == created ? 'X' : 'x');
    text += ' ';
    AppendMinuteText(text, v->fileTime, false);
    if (text.size() > start + 2) text += "  ";
    else text.resize(start + 1);
    if (zipJob) {
      if (v->zipPart >= 0) {
        char z[16];
        std::snprintf(z, sizeof z, "Z%03d  ", static_cast<int>(v->zipPart));
        text += z;
      } else {
        text += "      ";
      }
    }
    appendName();
    any = true;
  }
  if (!any) {
    const size_t start = text.size();
    text += "  ";
    AppendMinuteText(text, r.lastWrite, false);
    if (text.size() > start + 2) text += "  ";
    else text.resize(start);
    if (zipJob) text += "      ";
    appendName();
  }
}

void CopyRunDatabase::StripOwnFileCopyName(const FileRecord& record, MyCString& path) {
  if (!(record.flags & (FR_OWN_CONTROL_FILE | FR_OWN_DATABASE_PART))) return;
  int slash = path.ReverseFind('\\');
  size_t start = static_cast<size_t>(slash + 1);
  size_t n = std::strlen(kOwnCopyPrefix);
  if (path.str().size() - start < n) return;
  if (strncasecmp(path.str().c_str() + start, kOwnCopyPrefix, n) != 0) return;
  path.str().erase(start, n);
}

BOOL CopyRunDatabase::MarkControlLineFailed(const FileRecord& record) {
  if (record.controlLinePos < 0) return TRUE;
  return control_.MarkLineFailed(record.controlLinePos);
}

// ---- What a copy stored by this run changes besides its version: the run's byte counts, the
// source's archive attribute, the oldest kept version that gives way to it, and the versions it
// lets go.

void CopyRunDatabase::AccountStoredCopy(FileRecord* r, const VersionRecord* stored) {
  counts_.CountStoredCopy(r->size, job_.zipJob != FALSE);
  run_.stageCode = 775;
  if (job_.clearArchiveBit) {
    // The file of this record, also when a ZIP part's lines are written after later files.
    MyCString source = r->GetName();
    StripOwnFileCopyName(*r, source);
    if (FileSystemFor(source).KeepsAttributes()) SetFileAttribute(source, 0, FILE_ATTRIBUTE_ARCHIVE);
  }
  if (r->flags & (FR_YIELD_SINGLE | FR_YIELD_HORIZON)) {
    run_.stageCode = 776;
    GiveWayOldestKeptVersion(r, stored);
    r->flags &= ~static_cast<DWORD>(FR_YIELD_SINGLE | FR_YIELD_HORIZON);
  }
  run_.stageCode = 777;
  if (events_->DeleteFileVersions(r)) events_->DeleteEmptiedBackupDates(1);
}

void CopyRunDatabase::GiveWayOldestKeptVersion(FileRecord* r, const VersionRecord* stored) {
  for (int j = 0; j < r->GetVersionCount(); ++j) {
    VersionRecord* v = r->GetVersion(j);
    // The copy just stored never makes room for itself.
    // A version held for a backup that stays is no per-file keeping that could give way.
    if (v == stored || !(v->listMark & LM_KEPT) || (v->listMark & LM_HELD) || v->state != VS_STORED) continue;
    BackupDateRecord* date = dates_.Find(v->backupDate);
    if (!date) continue;
    if (!(r->flags & FR_YIELD_SINGLE) && !IsSameDatabaseTime(v->fileTime, r->lastWrite)) return;
    // A zipped version's lists belong to its ZIP part record.
    ZipPartRecord* part = v->zipPart >= 0 ? ZipPartOf(*date, v->zipPart) : nullptr;
    if (v->zipPart >= 0 && !part) return;
    CountedPointerArray& deletable = part ? part->deletable : date->deletable;
    LeaveKept(*date, r, v);
    deletable.Add(r);
    v->listMark = LM_DELETABLE + static_cast<DWORD>(deletable.GetCount() - 1);
    return;
  }
}
