/*
 * Carries out the side work of a program start at log-on. FirstLogonStartOfBoot compares the
 * kernel's boot id with a marker file, which tells a caller whether ResetAfterBoot is due; that
 * reset puts registry state left by the last session back to idle values and starts maintenance.
 * StartCompanionPrograms launches the helpers, and StartPendingArchiveHandling takes over requests
 * stored for the next start. What lasts between starts is held in the registry and the marker
 * file.
 */
#include "shell/logon_start.h"

#include <string>

#include "interop/shutdown_plan.h"
#include "settings/program_settings.h"
#include "fileio/system_files.h"
#include "interop/companion.h"
#include "interop/config_semaphore.h"
#include "interop/copy_semaphore.h"
#include "platform/ipc/ipc.h"
#include "platform/registry/registry.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"

namespace {

const char* const kDisplayKey = "Software\\Talvo\\Chronoarchive\\Display\\";

std::string BootId() { return ReadFirstLineOf("/proc/sys/kernel/random/boot_id"); }

// Semaphore := 0 unless it changed since it was read as `value`.
void ClearSemaphore(HKEY root, DWORD value) {
  const MyCString path = CopySemaphore::ValuePath("Semaphore");
  const MyCString keyPath = path.Left(path.ReverseFind('\\'));
  HKEY key = nullptr;
  if (RegCreateKeyEx(root, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
  DWORD previous = 0;
  // A copy that takes the semaphore after it was read changes the value, and the compare then
  // fails and leaves that copy's hold alone. A plain write of 0 would free a semaphore in use.
  platform::RegCompareAndSetDword(key, "Semaphore", value, 0, &previous);
  RegCloseKey(key);
}

}  // namespace

bool FirstLogonStartOfBoot() {
  const std::string folder = platform::ipc::EndpointFolder();
  const std::string boot = BootId();
  if (folder.empty() || boot.empty()) return true;
  const std::string marker = folder + "/Chronoarchive.boot";
  if (ReadFirstLineOf(marker) == boot) return false;
  // Written before any reset has run, so a second start in the same boot is answered with false
  // even while the first is still busy.
  WriteWholeFile(marker, boot + "\n", false);
  return true;
}

void ResetAfterBoot(const DateValue& startDate) {
  const HKEY root = App().machineRoot;
  CopySemaphore semaphore;
  semaphore.SetRoot(root);
  const DWORD value = static_cast<DWORD>(semaphore.Value());
  // A copy that runs since before this log-on (its mark names a live process) keeps its hold.
  if (value != 0 && !CopySemaphore::OwnerRuns(semaphore.OwnerMark(), value)) ClearSemaphore(root, value);
  WriteRegistryInt(root, CopySemaphore::ValuePath("ShoveLevel"), 0, TRUE);
  WriteParSetRegistryString(0, "DynData", "LastWindowsStartDate", startDate.Format(0), FALSE);
  ClearShutdownPlan();
  WriteRegistryInt(HKEY_CURRENT_USER, MyCString(kDisplayKey) + "ShutdownCopy", -1);
  WriteParSetRegistryInt(0, "DynData", "QueryEndSessionPass", 0, FALSE);
  const int visible = GetRegistryInt(HKEY_CURRENT_USER, MyCString(kDisplayKey) + "Visible", 0);
  // Clears the two lowest bits and keeps the rest: a stored 7 becomes 4.
  WriteRegistryInt(HKEY_CURRENT_USER, MyCString(kDisplayKey) + "Visible", visible & ~3);
  WriteParSetRegistryInt(0, "DynData", "USBDrives", ReadProgramSetting(&ProgramSettings::usbDrives, 0), FALSE);
  StartMaintenanceProgram(-1, MyCString());
}

void StartCompanionPrograms(int parSet, bool startedAtLogon) {
  if (App().portable || !IsAnyParSetUsed()) return;
  StartDisplayProgram();
  // Without a copy run a ShoveLevel left behind is reset, so the display shows no push.
  ConfigSemaphore(parSet).IsCopyRunning(false, false);
  if (parSet != 0) return;
  if (startedAtLogon) {
    StartProgram("ChronoRun.exe", std::vector<std::string>{"/C", "/W"});
  } else if (!IsSchedulerRunning()) {
    StartProgram("ChronoRun.exe", std::vector<std::string>{"/C"});
  }
}

int StartPendingArchiveHandling(int parSet, int archiveHandling, const ProgramStart& start) {
  const int own = GetParSetRegistryInt(parSet, "DynData", kArchHandlingNextStart, 0);
  if (IsPendingArchHandling(own)) {
    // The larger request wins: with 2 passed in and 3 stored the answer is 3, with 3 passed in and
    // 2 stored it stays 3.
    if (archiveHandling < own) archiveHandling = own;
    WriteParSetRegistryInt(parSet, "DynData", kArchHandlingNextStart, 0, FALSE);
  }
  if (parSet != 0) return archiveHandling;
  // The other sets' requests stay until their own instance takes them.
  for (int set = 2; set <= 9; ++set) {
    if (!IsParSetUsed(set)) continue;
    if (!IsPendingArchHandling(GetParSetRegistryInt(set, "DynData", kArchHandlingNextStart, 0))) continue;
    // The set's number goes along as a switch, so set 4 is started with "/w" and "/4".
    const std::vector<std::string> arguments{"/w", "/" + std::to_string(set)};
    if (start) {
      start("Chronoarchive.exe", arguments);
    } else {
      StartProgram("Chronoarchive.exe", arguments);
    }
  }
  return archiveHandling;
}
