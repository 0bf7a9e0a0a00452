/*
 * Wraps account, event log, browser and path services for the rest of the program. The SID set for
 * the event log is shared state behind a mutex, and each event report reads a copy of it. Short
 * path names of the form NAME~1 are expanded by searching the disk with a wildcard in place of the
 * mark, one component at a time; the command-line form cuts out the program path, has it expanded
 * and puts it back between the untouched parts.
 */
#include "foundation/system_services.h"

#include <unistd.h>

#include <climits>
#include <mutex>
#include <vector>

#include "foundation/message_box.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "platform/service/service.h"

namespace {

// Guards g_eventUserSid; readers get a copy, so no reference outlives the lock.
std::mutex g_sidLock;
std::string g_eventUserSid;

}  // namespace

BOOL GetAccountSid(LPCTSTR computerName, LPCTSTR accountName, std::string* sid) {
  if (sid) sid->clear();
  // Accounts are looked up on this machine only: a non-empty computer name fails with
  // ERROR_NOT_SUPPORTED and leaves the SID empty.
  if (computerName && *computerName) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::string found;
  if (!platform::service::LookupAccountName(accountName ? accountName : "", &found)) return FALSE;
  if (sid) *sid = found;
  return TRUE;
}

BOOL GetUserAccountSid(MyCString& userName, MyCString& domain, std::string* sid, BOOL queryName) {
  if (sid) sid->clear();
  // Without queryName the caller's userName is looked up as given; with it, userName is
  // overwritten first.
  if (queryName) {
    std::string name;
    if (!platform::service::GetCurrentUserName(&name)) return FALSE;
    userName = name.c_str();
  }
  // The zeroed buffer is one byte larger than the length passed, so the name stays terminated even
  // if it is cut. When the call fails, domain keeps its old value.
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) == 0) domain = host;
  return GetAccountSid(nullptr, userName, sid);
}

void SetEventLogUserSid(const std::string& sid) {
  std::lock_guard<std::mutex> g(g_sidLock);
  g_eventUserSid = sid;
}

std::string EventLogUserSid() {
  std::lock_guard<std::mutex> g(g_sidLock);
  return g_eventUserSid;
}

void ReportEventLog(WORD type, DWORD eventId, LPCTSTR s1, LPCTSTR s2, LPCTSTR s3, LPCTSTR s4, LPCTSTR s5) {
  LPCTSTR all[5] = {s1, s2, s3, s4, s5};
  // Trailing nulls are dropped, but a null between strings becomes an empty string so that later
  // ones keep their position: "a", null, "c", null, null is reported as "a", "", "c".
  int count = 5;
  while (count > 0 && all[count - 1] == nullptr) --count;
  platform::service::EventRecord record;
  record.source = "Chronoarchive";
  record.type = type;
  record.eventId = eventId;
  record.user = EventLogUserSid();
  for (int i = 0; i < count; ++i) record.strings.push_back(all[i] ? all[i] : "");
  platform::service::ReportEvent(record);
}

BOOL IsWeekdaySelected(int weekDays, const TimeValue& date) {
  int day = date.GetDayOfWeek();  // 1 Sunday .. 7 Saturday
  if (day < 1 || day > 7) return FALSE;
  // Monday is the lowest bit and Sunday the highest: day 2 gives 0x01, day 7 (Saturday) 0x20, day
  // 1 (Sunday) 0x40.
  int bit = day == 1 ? 0x40 : 1 << (day - 2);
  return (weekDays & bit) != 0;
}

void OpenUrlInBrowser(const MyCString& address, CWnd* parent) {
  std::string opener = platform::FindExecutable(platform::UrlOpener());
  if (opener.empty()) {
    ShowMessageBox(parent, LoadStr(6000), MB_ICONSTOP);
    return;
  }
  // The address goes over as one argument: quotes that callers put around it are not part of it.
  std::string url = address.str();
  if (url.size() >= 2 && url.front() == '"' && url.back() == '"') url = url.substr(1, url.size() - 2);
  if (platform::OpenUrl(url)) return;
  // Read before the message text is built, since later calls could replace the last error.
  DWORD error = GetLastError();
  MyCString text = LoadStr(6001);
  text += "\n>";
  text += opener.c_str();
  text += " \"";
  text += url.c_str();
  text += "\"<\n";
  text += std::to_string(error).c_str();
  ShowMessageBox(parent, text, MB_ICONSTOP);
}

