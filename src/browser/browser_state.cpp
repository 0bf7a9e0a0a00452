/*
 * Supplies the default services of the browser's host and the shared state's date, media lookup
 * and message buffer. Jobs come from the configuration, and questions about copy runs go to the
 * semaphore of the current parameter set. Scan messages gather under their own mutex until someone
 * takes them, which empties the buffer.
 */
#include "browser/browser_state.h"

#include "catalog/database_names.h"
#include "fileio/temp_directory.h"
#include "fileio/program_paths.h"
#include "interop/config_semaphore.h"
#include "fileio/text_files.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"

std::vector<SourcePathRecord*> BrowserHost::Jobs() {
  // The view is released on return while the record pointers live on, so callers depend on the
  // jobs not being reloaded meanwhile.
  JobConfiguration::View view = JobConfig().Lock();
  std::vector<SourcePathRecord*> jobs;
  for (int i = 0; i < view.JobCount(); ++i)
    if (SourcePathRecord* job = view.Job(i)) jobs.push_back(job);
  return jobs;
}

void BrowserHost::TakeStoredRunValues() { JobConfig().TakeStoredRunValuesOfJobs(); }

std::vector<SourcePathRecord*> BrowserHost::JobsAndOldJobs() {
  std::vector<SourcePathRecord*> jobs = Jobs();
  for (const OldDirectory& old : OldDirectories())
    if (old.Job) jobs.push_back(old.Job);
  return jobs;
}

bool BrowserHost::IsCopyRunning() { return ConfigSemaphore(App().parSet).IsCopyRunning(false, true); }

bool BrowserHost::PushCopyRun() { return ConfigSemaphore(App().parSet).IsCopyRunning(true, true); }

void BrowserHost::RefreshSemaphore() { ConfigSemaphore::RefreshProcessHold(); }

bool IsBackgroundWorkRunning(BrowserState& state, bool askCopy) {
  if (state.Host.OldDirsLoading()) return true;
  // Asking has a side effect, as it pushes the copy run; it is therefore skipped when loading old
  // directories already settles the answer.
  if (askCopy && state.Host.PushCopyRun()) return true;
  return state.InternalScanRunning || state.ExternalScanRunning;
}

MyCString BrowserHost::TempDirPath() { return ProgramTempDirectory(); }

void BrowserHost::WriteToCopyLog(StringArray& lines) {
  if (lines.GetCount() == 0) return;
  COutFile out;
  if (out.Init(GetCopyLogPath(), TRUE, 64 * 1024)) {
    for (int i = 0; i < lines.GetCount(); ++i) out.WriteLine(lines.GetAt(i));
    out.Close();
  }
  // The lines are dropped even if the log could not be opened, so they are not offered again.
  lines.RemoveAll();
}

bool BrowserHost::PortableMode() { return App().portable; }
bool BrowserHost::StartedAtLogon() { return App().windowsStart; }
void BrowserHost::ClearStartedAtLogon() { App().windowsStart = false; }

DayNumber BrowserState::Today() const {
  const int fixed = FixedToday.load();
  // Any negative value means the system's date; day 0 is a valid fixed day.
  return fixed >= 0 ? fixed : DayFromTime(GetCurrentDateTime());
}

ArchiveMediumRecord* BrowserState::FindMedium(int index) {
  std::lock_guard<std::mutex> lock(MediaMutex);
  auto it = Media.find(index);
  // The lock covers the lookup alone; the pointer is good as long as the medium stays in the set.
  return it == Media.end() ? nullptr : it->second.get();
}

MyCString ScanMessageStamp() {
  MyCString s(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S"));
  s += ' ';
  // One character keeps the columns aligned: set 3 gives '3'. This holds for sets up to 9.
  s += App().parSet == 0 ? ' ' : static_cast<char>('0' + App().parSet);
  return s;
}

void BrowserState::AddScanLine(const MyCString& line) {
  std::lock_guard<std::mutex> lock(messagesMutex_);
  // The buffer is empty again after TakeScanMessages, so each batch starts with its own rule line.
  if (messages_.GetCount() == 0) messages_.Add(MyCString("\r\n") + MyCString(std::string(67, '=')));
  messages_.Add(line);
}

void BrowserState::AddScanMessage(const MyCString& text) { AddScanLine(ScanMessageStamp() + "   " + text); }

StringArray BrowserState::TakeScanMessages() {
  std::lock_guard<std::mutex> lock(messagesMutex_);
  StringArray out;
  // Copying and emptying under one lock means that no message added by another thread is lost in
  // between.
  for (int i = 0; i < messages_.GetCount(); ++i) out.Add(messages_.GetAt(i));
  messages_.RemoveAll();
  return out;
}

std::vector<std::string> BrowserState::ScanMessagesCopy() {
  // Unlike TakeScanMessages, this leaves the buffer filled, so the messages can still be logged
  // later.
  std::lock_guard<std::mutex> lock(messagesMutex_);
  std::vector<std::string> out;
  for (int i = 0; i < messages_.GetCount(); ++i) out.push_back(messages_.GetAt(i).str());
  return out;
}
