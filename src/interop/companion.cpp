/*
 * Starts the sibling programs, passes event codes to the scheduler and hands over maintenance work
 * and copy requests through files and the registry. StartProgram chooses the folder and reports a
 * failure; StartProcess below it converts the drive path and launches the file detached.
 * Maintenance work takes two steps: AppendMaintenanceCommands writes the lines and raises
 * MaintenancePending, and StartMaintenanceProgram starts nothing for a set whose flag is 0. The
 * build set with SetCompanionBuild holds for the whole process and changes reporting and
 * portable-mode behaviour, so it belongs before the first start.
 */
#include "interop/companion.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "interop/shutdown_plan.h"
#include "settings/app_context.h"
#include "base/error_texts.h"
#include "base/message_box.h"
#include "settings/display_key.h"
#include "settings/job_bit_names.h"
#include "fileio/program_paths.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"
#include "interop/system_services.h"
#include "interop/batch_blocks.h"
#include "fileio/job_paths.h"
#include "interop/window_messages.h"
#include "platform/ipc/file_lock.h"
#include "fileio/text_files.h"
#include "fileio/system_paths.h"
#include "platform/errors/errors.h"
#include "platform/ipc/ipc.h"
#include "platform/process/process.h"
#include "platform/service/service.h"
#include "platform/volumes/volumes.h"

namespace {

constexpr int kSchedulerWindowTimeoutMs = 3000;

std::atomic<CompanionBuild> g_build{CompanionBuild::Chronoarchive};
std::atomic<bool> g_programFolderOnly{false};

}  // namespace

void SetCompanionBuild(CompanionBuild build) { g_build = build; }
CompanionBuild GetCompanionBuild() { return g_build; }

// A service that accepts the code but does not report SERVICE_RUNNING counts as not reached, so
// the window route still gets its turn. A window counts only when it answers kSchedulerEventReply
// within 3 seconds.
BOOL SendSchedulerEvent(UINT code, int routes) {
  BOOL delivered = FALSE;
  DWORD serviceError = ERROR_SUCCESS;
  if (routes & SCHEDULER_ROUTE_SERVICE) {
    platform::service::ServiceStatus status;
    if (platform::service::ControlService(kSchedulerServiceName, code, &status)) {
      delivered = status.currentState == platform::service::SERVICE_RUNNING;
    } else {
      serviceError = GetLastError();
    }
  }
  if (!delivered && (routes & SCHEDULER_ROUTE_WINDOW)) {
    WindowObject window = platform::ipc::FindWindow(kSchedulerWindowTitle);
    if (!window) {
      SetLastError(serviceError);
      return FALSE;
    }
    // SC_PING (130) goes out as message 960 + 130 = 1090 with lParam 0x5A3C0000 + 0x82 =
    // 0x5A3C0082.
    LRESULT answer = SendMessageWithTimeout(window, kSchedulerEventMessageBase + code, 0, SchedulerEventCheckValue(code),
                                            kSchedulerWindowTimeoutMs);
    delivered = answer == kSchedulerEventReply;
  }
  SetLastError(delivered ? ERROR_SUCCESS : serviceError);
  return delivered;
}

BOOL IsSchedulerRunning() { return SendSchedulerEvent(SC_PING, SCHEDULER_ROUTE_BOTH); }

