#pragma once
// What one job must hold after the user's steps, from the steps and from what the user sees of
// each run (its exit, the disk as the user left it): the versions a restore as of each date
// gives, as a set where the programs are free (a killed run's file: the version before or the
// new one), and whether a run may end as it did. It knows nothing of the programs' files: the
// world drives the programs, tells it what was done and seen, and holds the programs to it.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sequences {

// A file's acceptable contents as of a date; nullopt: the file may be absent.
using Versions = std::set<std::optional<std::string>>;

// How a run ended.
enum class RunEnd { kGood, kFailed, kKilled };

// A run as the user saw it, for one job.
struct RunSeen {
  RunEnd end = RunEnd::kGood;
  int code = 0;  // the exit code
  int day = 0;   // the date the run's clock showed (days after the first)
  bool ready = false;    // the disk there, writable (and the server up)
  bool mounted = false;  // the disk there at all
  bool readOnly = false, otherDisk = false, full = false;
  bool ftp = false;
  bool othersReady = true;  // every other job's destination was ready
  bool folderMoved = false;  // a folder the run copied into was moved away or removed during it
  // Looks into the destination not yet made the expectation's own: whether a date folder holds
  // a copy or is there at all, and the newest date the job's list showed as the run began.
  std::function<bool(int day)> holdsCopy = [](int) { return false; };
  std::function<bool(int day)> dateFolderThere = [](int) { return false; };
  std::optional<int> listedBefore;
};

// What a run's end means for the rest of the world's checks.
struct RunJudged {
  std::string broken;  // the rule the run's end broke; empty when it may end so
  RunEnd end = RunEnd::kGood;  // as judged (a run failed only for another job did this one's work)
  int stored = 0;  // the date its versions went under
  bool stoppedByFullDisk = false;
};

class Expectation {
 public:
  // The source, as the user changes it.
  void Write(const std::string& path, const std::string& content) { files_[path] = content; }
  void Delete(const std::string& path) { files_.erase(path); }
  void Rename(const std::string& from, const std::string& to);
  // A folder replaced by a link: its files are no longer backed up.
  void DropFolder(const std::string& folder);
  // What a restore into the source left there.
  void SourceIs(const std::map<std::string, std::string>& files) { files_ = files; }
  // The deletion rules: "count" keeps the newest `amount` backups, "age" deletes backups older
  // than `amount` days, "off" none.
  void SetRules(const std::string& rule, int amount) {
    rule_ = rule;
    ruleAmount_ = amount;
  }
  // The machine's clock moved by `days` (a run on the next day moves it by one).
  void ClockMoved(int days);

  RunJudged Run(const RunSeen& seen);

  const std::map<std::string, std::string>& Files() const { return files_; }
  // The dates a restore is promised for, the oldest first (a killed run's only once a good run
  // repaired it).
  std::vector<int> Listed() const;
  // What a restore as of `day` gives (of the newest promised date up to it); `day` must be one
  // of Listed() or after its first.
  const std::map<std::string, Versions>& AsOf(int day) const;
  bool GoodRun() const { return goodRun_; }
  // The date a run dated `day` stores under: a run dated before the newest backup (a date a run
  // copied to) stores under that date.
  int DateOfRunOn(int day) const { return backupDays_.empty() ? day : std::max(day, *backupDays_.rbegin()); }
  // The dates and how many files each promises, for a report.
  std::string Text(const std::function<std::string(int)>& date) const;

 private:
  void Expect(RunEnd end, int day, const RunSeen& seen);
  void DropDeleted(int day);

  std::map<std::string, std::string> files_;              // what the source holds that is backed up
  std::map<int, std::map<std::string, Versions>> stored_;  // day -> what a restore as of it gives
  // Days a run dated before them no longer promises: what they held, which a later run of the
  // day may still restore (a file seen on a day stays present on it).
  std::map<int, std::map<std::string, Versions>> unpromised_;
  std::set<int> unlisted_;    // days of killed runs that no run has repaired yet
  std::set<int> backupDays_;  // days a run copied to
  bool goodRun_ = false;      // a run ended well on the disk
  int lastGoodDay_ = 0;       // the date and the source of the last run that ended well there
  std::map<std::string, std::string> lastGoodFiles_;
  std::string rule_ = "off";
  int ruleAmount_ = 0;
  int ahead_ = 0;  // days the machine's clock runs ahead of the calendar
};

}  // namespace sequences
