/*
 * Appends trace lines to one log file per channel and day, beside the copy log. StartTraceLog
 * takes a channel's switch from the settings; from then on DoSpecialTrace opens, writes and closes
 * the file for each line it accepts, and a failed write turns the channel off until the next
 * start. All threads share one static state: switches and indents are atomics, while a single
 * mutex guards the cached folder and the append.
 */
#include "fileio/trace.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "settings/program_settings.h"
#include "settings/app_context.h"
#include "base/date_time.h"
#include "fileio/program_paths.h"
#include "base/text_helpers.h"
#include "platform/errors/errors.h"
#include "platform/process/system_version.h"
#include "settings/registry_access.h"
#include "fileio/text_files.h"

namespace {

constexpr int kChannels = 4;
constexpr int kMaxIndent = 71;

struct Channel {
  int ProgramSettings::*onSwitch;  // negative: not yet set, stored as 0
  const char* fileFormat;
};

// Indexed by channel number, so the order must follow the kTrace values in the header.
constexpr Channel kChannel[kChannels] = {
    {&ProgramSettings::ftpTrace, "CXConfig_FTP_%Y-%m-%d.log"},
    {&ProgramSettings::clientTrace, "CXClientLog_%Y-%m-%d.log"},
    {&ProgramSettings::deleteTrace, "CXCopy_Delete_%Y-%m-%d.log"},
    {&ProgramSettings::maintenanceTrace, "CXMaintenance_%Y-%m-%d.log"},
};

struct TraceState {
  std::atomic<bool> on[kChannels] = {};
  std::atomic<int> indent[kChannels] = {};
  std::mutex appendMutex;  // one line at a time per program; O_APPEND orders the programs
  // The log folder, read from the settings at most once a second: a run that traces thousands
  // of lines must not ask the settings store for every one of them.
  MyCString folder;
  std::chrono::steady_clock::time_point folderRead;
  bool folderKnown = false;
};

// Built at the first call, so tracing does not depend on the order in which static objects are set
// up.
TraceState& State() {
  static TraceState s;
  return s;
}

bool ValidChannel(int channel) { return channel >= 0 && channel < kChannels; }

// Restores the caller's last error whatever the trace did.
struct KeepLastError {
  // Declare it before other locals: it is then destroyed last and also covers what their
  // destructors do to the last error.
  DWORD saved = GetLastError();
  ~KeepLastError() { SetLastError(saved); }
};

}  // namespace

MyCString GetVersionTag(int parSet) {
  MyCString tag = "[";
  tag += "5.0.1.0";
  tag += " ";
  tag += "M";
  tag += "E";
  if (parSet != 0) {
    MyCString set;
    set.Format(" ParSet%d", parSet);
    tag += set;
  }
  // The system the program runs on: kernel and distribution, read once.
  static const std::string system = platform::SystemVersionName();
  tag += " ";
  tag += system;
  tag += "]";
  return tag;
}

void StopTraceLog(int channel) {
  if (ValidChannel(channel)) State().on[channel] = false;
}

BOOL IsTraceOn(int channel) { return ValidChannel(channel) && State().on[channel].load(); }

int GetTraceIndent(int channel) { return ValidChannel(channel) ? State().indent[channel].load() : 0; }

void SetTraceIndent(int channel, BOOL entering) {
  if (!ValidChannel(channel)) return;
  std::atomic<int>& indent = State().indent[channel];
  int now = indent.load();
  int next;
  do {
    // Recomputed when another thread changed the value in between, as the failed exchange reloads
    // it into now. The stored value is not capped: 24 levels count 72 though only 71 blanks are
    // printed, so leaving still balances.
    next = entering ? now + 3 : (now >= 3 ? now - 3 : 0);
  } while (!indent.compare_exchange_weak(now, next));
}

void StartTraceLog(int channel) {
  if (!ValidChannel(channel)) return;
  KeepLastError keep;
  TraceState& s = State();
  s.indent[channel] = 0;
  {
    // The block releases the mutex before DoSpecialTrace below locks it again; it is not
    // recursive.
    std::lock_guard<std::mutex> lock(s.appendMutex);
    s.folderKnown = false;  // a new trace reads where the logs go now
  }
  if (s.on[channel]) return;
  const AppContext& app = App();
  int value = ReadProgramSetting(kChannel[channel].onSwitch);
  if (value < 0) {
    WriteProgramSetting(kChannel[channel].onSwitch, 0, FALSE);
    value = 0;
  }
  // Must be set before the start line is traced, since DoSpecialTrace drops lines of a channel
  // that is off.
  s.on[channel] = value != 0;
  if (!s.on[channel]) return;
  // The leading line break leaves the prefix on a line of its own, so the rule starts at the left
  // margin.
  MyCString line = "\r\n" + MyCString('=', 66) + "\r\n";
  line += GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S");
  line += " - Starting Trace ";
  line += GetVersionTag(app.parSet);
  DoSpecialTrace(channel, line, FALSE, TRUE);
}

void DoSpecialTrace(int channel, const MyCString& text, BOOL error, BOOL noIndent) {
  if (channel == kTraceClient) return;
  KeepLastError keep;
  if (!ValidChannel(channel)) {
    if (StorageDiagnosticsOn()) std::fprintf(stderr, "*** Illegal DoSpecialTrace Channel: %d\n", channel);
    return;
  }
  TraceState& s = State();
  if (!s.on[channel]) return;

  TimeValue now = GetCurrentDateTime();
  MyCString folder;
  {
    std::lock_guard<std::mutex> lock(s.appendMutex);
    const auto tick = std::chrono::steady_clock::now();
    if (!s.folderKnown || tick - s.folderRead > std::chrono::seconds(1)) {
      const MyCString log = GetCopyLogPath(FALSE, -1);
      // Keeps the backslash, so the file name can follow directly: C:\Logs\copy.log gives
      // C:\Logs\.
      s.folder = log.Left(log.ReverseFind('\\') + 1);
      s.folderRead = tick;
      s.folderKnown = true;
    }
    folder = s.folder;
  }
  // File date and line time come from the same moment, so a line at midnight cannot get a time of
  // the other day.
  MyCString path = folder + now.Format(kChannel[channel].fileFormat);

  MyCString line;
  if (channel == kTraceFtp) line += now.Format("%H:%M:%S ");
  line += error ? "** " : "   ";
  if (!noIndent) {
    int indent = s.indent[channel].load();
    line += MyCString(' ', indent > kMaxIndent ? kMaxIndent : indent);
  }
  line += text;
  line += "\r\n";

  std::lock_guard<std::mutex> lock(s.appendMutex);
  COutFile out;
  // One write per line, so lines of several programs never mix within a line.
  if (!out.Init(path, TRUE, 0) || !out.Write(static_cast<LPCTSTR>(line), static_cast<UINT>(line.GetLength())) ||
      !out.Close()) {
    // Taken before the second Close, which may change the last error.
    DWORD error = out.m_dwError ? out.m_dwError : GetLastError();
    out.Close();
    s.on[channel] = false;
    if (StorageDiagnosticsOn())
      std::fprintf(stderr, "**  Error %d writing Logfile >%s<\n", static_cast<int>(error), static_cast<LPCTSTR>(path));
  }
}
