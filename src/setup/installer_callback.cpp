/*
 * Carries out an installer's requests to prepare a replacement or to remove the system, by
 * controlling the scheduler service and sending messages to windows found by title. Call is the
 * entry and picks the action by its reason number. The installer's callback and the installation
 * record must be set before the actions that use them, since an empty record skips the service and
 * entry steps. Prepare also sets replacing_, which turns a later Remove on the same object into a
 * no-op.
 */
#include "setup/installer_callback.h"

#include "base/numbers.h"
#include "base/waits.h"
#include "fileio/file_queries.h"
#include "fileio/text_files.h"
#include "interop/companion.h"
#include "interop/system_services.h"
#include "interop/window_messages.h"
#include "platform/errors/errors.h"
#include "platform/ipc/ipc.h"
#include "settings/registry_keys.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"
#include "settings/registry_access.h"

namespace {

constexpr const char* kServiceName = "Chronoarchive";
constexpr UINT kWmClose = 0x0010;
constexpr UINT kWmCommand = 0x0111;
constexpr UINT kQuitCommand = 2261;
constexpr DWORD kSendTimeoutMs = 5000;
constexpr int kParSets[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};

BOOL StopSchedulerService() { return platform::service::StopService(kServiceName); }

BOOL DeleteSchedulerService() {
  platform::service::ServiceStatus status;
  // Only a service that answers this control with state 4 is stopped and given three seconds
  // first; otherwise deletion is tried directly. The result is that of the deletion alone.
  if (platform::service::ControlService(kServiceName, 130, &status) && status.currentState == 4) {
    platform::service::StopService(kServiceName);
    WaitMilliseconds(3000);
  }
  return platform::service::DeleteService(kServiceName);
}

BOOL SetSchedulerServiceDemandStart() { return platform::service::SetServiceStartType(kServiceName, FALSE); }

void Send(const platform::ipc::WindowPtr& window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Reply and outcome are dropped, so callers learn only that a window was found, not that it
  // obeyed. The timeout is passed with each message so that a hung program does not block the
  // installer for good.
  LRESULT reply = 0;
  window->Send(msg, wParam, lParam, &reply, kSendTimeoutMs);
}

}  // namespace

int CloseWindowByTitle(const MyCString& title, UINT message) {
  if (title.IsEmpty()) return 0;
  platform::ipc::WindowPtr window = platform::ipc::FindWindow(title.str());
  if (!window) return 0;
  Send(window, kWmClose, 0, 0);
  // The quit command travels as the wParam of a command message, while other messages carry the
  // terminate guard in lParam. A message of 0 sends the close request alone.
  if (message == kQuitCommand)
    Send(window, kWmCommand, kQuitCommand, 0);
  else if (message != 0)
    Send(window, message, 0, kTerminateGuard);
  return 1;
}

int CloseOldSchedulerWindow(int parSet) {
  // Set 0 uses the full key name, the others a shortened one with the number attached, such as
  // "Chronoarchi3" for set 3.
  MyCString key = parSet == 0 ? MyCString("Software\\Talvo\\Chronoarchive") : "Software\\Talvo\\Chronoarchi" + IntToString(parSet);
  int instance = GetRegistryInt(HKEY_LOCAL_MACHINE, key + "\\DynData\\RunningInstance", -1);
  // The machine-wide number wins; the user's is read only when that one is missing or negative.
  if (instance < 0) instance = GetRegistryInt(HKEY_CURRENT_USER, key + "\\DynData\\RunningInstance", -1);
  if (instance < 0) return 0;
  MyCString title;
  // Instance 7 of set 3 gives "ChronoarchiveRun 007 3". The title without an instance number is
  // tried only when no such window exists.
  title.Format("ChronoarchiveRun %03d", instance);
  if (parSet != 0) title += " " + IntToString(parSet);
  if (CloseWindowByTitle(title, 0)) return 1;
  MyCString older = "Chronoarchive Run";
  if (parSet != 0) older += " " + IntToString(parSet);
  return CloseWindowByTitle(older, 0);
}

InstallationRecord ReadInstallationRecord(const std::string& file) {
  InstallationRecord record;
  CInFile in;
  if (!in.Init(MyCString(file.c_str()))) return record;
  while (!in.m_bEOF) {
    MyCString text;
    in.ReadLine(text);
    const std::string line = text.str();
    // Splits at the first equals sign, so a value may contain more of them. Lines without one and
    // unknown keys are skipped, and a repeated key keeps its last value.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "menu") record.menuEntry = value;
    if (key == "desktop") record.desktopEntry = value;
    if (key == "service") record.schedulerIsService = value == "1";
  }
  return record;
}

InstallerCallback::InstallerCallback() = default;

