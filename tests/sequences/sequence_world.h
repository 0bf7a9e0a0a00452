#pragma once
// The real system a sequence of a user's steps runs on, and what the user expects of it: a source
// folder, a destination disk (a tmpfs bound onto the destination folder, so that it can be made
// read-only or pulled), the job loaded with Chronoarchive /L, ChronoCopy run as the scheduler
// starts it, restores through the recovery engine the Backup-Browser's Recover runs. After every
// step Check() holds the system to what the expectation says; a broken one throws Fault.
#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace sequences {

class Desktop;

// The password of a ZIP job's parts, which a user types when a restore asks for it.
inline constexpr const char* kZipPassword = "Zip pass 4711";

// A broken invariant: the step that broke it and what was seen.
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A file's acceptable contents as of a date; nullopt: the file may be absent.
using Versions = std::set<std::optional<std::string>>;

// How a run ended.
enum class RunEnd { kGood, kFailed, kKilled };

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  // Empty when the world can be built (mounting needs root), else why not.
  const std::string& Why() const { return why_; }

  // The source, as the user changes it; the expectation follows.
  void Write(const std::string& path, const std::string& content);
  void Delete(const std::string& path);
  void Rename(const std::string& from, const std::string& to);
  void ReplaceFolderByLink(const std::string& folder);
  // The job, from a configuration file loaded with Chronoarchive /L.
  void MakeJob(bool zip);
  // A copy run on the test date, under `wrapper` (a program the run starts in, such as strace)
  // and with one more environment value when given.
  RunEnd Run(const std::vector<std::string>& wrapper = {}, const std::string& env = "");
  // The destination disk.
  void SetReadOnly(bool readOnly);
  void Unplug();
  void PlugIn();
  void MoveClock(int days) { day_ += days; }
  // A restore as of the `pick`th of the dates the expectation lists (counted round), checked.
  void RestoreListed(int pick);
  // The same through the Backup-Browser's window on a desktop (sequence_desktop.cpp): the
  // `pick`th of the listed dates the browser shows, recovered into a new folder and checked.
  void BrowseAndRecover(int pick);

  // Every invariant after a step (`step` names it in a fault).
  void Check(const std::string& step, bool afterRun);

  // What a fault and a report show.
  std::string Today() const;
  bool HasJob() const { return job_ != 0; }
  // The test date, the last run's end and the stored dates, for a verbose replay.
  std::string State() const;

 private:
  std::string Path(const std::string& relative) const { return dir_.path() + "/" + relative; }
  std::string Date(int day) const;
  void Fail(const std::string& what) const;
  void Expect(RunEnd end, int effectiveDay);
  void CheckSource() const;
  void CheckNothingElseWritten(const std::string& step);
  void CheckEveryCopyListed(const std::string& step) const;
  void CheckRestore(int day, const std::string& step);
  // What of `restored` (path -> content) a restore as of `day` should not have given.
  std::string Mismatches(int day, const std::map<std::string, std::string>& restored) const;
  // The stored days the job's database lists (a killed run's day only once a run repaired it).
  std::vector<int> Listed() const;
  // Whether the day's date directory holds a copy (a run copied to it: a backup date).
  bool HoldsCopy(int day) const;
  void WaitForMaintenance(RunEnd end, bool killing) const;
  std::map<std::string, std::string> Outside() const;
  bool Mount(const std::vector<std::string>& args);
  std::string LogTail() const;

  TempDir dir_;
  std::string why_;
  bool diskMounted_ = false, destMounted_ = false, readOnly_ = false;
  bool goodRun_ = false;  // a run ended well on the disk: the job knows its disk from then on
  int lastGoodDay_ = 0;   // the test date and the source of the last run that ended well there
  std::map<std::string, std::string> lastGoodFiles_;
  int job_ = 0;  // 0 none, 1 plain, 2 ZIP
  int day_ = 0;  // days after the first day of every sequence
  long long written_ = 0;  // write times go up by a second with each write
  int restores_ = 0, checks_ = 0, links_ = 0;
  std::map<std::string, std::string> files_;        // what the source holds that is backed up
  std::map<int, std::map<std::string, Versions>> stored_;  // day -> what a restore as of it gives
  // Days a run dated before them no longer promises: what they held, which a later run of the
  // day may still restore (a file seen on a day stays present on it).
  std::map<int, std::map<std::string, Versions>> unpromised_;
  std::set<int> unlisted_;  // days of killed runs that no run has repaired yet
  std::set<int> backupDays_;  // days a run copied to
  std::map<std::string, std::string> outside_;      // what lies outside the job's folders
  std::string lastRun_;                             // the last run's exit, for a fault's text
  bool lastRunKilling_ = false;                     // the last run was one a kill was set for
  std::unique_ptr<Desktop> desktop_;                // made by the first window step
};

}  // namespace sequences