namespace {

struct FoundName {
  std::string name;
  bool directory;
};

// The names in a folder that match `pattern` (drive form), in the order of the search.
std::vector<FoundName> FindNames(const MyCString& pattern) {
  std::vector<FoundName> out;
  WIN32_FIND_DATAA data{};
  HANDLE find = FindFirstFileA(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    out.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return out;
}

// Position of a '~' followed by a digit in [from, to), or -1.
int FindShortMark(const MyCString& path, int from, int to) {
  for (int i = from; i + 1 < to; ++i) {
    if (path.GetAt(i) == '~' && path.GetAt(i + 1) >= '0' && path.GetAt(i + 1) <= '9') return i;
  }
  return -1;
}

}  // namespace

// `start` is the index where the first component to examine begins; whatever precedes it is taken
// as already resolved. `path` is assigned only on success, so a failed search leaves the caller's
// text as it was. A path without any mark is just tested for existence.
BOOL ExpandShortPathName(MyCString& path, int start) {
  while (true) {
    int end = path.Find('\\', start);
    bool last = end < 0;
    if (last) end = path.GetLength();
    int mark = FindShortMark(path, start, end);
    if (mark < 0) {
      if (!last) {
        start = end + 1;
        continue;
      }
      return !FindNames(path).empty();
    }
    // The mark and its single digit become a wildcard: REPORT~2.TXT is searched as REPORT*.TXT,
    // and 2 asks for the second match.
    int wanted = path.GetAt(mark + 1) - '0';
    MyCString folder = path.Left(start);
    MyCString pattern = path.Mid(start, mark - start) + "*" + path.Mid(mark + 2, end - mark - 2);
    std::vector<FoundName> found = FindNames(folder + pattern);
    if (last) {
      const FoundName* take = nullptr;
      // The last component must be a file. If the match with the wanted number is missing or a
      // folder, the first file found is taken instead.
      if (wanted >= 1 && wanted <= static_cast<int>(found.size()) && !found[wanted - 1].directory) {
        take = &found[wanted - 1];
      } else {
        for (const auto& f : found) {
          if (!f.directory) {
            take = &f;
            break;
          }
        }
      }
      if (!take) return FALSE;
      path = folder + take->name.c_str();
      return TRUE;
    }
    // A folder: the d-th match first, then every other folder that matches, until the rest of
    // the path expands below one of them.
    std::vector<size_t> order;
    if (wanted >= 1 && wanted <= static_cast<int>(found.size())) order.push_back(static_cast<size_t>(wanted - 1));
    for (size_t i = 0; i < found.size(); ++i) {
      if (static_cast<int>(i) != wanted - 1) order.push_back(i);
    }
    MyCString rest = path.Mid(end);
    for (size_t i : order) {
      if (!found[i].directory) continue;
      MyCString candidate = folder + found[i].name.c_str() + rest;
      // The recursion works on a copy and starts just behind the backslash that follows the
      // inserted name: with "Program Files" below "C:\" that is index 3 + 13 + 1 = 17. A dead end
      // in one folder therefore costs nothing, and the next candidate is tried.
      if (ExpandShortPathName(candidate, folder.GetLength() + static_cast<int>(found[i].name.size()) + 1)) {
        path = candidate;
        return TRUE;
      }
    }
    return FALSE;
  }
}

void ExpandCommandShortPath(MyCString& command) {
  if (command.IsEmpty()) return;
  int first = 0, length = 0;
  if (command.GetAt(0) == '"') {
    int close = command.Find('"', 1);
    first = 1;
    // For a quoted program the length excludes the opening quote, and an unclosed quote reaches to
    // the end of the command. Unquoted programs end at the first blank.
    length = (close < 0 ? command.GetLength() : close) - 1;
  } else {
    int blank = command.Find(' ');
    length = blank < 0 ? command.GetLength() : blank;
  }
  MyCString program = command.Mid(first, length);
  if (program.Find('~') < 0) return;
  int slash = program.Find('\\');
  if (slash < 0) return;
  // The search starts behind the first backslash, which leaves the drive part alone. Quotes and
  // arguments around the program are carried over unchanged.
  if (ExpandShortPathName(program, slash + 1)) command = command.Left(first) + program + command.Mid(first + length);
}
