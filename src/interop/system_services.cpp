/*
 * Connects callers that expect Windows-style results to the platform layer, for accounts, the
 * event log, the service, the browser and session commands. The user SID given to
 * SetEventLogUserSid is shared state: ReportEventLog puts it into each later record, so it should
 * be set before the first report. LoadMachineSessionCommands hands the configured commands to the
 * platform layer and therefore has to run before a session is ended.
 */
#include "interop/system_services.h"

#include <unistd.h>

#include <climits>
#include <mutex>
#include <vector>

#include "base/message_box.h"
#include "platform/errors/errors.h"
#include "platform/process/process.h"
#include "platform/service/service.h"
#include "settings/registry_access.h"

namespace {

// Guards g_eventUserSid, which one thread may set while another reports. The getter returns a
// copy, so no reference outlives the lock.
std::mutex g_sidLock;
std::string g_eventUserSid;

struct SessionCommandSetting {
  const char* name;
  platform::service::SessionEnd kind;
};
constexpr SessionCommandSetting kSessionCommandSettings[] = {
    {"SessionLogOffCommand", platform::service::SessionEnd::LogOff},
    {"SessionShutdownCommand", platform::service::SessionEnd::Shutdown},
    {"SessionPowerOffCommand", platform::service::SessionEnd::PowerOff},
    {"SessionRebootCommand", platform::service::SessionEnd::Reboot},
};

}  // namespace

BOOL GetAccountSid(LPCTSTR computerName, LPCTSTR accountName, std::string* sid) {
  // Cleared first, so a failure leaves no SID of an earlier call behind. A null `sid` is allowed
  // and only tests whether the account can be found.
  if (sid) sid->clear();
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
  if (queryName) {
    std::string name;
    if (!platform::service::GetCurrentUserName(&name)) return FALSE;
    userName = name.c_str();
  }
  char host[HOST_NAME_MAX + 1] = {};
  // One byte less than the zeroed buffer is offered, so the name stays terminated even when it is
  // cut. The host name serves as the domain; if it cannot be read, `domain` keeps its value and
  // the lookup goes on.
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
  // Only trailing nulls are dropped. A null in between becomes an empty string, so later strings
  // keep their positions: "a", null, "c", null, null is stored as "a", "", "c".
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

BOOL SetServiceStartType(BOOL automatic) {
  if (platform::service::SetServiceStartType("Chronoarchive", automatic)) return TRUE;
  const DWORD error = GetLastError();
  // A service that is not installed still gives FALSE with its error, but no event.
  if (error != platform::service::ERROR_SERVICE_DOES_NOT_EXIST) {
    MyCString code;
    code.Format("%u", static_cast<unsigned>(error));
    ReportEventLog(1, 209, "(1) ChangeServiceConfig", code);
  }
  SetLastError(error);
  return FALSE;
}

BOOL IsWeekdaySelected(int weekDays, const TimeValue& date) {
  int day = date.GetDayOfWeek();  // 1 Sunday .. 7 Saturday
  if (day < 1 || day > 7) return FALSE;
  // Monday is the lowest bit and Sunday the highest: day 2 gives 0x01, day 7 gives 0x20 and day 1
  // gives 0x40, so 0x1F selects Monday to Friday. The range test above keeps the shift count from
  // going negative.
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
  // The length test keeps a lone quote from being taken as both the opening and the closing one.
  if (url.size() >= 2 && url.front() == '"' && url.back() == '"') url = url.substr(1, url.size() - 2);
  if (platform::OpenUrl(url)) return;
  // Read before the message text is built, as those calls may change it.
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

void LoadMachineSessionCommands() {
  for (const SessionCommandSetting& setting : kSessionCommandSettings) {
    const MyCString text =
        GetRegistryString(HKEY_LOCAL_MACHINE, MyCString("Software\\Talvo\\Chronoarchive\\Settings\\") + setting.name, "");
    // Split into words here, so program and arguments are handed over separately. All four kinds
    // are set again on each call, which lets a changed setting take effect without a restart.
    platform::service::SetSessionCommand(setting.kind, platform::SplitCommandLine(text.str()));
  }
}
