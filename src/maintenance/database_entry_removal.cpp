/*
 * Edits the local copies of a database part and a control file line by line. RewriteCopy is the
 * common frame: it streams a copy through an edit function into a work copy and replaces the
 * original only when the edit reports a change. The edit functions see just a LineInput and a
 * LineOutput, so the files stay the business of the frame. RemoveEntriesInDataBase first collects
 * the paths from the block's lines and then runs one edit per copy, while the two ReMultiply
 * functions thin one copy each.
 */
#include "maintenance/work_files.h"
#include "maintenance/database_entry_removal.h"

#include <cstdio>
#include <functional>

#include "base/date_texts.h"
#include "base/day_numbers.h"
#include "base/numbers.h"
#include "base/text_helpers.h"
#include "catalog/control_file_lines.h"
#include "catalog/database_format.h"
#include "catalog/database_lines.h"
#include "catalog/entry_line.h"
#include "catalog/database_names.h"
#include "fileio/file_queries.h"
#include "maintenance/batch_file.h"
#include "platform/errors/errors.h"
#include "maintenance/batch_text.h"
#include "maintenance/database_thinning.h"
#include "maintenance/maintenance_app.h"
#include "platform/service/service.h"

namespace maintenance {
namespace {

constexpr const char* kFilesMark = "# ===== Files";

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

int CountBackslashes(const std::string& text, size_t end) {
  int n = 0;
  for (size_t i = 0; i < end && i < text.size(); ++i)
    if (text[i] == '\\') ++n;
  return n;
}

// The leading `levels` directories of `path` (up to and including the n-th backslash).
std::string LeadingDirectories(const std::string& path, int levels) {
  if (levels <= 0) return std::string();
  int found = 0;
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i] == '\\' && ++found == levels) return path.substr(0, i + 1);
  return path;
}

// Removes the stored versions of `day` from the entry; with `keepBlank` the newest stored or
// reference version, when it is one of them, stays as a reference instead. TRUE when something
// changed.
bool EditVersions(dbformat::EntryLine& entry, DayNumber day, bool keepBlank) {
  bool changed = false;
  // Going backwards meets the newest version first, since new ones stand at the end, and removing
  // version k does not shift those still to be visited.
  for (size_t k = entry.Versions().size(); k-- > 0;) {
    const dbformat::VersionStamp v = entry.Versions()[k];
    if (v.state == dbformat::kVersionStored && v.backupDay == day) {
      if (keepBlank)
        entry.SetMark(k, dbformat::kVersionReference);
      else
        entry.RemoveVersion(k);
      changed = true;
    }
    // The first stored or reference version met uses up keepBlank, whatever its day. With stored
    // versions of days 10 and 12, removing day 12 turns it into a reference; removing day 10
    // deletes it, because day 12 has already cleared the flag. v is a copy, so the state tested is
    // the one before the edit.
    if (v.state == dbformat::kVersionReference || v.state == dbformat::kVersionStored) keepBlank = false;
  }
  return changed;
}

// The control-file line's path.
std::string ControlLinePath(const std::string& line) { return controlfile::ParseFileLineTail(line).path; }

std::string ControlLineStamp(const std::string& line) {
  size_t i = 2;
  while (i < line.size() && line[i] == ' ') ++i;
  return i < line.size() ? line.substr(i, 16) : std::string();
}

// Copies until and including the control file's "# ===== Files" line.
void CopyControlHead(LineInput& in, LineOutput& out) {
  std::string line;
  while (in.Next(line)) {
    out.Write(line);
    if (StartsWith(line, kFilesMark)) return;
  }
}

// Rewrites the copy `path` through its work copy with `edit`; the copy is replaced only when the
// edit changed something and the new text was written whole. `place` names the step in reports.
bool RewriteCopy(CCXMaintenanceApp& app, const MyCString& path, const char* place,
                 const std::function<bool(LineInput&, LineOutput&)>& edit) {
  const MyCString temp = WorkCopyOf(path);
  CInFile in;
  if (!in.Init(path)) return false;
  COutFile out;
  if (!OpenWorkCopy(out, temp, 20000)) return false;
  FileLineInput input(in);
  FileLineOutput output(out);
  bool changed = edit(input, output);
  in.Close();
  if (!out.Close()) {
    if (!changed) return false;
    DWORD e = GetLastError();
    if (app.Block().lastError == 0) app.Block().lastError = e;
    app.Event(platform::service::EVENTLOG_ERROR_TYPE, EV_WRITE, {place, temp, UIntToString(e)});
    app.Trace("(" + MyCString(place) + ") Error " + UIntToString(e) + " writing file >" + temp + "<", TRUE);
    return false;
  }
  if (!changed) {
    DeleteFile_(temp, 100);
    return false;
  }
  return ReplaceFileWith(temp, path) != FALSE;
}

}  // namespace

