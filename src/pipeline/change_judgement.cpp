/*
 * Decides whether scanned files are still copied by clearing or setting FR_TO_COPY on their
 * records, keeping the database's filesToCopy in step. Judge runs first and settles a file at once
 * by attribute or by size and time; for a CRC file it mostly just marks the record pending.
 * CompareByCrc has to run before CompareOldVersionCrc, since it computes the current CRCs and
 * leaves pending the records that have none to compare with. The passes share the record flags,
 * two pending counters and one read buffer.
 */
#include "pipeline/change_judgement.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/error_texts.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "copyrun/copy_application.h"
#include "fileio/crc_copy.h"
#include "fileio/file_system.h"
#include "pipeline/copy_run_database.h"
#include "platform/errors/errors.h"
#include "settings/source_path_record.h"

namespace {

constexpr DWORD kCrcBufferSize = 2000000;

std::vector<MyCString> ToVector(const CStringList& list) {
  std::vector<MyCString> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out.push_back(MyCString(list.GetNext(pos)));
  return out;
}

bool MatchesAny(const std::vector<MyCString>& patterns, const MyCString& text) {
  for (const MyCString& p : patterns)
    if (MatchWildcard(p, text)) return true;
  return false;
}

}  // namespace

bool IsSameWriteTime(const TimeValue& a, const TimeValue& b) {
  // Whole seconds are compared in either direction: 2 s or 3600 s apart is the same write, 3 s or
  // 3601 s is not.
  const long long d = std::llabs(static_cast<long long>(a.GetTime()) - static_cast<long long>(b.GetTime()));
  return d <= 2 || d == 3600 || d == 7200;
}

bool IsSameStoredFile(LONGLONG storedSize, const TimeValue& storedTime, LONGLONG size, const TimeValue& time) {
  return storedSize == size && IsSameWriteTime(storedTime, time);
}

bool IsSameDatabaseTime(const TimeValue& stored, const TimeValue& time) {
  // Both times are cut to their minute before subtracting, so 10:15:00 and 10:15:59 match, while
  // 10:15:59 and 10:16:00, one second apart, do not. 10:15:00 and 11:15:59 give 60 and match.
  const long long d = std::llabs(static_cast<long long>(stored.GetTime()) / 60 - static_cast<long long>(time.GetTime()) / 60);
  return d == 0 || d == 60 || d == 120;
}

JudgementRules JudgementRules::FromJob(const SourcePathRecord& job) {
  JudgementRules rules;
  rules.crcRule = job.CompareContent != 0;
  rules.attributeRule = job.UseArchiveFlag != 0;
  rules.crcPatterns = ToVector(job.CTypeList);
  rules.attributePatterns = ToVector(job.ATypeList);
  return rules;
}

ChangeJudgement::ChangeJudgement(CopyApplication& app, CopyRunDatabase& db, const JudgementRules& rules,
                                 const MyCString& sourcePath, const MyCString& destPath, int dayChangeSeconds)
    : app_(app), db_(db), rules_(rules), sourcePath_(sourcePath), destPath_(destPath),
      dayChangeSeconds_(dayChangeSeconds) {}

ChangeJudgement::Test ChangeJudgement::ChooseTest(const MyCString& name) const {
  // The CRC rule comes first: a name that matches both pattern lists is judged by its content.
  if (rules_.crcRule && MatchesAny(rules_.crcPatterns, name)) return Test::Crc;
  if (rules_.attributeRule && MatchesAny(rules_.attributePatterns, name)) return Test::Attribute;
  return Test::Time;
}

void ChangeJudgement::MarkUnchanged(FileRecord* record) {
  if (record->flags & FR_TO_COPY) --db_.Counts().filesToCopy;
  record->flags &= ~FR_TO_COPY;
}

void ChangeJudgement::MarkChanged(FileRecord* record) {
  if (!(record->flags & FR_TO_COPY)) ++db_.Counts().filesToCopy;
  record->flags |= FR_TO_COPY;
  // A file written after the backup day moves the backup date to its own day.
  const TimeValue endOfDay(backupDate_.PlusDays(1).GetTime() - 1);
  // With the day change at 04:00 and a backup date of 1 May, a file written on 2 May at 03:00 gets
  // past this check but shifts back to 1 May 23:00, and the date stays. One written at 05:00
  // shifts to 2 May 01:00 and moves the date to 2 May.
  if (!(endOfDay < record->lastWrite)) return;
  TimeValue shifted(record->lastWrite.GetTime() - dayChangeSeconds_);
  DateValue day = DateValue(shifted, TRUE);
  if (backupDate_ < day) backupDate_ = day;
}

// Expects a record that is marked FR_TO_COPY and already counted, because the end of the method
// takes one off the count whenever the mark is missing.
void ChangeJudgement::Judge(FileRecord* record, ULONGLONG databaseSize, const VersionRecord* newest) {
  switch (ChooseTest(record->GetName())) {
    case Test::Crc:
      record->flags |= FR_CRC_PENDING;
      ++crcPending_;
      break;
    case Test::Attribute:
      if (!(record->flags & FR_ARCHIVE_BIT)) record->flags &= ~FR_TO_COPY;
      break;
    case Test::Time:
      if (static_cast<LONGLONG>(databaseSize) == record->size && IsSameDatabaseTime(newest->fileTime, record->lastWrite))
        record->flags &= ~FR_TO_COPY;
      break;
  }
  // A stored size of 0 is not taken as a difference and leaves the test pending. With 500 bytes
  // stored and 700 now, the test is dropped and FR_TO_COPY stays, which saves reading the file.
  if ((record->flags & FR_CRC_PENDING) && databaseSize != 0 &&
      databaseSize != static_cast<ULONGLONG>(record->size)) {
    record->flags &= ~FR_CRC_PENDING;  // a different size is a change
    --crcPending_;
  }
  if (!(record->flags & FR_TO_COPY)) --db_.Counts().filesToCopy;
}

