#include "archiving/copy_marking.h"

#include "archiving/rename_over.h"
#include "base/numbers.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "catalog/database_lines.h"
#include "fileio/file_queries.h"
#include "fileio/ftp/ftp_files.h"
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
    if (!writeFailed && !out.WriteLine(line)) writeFailed = true;
  }
  bool More() const { return !in.m_bEOF && !writeFailed; }
  // Renames the ".tmp" file over the copy when everything was written; else the copy stays.
  void Finish(const MyCString& path, const std::atomic<bool>* stop, MarkOutcome& outcome) {
    in.Close();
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

size_t FieldEnd(const std::string& s, size_t from) {
  size_t e = s.find_first_of("|?", from);
  return e == std::string::npos ? s.size() : e;
}

}  // namespace

bool ReduceEntryFields(std::string& rest, const std::string& day, const IntArray* zipParts) {
  if (rest.empty() || rest[0] != '|') return false;
  size_t gt = rest.find('>');
  if (gt == std::string::npos) return false;
  size_t p = rest.rfind('|', gt);
  bool counts = false;
  while (p < rest.size() && rest[p] == '|') {
    const size_t end = FieldEnd(rest, p + 1);
    bool remove = false;
    if (p + 1 >= rest.size() || rest[p + 1] != '*') {
      remove = true;
    } else {
      const size_t mark = rest.find('>', p + 1);
      if (mark != std::string::npos && mark < end) {
        if (rest.compare(mark + 1, 6, day) != 0 || mark + 7 > end) {
          remove = true;
        } else if (zipParts) {
          const size_t z = rest.find('Z', mark);
          if (z != std::string::npos) {
            const int part = ParseInt(rest.c_str() + z + 1);
            if (zipParts->GetAt(part)) counts = true;
            else remove = true;
          }
        } else {
          counts = true;
        }
      }
    }
    if (remove) {
      rest.erase(p, end - p);
      continue;  // the next field now starts at p
    }
    p = end;
  }
  return counts;
}

MarkOutcome MarkDataBaseCopy(const MyCString& path, const MyCString& day, const IntArray* zipParts,
                             const CHashStringList* files, const std::atomic<bool>* stop) {
  MarkOutcome outcome;
  if (Stopped(stop) || (!zipParts && !files)) return outcome;
  Rewrite rw;
  if (!rw.Open(path, "Data Base File", outcome)) return outcome;
  MyCString line;
  while (rw.More()) {
    rw.in.ReadLine(line);
    rw.Write(line);
    if (StartsWithNoCase(line, "# Files:")) break;
  }
  MyCString directory, previousFull, previousWritten;
  const std::string dayText = day.str();
  while (rw.More() && !Stopped(stop)) {
    rw.in.ReadLine(line);
    if (line.IsEmpty()) continue;
    if (line.GetAt(0) == '*') {
      rw.Write(line);
      directory = line.Mid(1);
      AppendBackslashIfMissing(directory);
      previousFull.Empty();
      previousWritten.Empty();
      continue;
    }
    const std::string& s = line.str();
    const size_t bar = s.find('|');
    MyCString name(bar == std::string::npos ? s : s.substr(0, bar));
    std::string rest = bar == std::string::npos ? std::string() : s.substr(bar);
    int used = 0;
    const int level = ParseLevelPrefix(name, used);
    if (level < 0) continue;
    MyCString full = name.Mid(used);
    if (level > 0) {
      const int cut = FindNthChar(previousFull, '\\', level);
      if (cut < 0) continue;  // a prefix longer than the entry before it: a damaged line
      full = previousFull.Left(cut + 1) + full;
    }
    previousFull = full;
    if (files && !zipParts && !files->Exists(directory + full)) continue;
    if (!ReduceEntryFields(rest, dayText, zipParts)) continue;
    MyCString shortened = full;
    ShortenPathByLevels(shortened, previousWritten);
    rw.Write(shortened + MyCString(rest));
    previousWritten = full;
  }
  rw.Write("# <EOF>");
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
        const int z = line.Find('Z');
        if (z >= 12 && z <= 29) held = zipParts->GetAt(ParseInt(line.str().c_str() + z + 1)) != 0;
      } else if (files) {
        MyCString file = line.Mid(20);
        file.TrimLeft(' ');
        RemoveTrailingBackslash(file);
        if (IsSamePath(file, sourceBare)) {
          const int cut = file.ReverseFind('\\');
          file = file + "\\" + file.Mid(cut + 1);
        }
        held = files->Exists(file) != FALSE;
      }
      if (!held) line = MyCString(" ") + line.Mid(1);
    }
    rw.Write(line);
  }
  rw.Finish(path, stop, outcome);
  return outcome;
}

}  // namespace archiving