// A line's name is relative to the line before it: Level says how many leading directories it
// shares. current rebuilds the path from the lines read, previousWritten from the lines written,
// and an edited section's entries are shortened anew against the latter, because their predecessor
// may have been dropped. With current a\b\c.txt, a line of level 1 named d.txt means a\d.txt.
bool RemoveDataBaseEntries(LineInput& in, LineOutput& out, const std::string& sourcePath, const PathSet& paths,
                           const std::string& dayKey, bool currentPart, bool* badHeader,
                           std::vector<std::string>* damage) {
  if (badHeader) *badHeader = false;
  std::string line;
  if (!in.Next(line)) return false;
  out.Write(line);
  if (!dbformat::HasHeaderText(MyCString(line))) {
    if (badHeader) *badHeader = true;
    return false;
  }
  int format = dbformat::ParseFormatNumber(MyCString(line));
  if (format < 0) format = dbformat::kFormatNumber;  // no number: the entries are in the current form
  const DayNumber day = ParseYyMmDd(dayKey.c_str());
  bool edited = false, editing = false;
  std::string current, previousWritten;
  dbformat::EntryLine entry;
  while (in.Next(line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      editing = false;
      out.Write(line);
      continue;
    }
    if (line[0] == '*') {
      editing = !sourcePath.empty() && line.compare(1, sourcePath.size(), sourcePath) == 0;
      // Shared directories do not reach across a '*' line, so both paths start empty.
      previousWritten.clear();
      current.clear();
      out.Write(line);
      continue;
    }
    if (!editing || line.size() <= 5 || !entry.Parse(line, format)) {
      out.Write(line);
      continue;
    }
    const int level = entry.Level();
    if (level > 0 && CountBackslashes(current, current.size()) < level) {
      std::fprintf(stderr, "**  Fehler in >%s<: keine %d Ebenen\n", line.c_str(), level);
      // The path of such a line cannot be rebuilt. Dropping it counts as an edit, so that the copy
      // without it is put in place.
      edited = true;
      continue;
    }
    current = LeadingDirectories(current, level) + entry.Name();
    if (damage)
      for (const dbformat::EntryDamage& d : entry.Damage())
        damage->push_back(">" + current + "<, " + dbformat::DescribeDamage(d));
    if (paths.count(current) && EditVersions(entry, day, currentPart)) {
      edited = true;
      // previousWritten is left alone here: the next line must refer to the last line that is
      // really in the output.
      if (entry.Versions().empty()) continue;  // no version left
    }
    MyCString written(current);
    ShortenPathByLevels(written, MyCString(previousWritten));
    previousWritten = current;
    entry.SetPrefixedName(written.str());
    out.Write(entry.Changed() ? entry.Build() : line);
  }
  return edited;
}

bool RemoveControlFileEntries(LineInput& in, LineOutput& out, const std::string& sourcePath, const PathSet& paths) {
  bool inFiles = false, changed = false;
  std::string line;
  while (in.Next(line)) {
    if (inFiles && line.size() > 19 && line[0] != ' ') {
      std::string path = ControlLinePath(line);
      // The character after the source path is the separator and is skipped: with source C:\Data,
      // the path C:\Data\a\b.txt is looked up as a\b.txt.
      if (!sourcePath.empty() && StartsWith(path, sourcePath) && path.size() > sourcePath.size() + 1 &&
          paths.count(path.substr(sourcePath.size() + 1))) {
        line[0] = ' ';
        changed = true;
      }
    }
    // Set after the test above, so the heading itself is not taken for a file line.
    if (!inFiles && StartsWith(line, kFilesMark)) inFiles = true;
    out.Write(line);
  }
  return changed;
}

