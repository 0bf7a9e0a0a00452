/*
 * Translates between the stored form of a server path, "FTP01:/dir", and the form shown to users,
 * "[label]:/dir", and runs a trial of a connection. The number in the stored form is the record's
 * index in the connection table; the label is the connection's name or else its address. Single
 * lookups read a copy of the record, while scans of the table hold FtpTableLock as long as they
 * read it. The trial opens its own session from the record it is given.
 */
#include "fileio/ftp/ftp_paths.h"

#include <cctype>

#include "base/char_tests.h"
#include "settings/app_context.h"
#include "base/error_texts.h"
#include "base/message_box.h"
#include "base/numbers.h"
#include "settings/registry_access.h"
#include "base/text_helpers.h"
#include "fileio/ftp/ftp_internal.h"

namespace {

constexpr const char* kTestFile = "chronoarchive_testfile.dat";
constexpr const char* kTestData = "This is some test data";

MyCString LabelOf(const FtpConnectionRecord& r) {
  return "[" + (r.ConnectionName.IsEmpty() ? r.Address : r.ConnectionName) + "]";
}


}  // namespace

// The first closing bracket must be followed directly by a colon: "[Backup]:/a" passes,
// "[Backup]/a" does not.
BOOL IsFTPNamePath(const MyCString& path) {
  int i = 0;
  while (i < path.GetLength() && path[i] == ' ') ++i;
  if (i >= path.GetLength() || path[i] != '[') return FALSE;
  int close = path.Find(']', i + 1);
  return close >= 0 && close + 1 < path.GetLength() && path[close + 1] == ':';
}

// Numbers 0 to 99 give the six characters that Remote and the other Mid(6) calls cut off.
MyCString MakeFTPPathPrefix(int number) {
  if (number < 0) return MyCString();
  return "FTP" + IntToStringZeroPad(&number, 2) + ":";
}

MyCString GetFTPConnectionLabel(int number, BOOL withColon) {
  FtpConnectionRecord r;
  if (!FtpRecordCopy(number, r)) return MyCString();
  MyCString label = LabelOf(r);
  if (withColon) label += ":";
  return label;
}

MyCString GetFTPConnectionLabelOfPath(const MyCString& path, BOOL withColon) {
  return GetFTPConnectionLabel(ParseDigitsAt(path, 3), withColon);
}

MyCString GetDisplayPath(const MyCString& path) {
  if (!IsFTPPath(path)) return path;
  return GetFTPConnectionLabelOfPath(path, TRUE) + path.Mid(6);
}

// With "[Backup]:/a" and the record at index 1, `p` is 9 and the result is "FTP01:/a". The first
// matching record wins, and an unknown label leaves the path unchanged.
void NamePathToFTPPath(MyCString& path) {
  if (!IsFTPNamePath(path)) return;
  int p = path.Find(']') + 1;
  if (path[p] == ':') ++p;
  FtpTableLock lock;
  PointerArray& table = FtpConnectionTable();
  for (int i = 0; i < table.GetCount(); ++i) {
    auto* r = static_cast<FtpConnectionRecord*>(table.GetAt(i));
    if (r && StartsWithNoCase(path, LabelOf(*r))) {
      path = MakeFTPPathPrefix(i) + path.Mid(p);
      return;
    }
  }
}

// Works on the text alone, without the table: "[Backup]: /a" gives "/a".
MyCString GetPathAfterServerLabel(const MyCString& path) {
  int i = 0;
  while (i < path.GetLength() && path[i] == ' ') ++i;
  if (i >= path.GetLength() || path[i] != '[') return path;
  int end = path.Find("]:", i + 1);
  if (end < 0) return path;
  int p = end + 1;
  while (p < path.GetLength() && path[p] == ':') ++p;
  while (p < path.GetLength() && path[p] == ' ') ++p;
  return path.Mid(p);
}