// Blocks the calling thread while a pause lasts, polling every 200 ms. A stop ends the wait too,
// and false means stop.
bool ChangeJudgement::WaitWhilePaused() const {
  while (app_.Flags().PauseRequested() && !app_.Flags().StopRequested())
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return !app_.Flags().StopRequested();
}

bool ChangeJudgement::ComputeCrc(const MyCString& path, DWORD& crc) {
  if (buffer_.empty()) buffer_.resize(kCrcBufferSize);
  CopyState state;
  state.afterBlock = [this](CopyState& s) {
    if (!WaitWhilePaused()) s.stopRequest = 1;
  };
  CopyStateScope scope(state);
  return CalculateFileCRC(path, crc, buffer_.data(), kCrcBufferSize, nullptr) != FALSE;
}

void ChangeJudgement::ReportCrcError(const char* what, DWORD code, const MyCString& path) {
  MyCString line;
  line.Format("%s %03d  %s - %s: >%s<", static_cast<LPCTSTR>(MyCString(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S"))),
              app_.Flags().Stage(), what, static_cast<LPCTSTR>(GetErrorText(code, TRUE)), static_cast<LPCTSTR>(path));
  db_.Messages().push_back(line);
  // A server's reply only when it is this failure's.
  if (const FileError failure = TakeFileError(); failure.code == code && !failure.serverReply.IsEmpty())
    db_.Messages().push_back(failure.serverReply);
  app_.ReportError(code, {MyCString(what), path, MyCString()});
}

void ChangeJudgement::CompareByCrc() {
  for (int i = 0; i < db_.Files().Count(); ++i) {
    auto* record = db_.Files().At(i);
    if (!record || !(record->flags & FR_CRC_PENDING)) continue;
    app_.Flags().SetStage(880);
    MyCString path = record->GetName();
    CopyRunDatabase::StripOwnFileCopyName(*record, path);
    app_.Flags().SetStage(885);
    DWORD crc = 0;
    if (!ComputeCrc(path, crc)) {
      ReportCrcError("CRC Generation Error", GetLastError(), path);
      // FR_TO_COPY is not touched, so the failure does not take the file out of the copy.
      record->flags &= ~FR_CRC_PENDING;
      --crcPending_;
    } else if (record->flags & FR_CRC_KNOWN) {
      if (crc == record->crc)
        MarkUnchanged(record);
      else
        MarkChanged(record);
      record->flags &= ~FR_CRC_PENDING;
      --crcPending_;
    } else {
      // There is nothing to compare with yet: the current CRC is kept in the record, and
      // FR_CRC_PENDING stays set so that CompareOldVersionCrc finds it.
      record->crc = crc;
      record->flags |= FR_CRC_KNOWN;
      ++oldCrcPending_;
    }
    app_.Semaphore().CountStep();
    if (!WaitWhilePaused()) break;
  }
}

void ChangeJudgement::CompareOldVersionCrc() {
  app_.Flags().SetStage(889);
  const MyCString source = GetWithTrailingBackslash(sourcePath_);
  const MyCString dest = GetWithTrailingBackslash(destPath_);
  for (int i = 0; i < db_.Files().Count() && oldCrcPending_ > 0; ++i) {
    auto* record = db_.Files().At(i);
    if (!record || !(record->flags & FR_CRC_PENDING) || record->GetVersionCount() == 0) continue;
    const VersionRecord* v = record->GetVersion(record->GetVersionCount() - 1);
    const MyCString stored = dest + v->backupDate.Format(0) + "\\" + RelativeName(*record, source);
    int errorCode = 0;
    if (v->zipPart >= 0) {
      // The index comes back as the last record handled, and the loop's own step goes on behind
      // it.
      i = CompareOldZipVersions(i, dest, source);
    } else {
      app_.Flags().SetStage(895);
      DWORD crc = 0;
      const bool ok = ComputeCrc(stored, crc);
      ApplyOldCrcResult(record, &errorCode, stored, crc, ok);
    }
    app_.Semaphore().CountStep();
    if (!WaitWhilePaused()) break;
  }
}

MyCString ChangeJudgement::RelativeName(const FileRecord& record, const MyCString& source) {
  MyCString relative = record.GetName();
  // The source ends in a backslash, so C:\Data2\a.txt is not taken as below C:\Data.
  // C:\Data\sub\a.txt gives sub\a.txt; a name outside the source keeps its full path, less leading
  // backslashes.
  if (relative.GetLength() >= source.GetLength() && relative.Left(source.GetLength()) == source)
    relative = MyCString(relative.Mid(source.GetLength()));
  while (!relative.IsEmpty() && relative[0] == '\\') relative = MyCString(relative.Mid(1));
  return relative;
}

BOOL ChangeJudgement::ApplyOldCrcResult(FileRecord* record, int* errorCode, const MyCString& path, DWORD oldCrc,
                                        bool ok) {
  if (!ok) {
    // A code the caller already has wins; 0 means the last error is still to be read.
    if (*errorCode == 0) *errorCode = static_cast<int>(GetLastError());
    ReportCrcError("Error generating old CRC", static_cast<DWORD>(*errorCode), path);
  } else if (record->flags & FR_CRC_KNOWN) {
    if (oldCrc == record->crc)
      MarkUnchanged(record);
    else
      MarkChanged(record);
  }
  // Cleared after a failure as well, so the count can reach zero and the pass can end.
  record->flags &= ~FR_CRC_PENDING;
  --oldCrcPending_;
  return oldCrcPending_ > 0 ? TRUE : FALSE;
}
