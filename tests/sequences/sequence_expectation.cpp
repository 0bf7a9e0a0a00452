#include "sequences/sequence_expectation.h"

#include <algorithm>
#include <iterator>

namespace sequences {
namespace {

// A move of the clock further ahead than this is the machine's clock running ahead (set wrong,
// or a lost battery), not days that passed: the calendar stays where it was.
constexpr int kLongestPause = 7;

}  // namespace

void Expectation::Rename(const std::string& from, const std::string& to) {
  files_[to] = files_[from];
  files_.erase(from);
}

void Expectation::DropFolder(const std::string& folder) {
  for (auto it = files_.begin(); it != files_.end();)
    it = it->first.rfind(folder + "/", 0) == 0 ? files_.erase(it) : std::next(it);
}

void Expectation::ClockMoved(int days) {
  if (days > kLongestPause) ahead_ += days;
  // A clock moved back while it ran ahead is set right (by as much as it moves).
  else if (days < 0) ahead_ = std::max(0, ahead_ + days);
}

std::vector<int> Expectation::Listed() const {
  std::vector<int> days;
  for (const auto& [day, files] : stored_)
    if (!unlisted_.count(day)) days.push_back(day);
  return days;
}

const std::map<std::string, Versions>& Expectation::AsOf(int day) const {
  return std::prev(stored_.upper_bound(day))->second;
}

std::string Expectation::Text(const std::function<std::string(int)>& date) const {
  std::string dates;
  for (const auto& [day, files] : stored_) dates += " " + date(day) + "(" + std::to_string(files.size()) + ")";
  return dates;
}

RunJudged Expectation::Run(const RunSeen& seen) {
  RunJudged judged;
  RunEnd end = seen.end;
  const bool ready = seen.ready;
  const int day = seen.day;
  // A run that failed for another job's destination did this job's work.
  // (Not where its own disk is full: then the run failed for this job too.)
  if (end == RunEnd::kFailed && ready && !seen.othersReady && !seen.full && !seen.folderMoved) end = RunEnd::kGood;
  // A source without a file has nothing to store: its run may end well on a write-protected disk,
  // or when its server was lost after the run found nothing to send (as is a source whose files
  // are all stored as they are; on a write-protected disk only on the day they were stored, whose
  // list already says all).
  // After a killed run a file's newest version is the source's or the one before: the run may
  // find it sent already.
  bool nothingToSend = files_.empty(), sameAsStored = false, maybeNothingToSend = files_.empty();
  if (!stored_.empty()) {
    nothingToSend = true;
    const std::map<std::string, Versions>& newest = stored_.rbegin()->second;
    for (const auto& [path, content] : files_)
      nothingToSend = nothingToSend && newest.count(path) && newest.at(path) == Versions{content};
    maybeNothingToSend = true;
    for (const auto& [path, content] : files_)
      maybeNothingToSend = maybeNothingToSend && newest.count(path) && newest.at(path).count(content);
    sameAsStored = nothingToSend && newest.size() == files_.size() && stored_.rbegin()->first == DateOfRunOn(day);
  }
  // Nor has a run of the day of the last good one with the source as that run found it.
  const bool nothingNew = goodRun_ && day == lastGoodDay_ && files_ == lastGoodFiles_;
  // A run says when it could not store (the README: "a run that could not store something says
  // so"); a job with no backup yet may take an empty folder in the disk's place for its disk.
  if (end == RunEnd::kGood && !ready && !(!goodRun_ && !seen.mounted) &&
      !(seen.readOnly && (files_.empty() || sameAsStored || nothingNew)) && !(seen.ftp && maybeNothingToSend)) {
    judged.broken = "a run on a destination that is " +
                    std::string(seen.readOnly ? "read-only" : seen.otherDisk ? "another disk" : "gone") + " ended exit 0";
    return judged;
  }
  // A run whose folder went away during it cannot tell where its copies are: it says so (the
  // README: "a run that could not store something says so"), and the copies count as not stored.
  if (end == RunEnd::kGood && seen.folderMoved) {
    judged.broken = "a run ended exit 0 though a folder it copied into was moved away or removed during it";
    return judged;
  }
  if (end == RunEnd::kFailed && ready && !seen.full && !seen.folderMoved) {
    judged.broken = "a run on a ready destination failed: exit " + std::to_string(seen.code);
    return judged;
  }
  // A run that met a full disk: what it stored before the disk filled counts as a killed run's
  // work does (each file the new version or the one before).
  judged.stoppedByFullDisk = end == RunEnd::kFailed && ready && seen.full;
  // So does one whose folder went away: each file the new version (copied elsewhere) or the one
  // before.
  const bool stoppedMidway = judged.stoppedByFullDisk || (end == RunEnd::kFailed && ready && seen.folderMoved);
  // The repair of a killed run lists its copies or, where its control file did not get to
  // them, removes its date directory: then that day is no backup date.
  if (ready && end == RunEnd::kGood)
    for (const int killed : unlisted_)
      if (!seen.dateFolderThere(killed)) {
        stored_.erase(killed);
        backupDays_.erase(killed);
      }
  int effective = DateOfRunOn(day);
  // So does a run dated before a date the job's list showed when it started (a failed run's),
  // unless the run's repair took that date's directory away.
  if (seen.listedBefore && *seen.listedBefore > effective && seen.dateFolderThere(*seen.listedBefore))
    effective = *seen.listedBefore;
  // Days after it on which runs only found the files unchanged are no backup dates: the run ends
  // the presence it finds at its own date, and as of them nothing is promised any more. So does
  // a run killed or stopped by a full disk once it wrote its list.
  if (ready && (end != RunEnd::kFailed || stoppedMidway)) {
    for (auto it = stored_.upper_bound(effective); it != stored_.end();) {
      if (backupDays_.count(it->first) || unlisted_.count(it->first)) {
        it = std::next(it);
        continue;
      }
      for (auto& [path, versions] : it->second) unpromised_[it->first][path].insert(versions.begin(), versions.end());
      it = stored_.erase(it);
    }
  }
  if (ready) Expect(stoppedMidway ? RunEnd::kKilled : end, effective, seen);
  if (ready && (end != RunEnd::kFailed || stoppedMidway) && seen.holdsCopy(effective)) backupDays_.insert(effective);
  if (ready) DropDeleted(day);
  // The good run repairs a killed one: its date is listed from now on.
  if (ready && end == RunEnd::kGood) {
    unlisted_.clear();
    goodRun_ = true;
    lastGoodDay_ = day;
    lastGoodFiles_ = files_;
  }
  judged.end = end;
  judged.stored = effective;
  return judged;
}

void Expectation::Expect(RunEnd end, int day, const RunSeen& seen) {
  if (end == RunEnd::kFailed) return;
  if (end == RunEnd::kGood) {
    std::map<std::string, Versions>& now = stored_[day];
    // A file is present by days: one an earlier run of the date stored and this run no longer
    // finds may still restore as of it.
    std::map<std::string, Versions> earlier;
    earlier.swap(now);
    if (auto forgotten = unpromised_.find(day); forgotten != unpromised_.end()) {
      for (auto& [path, versions] : forgotten->second) earlier[path].insert(versions.begin(), versions.end());
      unpromised_.erase(forgotten);
    }
    for (const auto& [path, content] : files_) now[path] = {content};
    for (auto& [path, versions] : earlier)
      if (!files_.count(path)) {
        versions.insert(std::nullopt);
        now[path] = versions;
      }
    return;
  }
  // A killed run counts once its date directory holds a copy: as of that day each file is the
  // source's or the version before, and a recovering run may keep either.
  if (!seen.holdsCopy(day)) return;
  if (!stored_.count(day)) unlisted_.insert(day);
  std::map<std::string, Versions> before;
  auto older = stored_.upper_bound(day);
  if (older != stored_.begin()) before = std::prev(older)->second;
  std::map<std::string, Versions> either = before;
  for (auto& [path, versions] : either)
    if (!files_.count(path)) versions.insert(std::nullopt);
  for (const auto& [path, content] : files_) {
    Versions& versions = either[path];
    if (!before.count(path)) versions.insert(std::nullopt);
    versions.insert(content);
  }
  stored_[day] = either;
}

void Expectation::DropDeleted(int day) {
  if (rule_ == "off" || stored_.empty()) return;
  // Every date the list may count (a date of an unchanged run too): the cut falls no earlier
  // than the rules put it, so what the model still promises the rules kept.
  std::set<int> dates(backupDays_);
  for (const auto& [stored, files] : stored_) dates.insert(stored);
  int cut = 0;
  if (rule_ == "count") {
    if (static_cast<int>(dates.size()) <= ruleAmount_) return;
    cut = *std::next(dates.rbegin(), std::max(ruleAmount_, 1) - 1);
  } else {
    // "Delete backups older than N days" counts the days of the calendar: a clock far ahead
    // makes no backup older (the README: a run further past the newest backup than the age
    // limit "deletes nothing by age"; a file written on the day ahead carries the clock's time
    // and tells nothing of the calendar), and one set back makes none younger. A clock ahead by
    // a few days may delete that much early.
    cut = day - ahead_ - ruleAmount_ + 1;
  }
  // The newest date never goes.
  cut = std::min(cut, *dates.rbegin());
  for (auto it = stored_.begin(); it != stored_.end() && it->first < cut;) {
    unlisted_.erase(it->first);
    it = stored_.erase(it);
  }
  for (auto it = backupDays_.begin(); it != backupDays_.end() && *it < cut;) it = backupDays_.erase(it);
}

}  // namespace sequences
