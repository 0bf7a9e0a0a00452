#pragma once
// What the archiving pages and their run need of the rest of the program; an empty hook takes
// the default in brackets.
#include <functional>
#include <vector>

#include "archiving/archiving_ports.h"
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class CWnd;
class SourcePathRecord;
namespace pages {
class JobSelectionHost;
}

struct ArchivingPageServices {
  // The jobs of the parameter set [the configuration's job list].
  std::function<std::vector<SourcePathRecord*>()> jobs;
  // The browser's side of a run [a reader of the destinations' primary-backup lines].
  std::function<archiving::ArchiveBrowser*()> browser;
  // Other background work of the program runs; copy runs count with `withCopyRuns` [only a
  // copy run holding the semaphore, with `withCopyRuns`].
  std::function<bool(bool withCopyRuns)> backgroundWorkRunning;
  // Waits for the browser's database work over `parent`; FALSE when the user gave up [TRUE].
  std::function<BOOL(CWnd* parent)> waitForDatabaseIdle;
  // The volume waiting for archiving is to be computed again [nothing].
  std::function<void()> requestStoredVolumeUpdate;
  // The volume waiting for archiving in kB, -1 while unknown [-1].
  std::function<long long()> waitingVolumeKB;
  // Shows the archiving result log [the log viewer, reloaded when it shows the log already].
  std::function<void(const MyCString& path)> showResultLog;
  // What the job selection dialog works with [the job list, no version index].
  std::function<pages::JobSelectionHost*()> jobSelectionHost;
  // The pending archive-handling request (2 reminder, 3 run, else none), taken [the start's].
  std::function<int()> takeArchiveRequest;
  // Called between the files of a run, on its worker thread (tools follow a run) [nothing].
  std::function<void(const MyCString& source)> betweenFiles;
  // Each burn event with its percentage, on the burner's thread (tools follow a burn) [nothing].
  std::function<void(float percent)> burnEvent;
  // A user start: the External Media dialog over `parent` names the new medium and sets its
  // store flag; FALSE: cancelled [the medium as it is].
  std::function<bool(CWnd* parent, ArchiveMediumRecord& medium, bool severalMedia)> confirmMedium;
};
ArchivingPageServices& ArchivingServices();

// The services' answers, their defaults taken where a hook is empty.
// The jobs a run visits, in order: the job list, then the former jobs whose backups remain; the
// job selection's lists, as the waiting volume and the day choice count them.
std::vector<SourcePathRecord*> ArchivingJobs();
pages::JobSelectionHost& ArchivingJobSelectionHost();
// Waits for the browser's database work over `parent`; FALSE when the user gave up.
bool ArchivingDatabaseIdle(CWnd* parent);
void RequestArchivingVolumeUpdate();
