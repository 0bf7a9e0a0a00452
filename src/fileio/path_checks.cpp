/*
 * Judges paths and names by their text, and derives numbered names by editing the digits at the
 * end. CheckPathInput completes a bare drive, sets a server label aside, tests the form and the
 * characters of the rest, and last replaces the label through the connection table, which it reads
 * under its lock. The name checks share its set of forbidden characters but each has its own rule
 * for "*". IsFolderExcluded reads entries of the form that FolderExclusion builds, so the two must
 * change together.
 */
#include "fileio/path_checks.h"

#include <cstring>

#include "base/char_tests.h"
#include "base/message_box.h"
#include "base/text_helpers.h"
#include "fileio/file_queries.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_paths.h"

namespace {

// Only text for the messages: ForbiddenInPath and the colon tests decide, so a change here refuses
// nothing more.
constexpr const char* kPathCharsShown = "/:*?''<>|";
constexpr const char* kNameCharsShown = "/:?''<>|";


// A loaded text with its "%s" filled in order by `args` (the text is never used as a format).
MyCString Fill(UINT id, std::initializer_list<MyCString> args) {
  MyCString text = LoadStr(id);
  int from = 0;
  for (const MyCString& a : args) {
    int at = text.Find("%s", from);
    if (at < 0) break;
    text = text.Left(at) + a + text.Mid(at + 2);
    // The search goes on behind the inserted text, so a "%s" inside an argument stays as it is:
    // "%s: %s" with "a%sb" and "x" gives "a%sb: x".
    from = at + a.GetLength();
  }
  return text;
}

// A character that no path may hold anywhere.
bool ForbiddenInPath(char c) { return c != 0 && std::strchr("*|/?\"<>", c) != nullptr; }

}  // namespace

BOOL CheckPathInput(MyCString& path, const MyCString& fieldName, BOOL allowEmpty, BOOL& cancel, CWnd* parent,
                    BOOL showMessages, BOOL allowDashDrive) {
  // `cancel` is read as the caller's wish before it is cleared to carry the answer; the two lines
  // cannot change places.
  UINT type = cancel ? MB_OKCANCEL : MB_OK;
  cancel = FALSE;
  auto show = [&](const MyCString& text) {
    if (ShowMessageBox(parent, text, type) == IDCANCEL && type == MB_OKCANCEL) cancel = TRUE;
  };
  AppendBackslashToDrive(path);
  MyCString h = GetPathAfterServerLabel(path);
  // A difference means that a label was taken off, and a label may stand without a path behind it.
  if (h != path) allowEmpty = TRUE;
  if (h.IsEmpty()) {
    if (allowEmpty) return TRUE;
    if (showMessages) show(Fill(2202, {fieldName}));
    return FALSE;
  }

  BOOL ok = allowEmpty;
  BOOL ftp = FALSE;
  if (h.GetLength() >= 3) {
    if (h[1] == ':' && h[2] == '\\') {
      // Only this copy is folded to upper case for the range test; the letter in the path is left
      // alone here.
      char first = h[0];
      if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 32);
      if (first >= 'A' && first <= 'Z') ok = TRUE;
      else ok = allowDashDrive && first == '-';
    } else if (h[0] == '\\' && h[1] == '\\') {
      ok = TRUE;
    }
  }
  // At least one character must follow the colon: "FTP01:\" has 7 characters and fits, "FTP01:"
  // has 6 and does not.
  if (!ok && h.GetLength() > 6 && h.Left(3) == "FTP" && IsDigit(h[3]) && IsDigit(h[4]) && h[5] == ':') {
    ok = TRUE;
    ftp = TRUE;
  }
  if (!ok) {
    if (showMessages) show(Fill(2204, {fieldName}));
    return FALSE;
  }

  // The positions count from behind the label, so a colon at index 1 is the drive's. "C:\a:b" is
  // refused at index 4.
  for (int i = 0; i < h.GetLength(); ++i) {
    char c = h[i];
    bool bad = ForbiddenInPath(c) || (c == ':' && i != 1 && !(ftp && i == 5));
    if (!bad) continue;
    if (showMessages) show(Fill(2206, {fieldName, MyCString(c, 1)}) + Fill(2205, {kPathCharsShown}));
    return FALSE;
  }

  if (!path.IsEmpty() && path[0] == '[') {
    int index = -1;
    int labelLength = 0;
    {
      // The lock covers the search alone. The number and the label's length are copied out, so the
      // message below does not hold up other users of the table.
      FtpTableLock lock;
      PointerArray& table = FtpConnectionTable();
      // Runs from the end, so of two connections with the same label the one in the higher slot
      // wins. Slots can be null.
      for (int i = table.GetCount() - 1; i >= 0 && index < 0; --i) {
        auto* r = static_cast<FtpConnectionRecord*>(table.GetAt(i));
        if (!r) continue;
        // A connection without a name gives an empty label, which is skipped below; "[]" would
        // otherwise count as its label.
        MyCString byName = r->ConnectionName.IsEmpty() ? MyCString() : MyCString("[" + r->ConnectionName + "]");
        MyCString byAddress = "[" + r->Address + "]";
        for (const MyCString& label : {byName, byAddress}) {
          if (!label.IsEmpty() && StartsWithNoCase(path, label)) {
            index = r->Index;
            labelLength = label.GetLength();
            break;
          }
        }
      }
    }
    if (index < 0) {
      show(LoadStr(2208));  // also when messages are off: the label leads nowhere
      return FALSE;
    }
    path = GetFTPConnectionLabel(index, FALSE) + path.Mid(labelLength);
  }
  return TRUE;
}