// Holds the latest marked line back in pending until the next line shows whether it is about the
// same file. Only neighbouring marked lines are compared; an unmarked line between them ends the
// run.
bool ThinControlFile(LineInput& in, LineOutput& out) {
  CopyControlHead(in, out);
  bool changed = false, havePending = false;
  std::string pending, line;
  while (in.Next(line)) {
    if (line.empty()) continue;
    if (line[0] != 'x' && line[0] != 'X') {
      if (havePending) out.Write(pending);
      havePending = false;
      out.Write(line);
      continue;
    }
    if (havePending && ControlLinePath(pending) == ControlLinePath(line)) {
      // After the swap pending is the older line, which loses its mark, and line the newer one,
      // which goes on as pending. Stamps ranking 1, 3, 2 come out as 1 and 2 blank, then 3 marked;
      // with equal stamps the later line keeps its mark.
      if (ControlLineStamp(pending) > ControlLineStamp(line)) pending.swap(line);
      pending[0] = ' ';
      changed = true;
    }
    if (havePending) out.Write(pending);
    pending = line;
    havePending = true;
  }
  if (havePending) out.Write(pending);
  return changed;
}

BOOL RemoveEntriesInDataBase(CCXMaintenanceApp& app, const MyCString& sourcePath, size_t& position,
                             const MyCString& dateDirName, const MyCString& dataBaseName,
                             const MyCString& controlFileName) {
  PathSet paths;
  // position is the caller's index and is moved on even when no copy is named or nothing changes.
  while (position < app.Block().lines.size() && HasKeyword(app.Block().lines[position], kKeyRemInDB))
    paths.insert(OperandOf(app.Block().lines[position++]));
  if (paths.empty()) return FALSE;
  const bool currentPart =
      GetDataBasePartIndex(ParseDate(dateDirName)) == GetDataBasePartIndex(GetCurrentDateTime());
  const std::string dayKey = DayKeyOfDate(dateDirName.str());
  const std::string source = sourcePath.str();
  bool changed = false;
  if (!dataBaseName.IsEmpty()) {
    std::vector<std::string> damage;
    const bool rewritten = RewriteCopy(app, app.Start().tempDir + dataBaseName, "2", [&](LineInput& in, LineOutput& out) {
      damage.clear();
      return RemoveDataBaseEntries(in, out, source, paths, dayKey, currentPart, nullptr, &damage);
    });
    // Reported only when the copy was replaced; otherwise the damaged pieces are still in it.
    if (rewritten)
      for (const std::string& d : damage)
        app.Trace("Damaged entry left out in >" + dataBaseName + "<: " + MyCString(d), TRUE);
    changed |= rewritten;
  }
  if (!controlFileName.IsEmpty()) {
    // The right side of |= is evaluated in any case, so the control file is edited whether or not
    // the database copy changed.
    changed |= RewriteCopy(app, app.Start().tempDir + controlFileName, "3", [&](LineInput& in, LineOutput& out) {
      return RemoveControlFileEntries(in, out, source, paths);
    });
  }
  app.Trace(changed ? "   Remove in DB done" : "   Remove in DB not done");
  return changed;
}

BOOL ReMultiplyDataBase(CCXMaintenanceApp& app, const MyCString& name) {
  if (name.IsEmpty()) return FALSE;
  std::vector<std::string> damage;
  const bool rewritten = RewriteCopy(app, app.Start().tempDir + name, "4", [&](LineInput& in, LineOutput& out) {
    // Without lists the date limit is not consulted: stored versions of every day are thinned, and
    // no ZIP removals are collected.
    ThinOutcome outcome = ThinDataBase(in, out, std::string(), false);
    damage = std::move(outcome.damage);
    return outcome.changed;
  });
  if (rewritten)
    for (const std::string& d : damage) app.Trace("Damaged entry left out in >" + name + "<: " + MyCString(d), TRUE);
  return rewritten;
}

BOOL ReMultiplyControlFile(CCXMaintenanceApp& app, const MyCString& name) {
  if (name.IsEmpty()) return FALSE;
  return RewriteCopy(app, app.Start().tempDir + name, "5", ThinControlFile);
}

}  // namespace maintenance