int InstallerCallback::Call(int reason, InstallerAsk callback) {
  switch (reason) {
    case 1:
      ask_ = std::move(callback);
      return -1;
    case 11:
      Remove();
      return -1;
    case 13:
      Prepare();
      return -1;
    default:
      return -3;
  }
}

// The installer is told nothing (its contract); the event log says what failed.
void InstallerCallback::Check(BOOL ok, const char* step) {
  if (ok) return;
  ++failedSteps_;
  MyCString code;
  // Reads the last error of the failed step, so Check has to follow that step directly; a call in
  // between could replace the code.
  code.Format("%u", static_cast<unsigned>(GetLastError()));
  ReportEventLog(platform::service::EVENTLOG_ERROR_TYPE, 600, step, code);
}

// Without a callback the answer is 0, which matches neither Yes nor OK, so the configuration is
// kept.
int InstallerCallback::Ask(const MyCString& text, int type) { return ask_ ? ask_(2, text, type) : 0; }

bool InstallerCallback::ConfirmConfigurationRemoval() {
  // 0x104 is Yes/No and 0x101 below is OK/Cancel, both with the second button as default, so
  // pressing Enter without reading deletes nothing.
  if (Ask("Do you want to remove even the Chronoarchive configuration?", 0x104) != 6) return false;
  return Ask("Warning:\n\nIf you confirm, then the entire configuration for the backup creation and     \n"
             "backup management will be deleted now.",
             0x101) == 1;
}

void InstallerCallback::RemoveConfiguration() {
  for (BOOL flag : {FALSE, TRUE})
    for (int n : kParSets) DeleteRegistryKeyTree(HKEY_CURRENT_USER, GetParSetKeyPath(n, flag));
  // The common parent key goes last, after the trees of the sets.
  DeleteRegistryKey(HKEY_CURRENT_USER, "Software\\Talvo");
  // The machine-wide part only where this user may write it.
  if (platform::RegIsRootWritable(HKEY_LOCAL_MACHINE)) {
    DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, GetParSetKeyPath(0, FALSE));
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Talvo");
  }
}

void InstallerCallback::Remove() {
  // During a replacement the entries, the service and the configuration must survive, so nothing
  // is removed once Prepare has run.
  if (replacing_) return;
  for (const std::string& entry : {record_.menuEntry, record_.desktopEntry})
    if (!entry.empty()) DeleteFile_(MyCString(entry.c_str()), -1);
  if (record_.schedulerIsService) Check(DeleteSchedulerService(), "Delete the scheduler service");
  if (ConfirmConfigurationRemoval()) RemoveConfiguration();
  CloseRunningPrograms(false);
}

void InstallerCallback::Prepare() {
  replacing_ = true;
  bool stopped = false;
  if (record_.schedulerIsService) {
    stopped = StopSchedulerService() != FALSE;
    Check(stopped, "Stop the scheduler service");
  }
  // A service that was stopped counts as a closed program, so the wait takes place even when no
  // window is found.
  CloseRunningPrograms(stopped);
  if (record_.schedulerIsService && !record_.newSchedulerIsService)
    Check(SetSchedulerServiceDemandStart(), "Set the scheduler service to start on demand");
}

void InstallerCallback::CloseRunningPrograms(bool closedBefore) {
  // The count only decides whether to wait at the end; titles are tried one after another, and one
  // that matches nothing adds 0.
  int found = closedBefore ? 1 : 0;
  for (int n : kParSets) found += CloseWindowByTitle(GetConfigWindowTitle(n, 1), kQuitCommand);
  found += CloseWindowByTitle(GetCopyWindowTitle(), kQuitCommand);
  for (int n : kParSets) found += CloseOldSchedulerWindow(n);
  found += CloseWindowByTitle("ChronoarchiveRun", 0);
  for (int n : kParSets) found += CloseWindowByTitle(GetMaintenanceWindowTitle(n), WM_TERMINATE);
  found += CloseWindowByTitle("Chronoarchive Server Copy", WM_TERMINATE);
  found += CloseWindowByTitle(GetCopyWindowTitle(), WM_TERMINATE);
  found += CloseWindowByTitle("Chronoarchive", 0);
  for (const char* title : {"Suche Chronoarchive Installationsmedien", "Installationsdatei auswählen",
                            "Find Chronoarchive Installation Media", "Select Installation File"})
    found += CloseWindowByTitle(title, 0);
  // One wait serves all programs together, and it is skipped when nothing was running.
  if (found > 0) WaitMilliseconds(endWaitMs_);
}

BOOL MarkJustInstalled() { return WriteRegistryInt(HKEY_CURRENT_USER, kJustInstalledPath, 1); }