BOOL CheckFileNameInput(const MyCString& name) {
  for (int i = 0; i < name.GetLength(); ++i) {
    char c = name[i];
    // Takes "*" out of the forbidden set again. A colon passes as the second character, so "a:b"
    // is accepted.
    bool bad = (c == ':' && i != 1) || (c != '*' && ForbiddenInPath(c));
    if (!bad) continue;
    MyCString text = LoadStr(2209) + MyCString(c, 1) + Fill(2205, {kNameCharsShown});
    ShowMessageBox(nullptr, text, MB_OK);
    return FALSE;
  }
  return TRUE;
}

BOOL IsValidFileName(const MyCString& name) {
  for (int i = 0; i < name.GetLength(); ++i) {
    // Index 254 is the 255th character, so 254 is the longest length that passes. An empty name
    // passes too.
    if (i >= 254) return FALSE;
    char c = name[i];
    if ((c == ':' && i != 1) || ForbiddenInPath(c)) return FALSE;
  }
  return TRUE;
}

BOOL IsPathInside(const MyCString& outer, const MyCString& inner) {
  MyCString o = GetWithoutTrailingBackslash(outer);
  MyCString in = GetWithoutTrailingBackslash(inner);
  // Drive letters have no case; names do.
  auto foldDrive = [](MyCString& p) {
    if (p.GetLength() >= 2 && p[1] == ':' && p[0] >= 'a' && p[0] <= 'z') p.SetAt(0, static_cast<char>(p[0] - 32));
  };
  foldDrive(o);
  foldDrive(in);
  if (o == in) return TRUE;
  if (in.GetLength() < o.GetLength()) return FALSE;
  for (int i = 0; i < o.GetLength(); ++i)
    if (o[i] != in[i]) return FALSE;
  // Without this test "C:\Doc" would hold "C:\Documents". The index is valid: an equal path has
  // returned above, and one of the same length differs in the loop.
  return in[o.GetLength()] == '\\';
}

BOOL IsFolderExcluded(const CStringList& excludeList, const MyCString& folder) {
  for (POSITION pos = excludeList.GetHeadPosition(); pos != nullptr;) {
    const MyCString entry(excludeList.GetNext(pos));
    // Other entries, such as those for single files, say nothing about a whole folder.
    if (entry.GetLength() < 3 || entry.Right(2) != "\\*") continue;
    const MyCString pattern = entry.Left(entry.GetLength() - 2);
    // Climbs one folder at a time: for the entry "C:\Temp\*", the folder "C:\Temp\a\b" is tried as
    // itself, as "C:\Temp\a" and as "C:\Temp", which matches.
    for (MyCString f = GetWithoutTrailingBackslash(folder); !f.IsEmpty();) {
      if (MatchWildcard(pattern, f)) return TRUE;
      const int slash = f.ReverseFind('\\');
      if (slash <= 0) break;
      f = f.Left(slash);
    }
  }
  return FALSE;
}

MyCString FolderExclusion(const MyCString& folder) { return GetWithoutTrailingBackslash(folder) + "\\*"; }

int GetTrailingNumber(const MyCString& text, BOOL beforeBackslash) {
  int n = text.GetLength();
  if (n == 0) return -1;
  int i = n - 1;
  if (beforeBackslash && n >= 2 && text[i] == '\\') --i;
  if (!IsDigit(text[i])) return -1;
  int value = 0;
  int weight = 1;
  // Reads from the right, the weight growing tenfold: "Backup012" gives 2 + 10 + 0 = 12. Nine
  // digits at most keep the value within an int; of "1234567890" only 234567890 is read.
  for (int count = 0; i >= 0 && IsDigit(text[i]) && count < 9; --i, ++count) {
    value += (text[i] - '0') * weight;
    if (count < 8) weight *= 10;
  }
  return value;
}

void RemoveTrailingNumber(MyCString& text) {
  int end = text.GetLength();
  int i = end;
  while (i > 0 && end - i < 9 && IsDigit(text[i - 1])) --i;
  text = text.Left(i);
}

void IncrementDirNumber(MyCString& path) {
  // The backslash comes off so that the digits end the text, and goes back on afterwards.
  bool slash = !path.IsEmpty() && path[path.GetLength() - 1] == '\\';
  if (slash) RemoveTrailingBackslash(path);
  IncrementTrailingNumber(path);
  if (slash) path += "\\";
}

void NextMediaName(MyCString& name) {
  bool slash = !name.IsEmpty() && name[name.GetLength() - 1] == '\\';
  if (slash) RemoveTrailingBackslash(name);
  if (name.IsEmpty()) {
    name = "Media-02";
  } else if (!IsDigit(name[name.GetLength() - 1])) {
    // A bare drive needs a folder name to carry the number: "E:" becomes "E:\Media" before the
    // dash and "02" are added.
    if (name.GetLength() == 2 && name[1] == ':') name += "\\Media";
    else if (name.GetLength() > 2 && name[0] == '\\' && name[1] == '\\' && FindNthChar(name, '\\', 3) < 0)
      name += "\\Media";
    AppendSeparatorDash(name);
    name += "02";
  } else {
    IncrementTrailingNumber(name);
  }
  if (slash) name += "\\";
}