BOOL StartProcess(const MyCString& programPath, const std::vector<std::string>& arguments) {
  bool debug = g_build == CompanionBuild::CXMaintenance;
  if (debug) {
    std::string line = programPath.str();
    for (const auto& a : arguments) line += " " + a;
    std::fprintf(stderr, "Starte Prozess:  %s\n", line.c_str());
  }
  std::string path = programPath.str();
  // Only the quoted part is kept: "C:\CX\a.exe" /2 becomes C:\CX\a.exe, and without a closing
  // quote everything after the first one is taken.
  if (path.size() >= 2 && path.front() == '"') {
    size_t close = path.find('"', 1);
    path = path.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  std::string linuxPath;
  if (!SystemPathOf(MyCString(path.c_str()), &linuxPath)) {
    if (debug) {
      std::fprintf(stderr, "**  Start von >%s< nicht m\xC3\xB6glich (Error %d)\n", programPath.str().c_str(),
                   static_cast<int>(GetLastError()));
    }
    return FALSE;
  }
  // The name is looked up within its folder, so /opt/cx/ChronoCopy.exe splits into /opt/cx and
  // ChronoCopy.exe; a path without a slash is looked up in the current folder.
  auto slash = linuxPath.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : linuxPath.substr(0, slash);
  std::string name = slash == std::string::npos ? linuxPath : linuxPath.substr(slash + 1);
  std::string file = platform::ResolveProgramFile(folder, name);
  // A missing program is reported with the name it was asked by.
  if (file.empty()) file = linuxPath;
  if (platform::StartDetachedProgram(file, arguments)) return TRUE;
  if (debug) {
    std::fprintf(stderr, "**  Start von >%s< nicht m\xC3\xB6glich (Error %d)\n", programPath.str().c_str(),
                 static_cast<int>(GetLastError()));
  }
  return FALSE;
}

BOOL StartProcess(const MyCString& programPath, const MyCString& arguments) {
  return StartProcess(programPath, platform::SplitCommandLine(arguments.str()));
}

std::vector<std::string> CopyProgramArguments(const MyCString& text) {
  std::vector<std::string> out;
  for (const std::string& arg : platform::SplitCommandLine(text.str())) {
    // An argument must be exactly a slash and one character, so "/3 /v /12 /1" gives "/3" and
    // "/V"; repeated arguments stay repeated.
    if (arg.size() != 2 || arg[0] != '/') continue;
    char c = arg[1];
    if (c >= '2' && c <= '9') out.push_back(arg);
    if (c == 'V' || c == 'v') out.push_back("/V");
  }
  return out;
}

// ---- Companion programs ----

namespace {

constexpr int kDisplayAliveTimeoutMs = 5000;
constexpr int kBatchOpenTries = 5;
constexpr int kBatchRetryWaitMs = 1000;
constexpr int kRequestWaitReads = 10;
constexpr int kRequestWaitMs = 500;
constexpr int kDisplayCommandImmediateCopy = 30;

const char* const kImmediateCopyParPath = "Software\\Talvo\\Chronoarchive\\DynData\\ImmediateCopyPar";
// A text that no stored request can equal: getting it back means the value is absent.
const char* const kAbsentSentinel = "\x01<absent>\x01";

std::mutex g_hookLock;
std::function<void(const WindowObject&)> g_displayWindowHook;

MyCString ParSetDigitText(int parSet) {
  MyCString digit;
  digit += static_cast<TCHAR>('0' + parSet % 10);
  return digit;
}

// Reports a program that could not be started from either folder.
void ReportStartFailure(const MyCString& firstPath, DWORD error) {
  MyCString errorText = std::to_string(error).c_str();
  errorText += ": ";
  errorText += GetErrorText(error);
  ReportEventLog(1, 108, firstPath, errorText);
  if (g_build == CompanionBuild::ChronoCopy) return;  // its build writes only the first entry
  MyCString parSetText;
  if (App().parSet != 0) {
    parSetText = "(ParSet ";
    parSetText += ParSetDigitText(App().parSet);
    parSetText += ")";
  }
  ReportEventLog(1, 600, parSetText, firstPath);
}

void ShowStartFailure(const MyCString& firstPath) {
  MyCString message;
  message.Format(LoadStr(6122), static_cast<LPCTSTR>(firstPath));
  ShowMessageBox(nullptr, message, MB_ICONSTOP);
}

}  // namespace

void StartCompanionsFromProgramFolderOnly(bool on) { g_programFolderOnly = on; }

BOOL StartProgram(const MyCString& programName, const std::vector<std::string>& arguments) {
  if (programName.IsEmpty()) return FALSE;
  const MyCString ownPath = GetProgramDirectory() + "\\" + programName;
  const MyCString firstPath = g_programFolderOnly ? ownPath : GetRunDirectory() + programName;
  if (StartProcess(firstPath, arguments)) return TRUE;
  // In program-folder-only mode firstPath was ownPath already, so a second try would only repeat
  // the first.
  if (!g_programFolderOnly && StartProcess(ownPath, arguments)) return TRUE;
  // The error belongs to the last start tried, while the path named is the first one. It is read
  // before the reporting calls can change it.
  ReportStartFailure(firstPath, GetLastError());
  ShowStartFailure(firstPath);
  return FALSE;
}

BOOL StartProgram(const MyCString& programName, const MyCString& arguments) {
  return StartProgram(programName, platform::SplitCommandLine(arguments.str()));
}

// Each look that finds a window may wait up to 5 seconds for the alive answer, so a hung display
// program can hold the caller for about 20 seconds before a new one is started.
void StartDisplayProgram(int attempt) {
  if (App().portable && g_build != CompanionBuild::ChronoCopy) return;
  while (true) {
    BOOL running = FALSE;
    WindowObject window = platform::ipc::FindWindow(GetCopyWindowTitle().str());
    if (window) {
      window->Post(kDisplayQuitMessage, 0, 0);
      running = SendMessageWithTimeout(window, kDisplayAliveRequest, 0, 0, kDisplayAliveTimeoutMs) == kDisplayAliveReply;
    }
    if (running) return;
    if (attempt >= 3) break;
    WaitMilliseconds(200);
    ++attempt;
  }
  StartProgram("ChronoDisplay.exe", MyCString());
}

namespace {

constexpr int kMaintenanceWorkAnswerMs = 5000;
constexpr int kMaintenanceEndWaits = 100;
constexpr int kMaintenanceEndWaitMs = 100;

// True when no maintenance program of the set runs to take the queued blocks: none runs, or the
// one that runs has read its batch files for the last time and has now ended.
bool MaintenanceProgramGone(int parSet) {
  const std::string title = GetMaintenanceWindowTitle(parSet).str();
  WindowObject window = platform::ipc::FindWindow(title);
  if (!window) return true;
  if (SendMessageWithTimeout(window, kMaintenanceWorkQueued, 0, 0, kMaintenanceWorkAnswerMs) == kMaintenanceWorkReply)
    return false;
  // Ending (or not answering): it is waited for, so that the new program does not find it and leave.
  for (int wait = 0; wait < kMaintenanceEndWaits && platform::ipc::FindWindow(title); ++wait)
    WaitMilliseconds(kMaintenanceEndWaitMs);
  // Also reached after 100 waits of 100 ms, about ten seconds, with the window still there, so a
  // program that does not end cannot hold back the start for good.
  return true;
}

}  // namespace

MyCString StartMaintenanceProgram(int parSet, MyCString arguments) {
  if (App().portable && g_build != CompanionBuild::ChronoCopy) return MyCString();
  if (parSet < 0) {
    for (int set : {0, 2, 3, 4, 5, 6, 7, 8, 9}) {
      // `arguments` is passed by value, so each set adds its own digit to a fresh copy. The first
      // error ends the loop, and the sets after it are not tried.
      MyCString answer = StartMaintenanceProgram(set, arguments);
      if (!answer.IsEmpty()) return answer;
    }
    return MyCString();
  }
  if (GetParSetRegistryInt(parSet, "DynData", "MaintenancePending", 0) == 0) return MyCString();
  // The running program has answered that it will read the batch files again and so takes the
  // queued blocks itself.
  if (!MaintenanceProgramGone(parSet)) return MyCString();
  // Set 0 goes without a switch; for set 3 the arguments "/V" become "/V /3", and empty arguments
  // become "/3".
  if (parSet != 0) {
    if (!arguments.IsEmpty()) arguments += " ";
    arguments += "/";
    arguments += ParSetDigitText(parSet);
  }
  if (StartProgram("CXMaintenance.exe", arguments)) return MyCString();
  MyCString message;
  message.Format(LoadStr(6122), "CXMaintenance.exe");
  return message;
}

// The list is copied first and emptied only after the batch file took the lines, so a caller that
// gets FALSE can pass the same list again. An empty list returns at once and leaves the flag and
// the trace number alone.
BOOL AppendMaintenanceCommands(const MyCString& dataBaseDir, int jobNumber, CStringList& lines) {
  if (lines.IsEmpty()) return FALSE;
  MyCString batchPath = dataBaseDir + "CXMaintenanceBatch.dat";
  std::vector<std::string> text;
  for (POSITION pos = lines.GetHeadPosition(); pos;) text.push_back(lines.GetNext(pos).str());

  BOOL opened = FALSE;
  std::string linuxPath;
  bool local = SystemPathOf(batchPath, &linuxPath);
  for (int attempt = 0; attempt < kBatchOpenTries && !opened; ++attempt) {
    // Only the tries after the first one wait, so a file that cannot be opened costs four waits of
    // a second.
    if (attempt > 0) WaitMilliseconds(kBatchRetryWaitMs);
    if (local) {
      // CXMaintenance rewrites the file under the same lock, so no line gets lost in between.
      // A block the file holds already (an earlier run of the same day queued it) is not queued
      // again: the maintenance program would do the same work twice.
      opened = platform::ipc::AppendLinesLocked(
          linuxPath, [&text](const std::vector<std::string>& existing) { return BlocksNotYetQueued(existing, text); });
    } else {
      // A destination without a local file (FTP): appended plainly.
      COutFile out;
      if (out.Init(batchPath, TRUE, 10000)) {
        for (const auto& line : text) out.WriteLine(line.c_str());
        opened = out.Close();
      }
    }
  }
  // Raised after the lines are in the file; a maintenance program started because of the flag
  // could otherwise find the work not yet written.
  if (opened) WriteAppProfileInt("DynData", "MaintenancePending", 1, TRUE);

  MyCString jobKey = MakePathName(jobNumber);
  int traceNumber = GetAppRegistryInt(jobKey, "BatchTraceNr", 0);
  // The trace is written whether or not the batch file took the lines. 0 or a missing value keeps
  // it off; a stored 4 becomes 5 and names the file CXMaintenanceBatch005.dat, so the first file
  // after setting 1 is number 002.
  if (traceNumber > 0) {
    ++traceNumber;
    WriteAppProfileInt(jobKey, "BatchTraceNr", traceNumber, TRUE);
    MyCString tracePath = batchPath;
    MyCString number;
    number.Format("%03d", traceNumber);
    int dot = tracePath.ReverseFind('.');
    if (dot >= 0) tracePath.Insert(dot, number);
    COutFile trace;
    if (trace.Init(tracePath, FALSE, 10000)) {
      for (const auto& line : text) trace.WriteLine(line.c_str());
      trace.Close();
    }
  }
  if (opened) lines.RemoveAll();
  return opened;
}

BOOL AppendMaintenanceCommands(const SourcePathRecord* job, CStringList& lines) {
  if (!job) return FALSE;
  return AppendMaintenanceCommands(GetJobDataBaseDir(job), job->JobNumber, lines);
}

void ResetPathBits() {
  // The jobs of the set are numbered from 0 up to the first key without a source path.
  int jobs = 0;
  while (jobs < 100000 && !GetAppRegistryString(MakePathName(jobs), "SourcePath", "").IsEmpty()) ++jobs;
  // One group covers 32 jobs: 32 jobs give lastGroup 0, 33 give 1. Without a job, group 0 is still
  // cleared.
  int lastGroup = jobs > 0 ? (jobs - 1) / 32 : 0;
  for (int group = 0; group <= lastGroup; ++group) {
    WriteAppProfileInt("DynData", GetPathBitsNotActiveName(group), 0, TRUE);
    DeleteAppRegistryValue("DynData", GetPathBitsForceActiveName(group), TRUE);
    DeleteAppRegistryValue("DynData", GetPathBitsFBName(group), TRUE);
    DeleteAppRegistryValue("DynData", GetPathBitsNoFBName(group), TRUE);
  }
}

void SetImmediateCopyDisplayHandler(std::function<void(const WindowObject&)> handler) {
  std::lock_guard<std::mutex> g(g_hookLock);
  g_displayWindowHook = std::move(handler);
}

// With a shut-down plan set, the request is stored for another program: a display window is raised
// and told by command 30, and without one the scheduler gets SC_COPY_COMMAND. Without a plan
// ChronoCopy is started here with the filtered arguments. On the display route TRUE means that the
// request was handed over, not that a copy began.
BOOL StartImmediateCopy(const MyCString& arguments) {
  if (App().portable) return FALSE;
  if (ReadShutdownPlan() > ShutdownPlan::None) {
    // An earlier request that is still stored gets up to 5 seconds (10 x 500 ms) to be taken;
    // after that it is overwritten.
    for (int read = 0; read < kRequestWaitReads; ++read) {
      if (GetRegistryString(HKEY_CURRENT_USER, kImmediateCopyParPath, kAbsentSentinel, TRUE) == kAbsentSentinel) break;
      WaitMilliseconds(kRequestWaitMs);
    }
    WriteRegistryString(HKEY_CURRENT_USER, kImmediateCopyParPath, arguments, FALSE);

    WindowObject display = platform::ipc::FindWindow(GetCopyWindowTitle().str());
    if (display) {
      display->ShowWindow(platform::ipc::SW_SHOWNORMAL);
      std::function<void(const WindowObject&)> handler;
      {
        // The handler is copied out and called without the lock: one that calls
        // SetImmediateCopyDisplayHandler would otherwise wait for a lock its own thread holds.
        std::lock_guard<std::mutex> g(g_hookLock);
        handler = g_displayWindowHook;
      }
      if (handler) handler(display);
      // A value other than 0 is a command not yet taken. It too gets 5 seconds, then the new
      // command replaces it.
      for (int read = 0; read < kRequestWaitReads; ++read) {
        if (GetRegistryInt(HKEY_CURRENT_USER, kDisplayCommandPath, 0) == 0) break;
        WaitMilliseconds(kRequestWaitMs);
      }
      WriteRegistryInt(HKEY_CURRENT_USER, kDisplayCommandPath, kDisplayCommandImmediateCopy, TRUE);
      return TRUE;
    }
    return SendSchedulerEvent(SC_COPY_COMMAND, SCHEDULER_ROUTE_BOTH);
  }
  if (StartProgram("ChronoCopy.exe", CopyProgramArguments(arguments))) return TRUE;
  ResetPathBits();
  return FALSE;
}