// FALSE means the label belongs to a known connection, and `number` may have been switched to it.
// TRUE means it matched none and the user was asked.
BOOL CheckFTPServerIdentifier(MyCString& path, int& number, const MyCString& fieldName, CWnd* parent) {
  path = GetDisplayPath(path);
  int h = path.Find(']');
  h = h >= 0 ? h + 1 : 0;
  MyCString typed = path.Left(h);
  typed.TrimLeft(' ');
  if (typed == GetFTPConnectionLabel(number, FALSE)) {
    if (h < path.GetLength() && path[h] != ':') path.Insert(h, ':');
    return FALSE;
  }
  {
    // The lock ends with this block, so the table is not held while the message box waits.
    FtpTableLock lock;
    PointerArray& table = FtpConnectionTable();
    for (int i = 0; i < table.GetCount(); ++i) {
      auto* r = static_cast<FtpConnectionRecord*>(table.GetAt(i));
      if (r && LabelOf(*r).CompareNoCase(typed) == 0) {
        number = i;
        path = LabelOf(*r) + path.Mid(h);
        return FALSE;
      }
    }
  }
  MyCString text;
  text.Format(LoadStr(3080), static_cast<LPCTSTR>(fieldName), static_cast<LPCTSTR>(typed));
  text += LoadStr(3081);
  text += LoadStr(3082);
  // Answer 6 keeps the path as typed; another answer puts the label of connection `number` in
  // front, without doubling the colon.
  if (ShowMessageBox(parent, text, 4) == 6) return TRUE;
  int rest = h;
  if (rest < path.GetLength() && path[rest] == ':') ++rest;
  path = GetFTPConnectionLabel(number, TRUE) + path.Mid(rest);
  return TRUE;
}

// Adds up 1 for the Internet handle, 2 for a session, 4 for a listing, 8 for the written file and
// 16 for its deletion, plus the encryption flag. Full success without encryption is 31; listing
// without writing gives 7.
int TestFtpConnection(const FtpConnectionRecord& record) {
  DWORD attempt = InternetAttemptConnect(0);
  if (attempt) {
    SetLastError(attempt);
    return 0;
  }
  HINTERNET internet = GetFtpInternetHandle();
  if (!internet) return 0;
  int flags = 1;
  // The Internet handle is closed again when the idle time has passed.
  if (!HasOpenFtpSessions()) FtpStartIdleTimer();
  HINTERNET session =
      InternetConnectA(internet, StripFtpScheme(record.Address), INTERNET_DEFAULT_FTP_PORT, record.UserName,
                       record.Password, INTERNET_SERVICE_FTP,
                       FtpConnectFlags(record), 0);
  if (!session) return flags;
  flags |= 2;
  if (platform::inet::SessionUsesTls(session)) flags |= kFtpTestEncrypted;

  WIN32_FIND_DATAA fd;
  HINTERNET find = FtpFindFirstFileA(session, nullptr, &fd, INTERNET_FLAG_RELOAD, 0);
  if (!find) find = FtpFindFirstFileA(session, nullptr, &fd, INTERNET_FLAG_RELOAD, 0);
  DWORD listError = find ? 0 : GetLastError();
  // An empty directory yields no entry but still counts as listed.
  if (find || listError == ERROR_NO_MORE_FILES) flags |= 4;
  if (find) InternetCloseHandle(find);

  bool written = false;
  DWORD writeError = 0;
  HINTERNET file = FtpOpenFileA(session, kTestFile, GENERIC_WRITE, INTERNET_FLAG_NO_CACHE_WRITE, 0);
  if (file) {
    DWORD n = 0;
    const DWORD len = static_cast<DWORD>(std::char_traits<char>::length(kTestData));
    written = InternetWriteFile(file, kTestData, len, &n) && n == len;
    if (!written) writeError = GetLastError();
    // The file exists on the server only once the close succeeded.
    if (!InternetCloseHandle(file) && written) {
      written = false;
      writeError = GetLastError();
    }
  } else {
    writeError = GetLastError();
  }
  if (written) {
    flags |= 4 | 8;
    BOOL deleted = FtpDeleteFileA(session, kTestFile);
    DWORD deleteError = deleted ? 0 : GetLastError();
    if (deleted) flags |= 16;
    CloseInternetHandle(session);
    SetLastError(deleteError);
  } else {
    CloseInternetHandle(session);
    // Set after the close, which could overwrite it. A listing error takes precedence over the
    // write error.
    SetLastError(listError && listError != ERROR_NO_MORE_FILES ? listError : writeError);
  }
  return flags;
}
