/*
 * Filters a database file or a control file by ZIP parts or by a list of file paths. Both
 * functions read the file line by line into a ".tmp" file beside it and rename that over the
 * original at the end, so a stop or a failed write leaves the original as it was. Database entries
 * that do not qualify are left out, whereas control file lines stay and lose their mark. Callers
 * read the result from MarkOutcome.
 */
#include "archiving/copy_marking.h"

#include "archiving/rename_over.h"
#include "base/numbers.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "base/day_numbers.h"
#include "catalog/control_file_lines.h"
#include "catalog/database_format.h"
#include "catalog/database_lines.h"
#include "catalog/entry_line.h"
#include "fileio/file_queries.h"
#include "fileio/text_files.h"
#include "platform/errors/errors.h"

namespace archiving {

namespace {

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

// The reader and the ".tmp" writer of one rewrite, with the texts of its two open failures.
struct Rewrite {
  CInFile in;
  COutFile out;
  MyCString tmp;
  bool writeFailed = false;

  bool Open(const MyCString& path, const char* kind, MarkOutcome& outcome) {
    tmp = path + ".tmp";
    if (!in.Init(path)) {
      // The fallback code keeps a failed open from being reported with error 0.
      outcome.error = GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND;
      outcome.text = MyCString("**  (1) Could not open ") + kind + " >" + path + "<";
      return false;
    }
    if (!out.Init(tmp, FALSE, 64 * 1024)) {
      outcome.error = GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
      outcome.text = MyCString("**  (2) Could not open ") + kind + " >" + tmp + "<";
      in.Close();
      return false;
    }
    return true;
  }
  void Write(const MyCString& line) {
    // The first failure sticks: later lines are skipped, More() ends the loops and Finish keeps
    // the original.
    if (!writeFailed && !out.WriteLine(line)) writeFailed = true;
  }
  bool More() const { return !in.m_bEOF && !writeFailed; }
  // Renames the ".tmp" file over the copy when everything was written; else the copy stays.
  void Finish(const MyCString& path, const std::atomic<bool>* stop, MarkOutcome& outcome) {
    in.Close();
    // The result of the close counts as well, since buffered data may fail only here.
    bool closed = out.Close() != FALSE;
    if (writeFailed || !closed || Stopped(stop)) {
      outcome.error = out.m_dwError ? out.m_dwError : GetLastError();
      return;
    }
    if (!RenameOver(tmp, path)) {
      outcome.error = GetLastError();
      return;
    }
    outcome.changed = true;
  }
};

}  // namespace

// Keeps the stored versions of `day` and, with zipParts, of the parts set there. With only part 2
// set, a version of that day in part 2 stays and one in part 3 goes. FALSE tells the caller to
// drop the whole entry, even if a version without a part number remains in it.
bool ReduceEntryFields(dbformat::EntryLine& entry, DayNumber day, const IntArray* zipParts) {
  bool counts = false;
  entry.RemoveVersions([&](const dbformat::VersionStamp& v) {
    if (v.state != dbformat::kVersionStored || v.backupDay != day) return true;
    if (!zipParts) {
      counts = true;
      return false;
    }
    if (v.zipPart < 0) return false;  // no part named: stays, counts not
    if (!zipParts->GetAt(v.zipPart)) return true;
    counts = true;
    return false;
  });
  return counts;
}

MarkOutcome MarkDataBaseCopy(const MyCString& path, const MyCString& day, const IntArray* zipParts,
                             const CHashStringList* files, const std::atomic<bool>* stop) {
  MarkOutcome outcome;
  // Without a filter there is nothing to cut down, and the file is not touched.
  if (Stopped(stop) || (!zipParts && !files)) return outcome;
  Rewrite rw;
  if (!rw.Open(path, "Data Base File", outcome)) return outcome;
  MyCString line;
  int format = -1;
  // Copies the head unchanged up to and including the files heading; the format number comes from
  // its first line.
  for (bool first = true; rw.More(); first = false) {
    rw.in.ReadLine(line);
    rw.Write(line);
    if (first) format = dbformat::ParseFormatNumber(line);
    if (StartsWithNoCase(line, dbformat::kFilesHeading)) break;
  }
  if (format < 0) format = dbformat::kFormatNumber;  // no number: the entries are in the current form
  MyCString directory, previousFull, previousWritten;
  const DayNumber dayNumber = ParseYyMmDd(day.str().c_str());
  dbformat::EntryLine entry;
  while (rw.More() && !Stopped(stop)) {
    rw.in.ReadLine(line);
    if (line.IsEmpty()) continue;
    if (line.GetAt(0) == '*') {
      rw.Write(line);
      directory = line.Mid(1);
      AppendBackslashIfMissing(directory);
      // Shortened names refer to earlier entries of the same directory, so both chains start anew
      // here.
      previousFull.Empty();
      previousWritten.Empty();
      continue;
    }
    if (line.GetAt(0) == '#') break;
    if (!entry.Parse(line.str(), format)) continue;
    const int level = entry.Level();
    MyCString full(entry.Name());
    if (level > 0) {
      // The level counts the leading path parts shared with the entry read before: after
      // "docs\a\x.txt", level 2 with "y.txt" gives "docs\a\y.txt".
      const int cut = FindNthChar(previousFull, '\\', level);
      if (cut < 0) continue;  // a prefix longer than the entry before it: a damaged line
      full = previousFull.Left(cut + 1) + full;
    }
    // Set before the filters, because the next line is shortened against this entry even if it is
    // left out.
    previousFull = full;
    // The path list decides only when no ZIP parts are given.
    if (files && !zipParts && !files->Exists(directory + full)) continue;
    for (const dbformat::EntryDamage& d : entry.Damage())
      outcome.notes.push_back("Damaged entry left out in >" + path + "<: file >" + directory + full + "<, " +
                              MyCString(dbformat::DescribeDamage(d)));
    if (!ReduceEntryFields(entry, dayNumber, zipParts)) continue;
    MyCString shortened = full;
    // The entry before may have been left out, so the name is shortened again, now against the
    // last entry written.
    ShortenPathByLevels(shortened, previousWritten);
    entry.SetPrefixedName(shortened.str());
    rw.Write(MyCString(entry.Build()));
    previousWritten = full;
  }
  // The loop stops at the first '#' line without copying it, so the end line is written anew.
  rw.Write(MyCString(dbformat::kEndLine));
  rw.Finish(path, stop, outcome);
  return outcome;
}

MarkOutcome MarkControlFileCopy(const MyCString& path, const IntArray* zipParts, const CHashStringList* files,
                                const std::atomic<bool>* stop) {
  MarkOutcome outcome;
  if (Stopped(stop) || (!zipParts && !files)) return outcome;
  Rewrite rw;
  if (!rw.Open(path, "Control File", outcome)) return outcome;
  MyCString line, sourcePath;
  // Copies two blocks, each closed by a '#' line. The last non-empty line before the first '#' is
  // taken as the source path.
  for (int block = 0; block < 2; ++block) {
    while (rw.More()) {
      rw.in.ReadLine(line);
      rw.Write(line);
      if (line.GetAt(0) == '#' && !line.IsEmpty()) break;
      if (block == 0 && !line.IsEmpty()) sourcePath = line;
    }
  }
  MyCString sourceBare = GetWithoutTrailingBackslash(sourcePath);
  while (rw.More() && !Stopped(stop)) {
    rw.in.ReadLine(line);
    const char first = line.GetAt(0);
    if (line.GetLength() >= 23 && (first == 'X' || first == 'x')) {
      bool held = true;
      if (zipParts) {
        const int part = controlfile::ParseFileLineTail(line.str()).zipPart;
        // A line that names no part keeps its mark.
        if (part >= 0) held = zipParts->GetAt(part) != 0;
      } else if (files) {
        MyCString file = line.Mid(20);
        file.TrimLeft(' ');
        RemoveTrailingBackslash(file);
        // A source that is itself a file is looked up with its name doubled: "C:\data\a.txt"
        // becomes "C:\data\a.txt\a.txt".
        if (IsSamePath(file, sourceBare)) {
          const int cut = file.ReverseFind('\\');
          file = file + "\\" + file.Mid(cut + 1);
        }
        held = files->Exists(file) != FALSE;
      }
      // Only the leading X turns into a blank, so the line keeps its length and columns.
      if (!held) line = MyCString(" ") + line.Mid(1);
    }
    rw.Write(line);
  }
  rw.Finish(path, stop, outcome);
  return outcome;
}

}  // namespace archiving
