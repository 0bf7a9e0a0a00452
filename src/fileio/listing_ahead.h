#pragma once
// Folder listings made ahead of a walk, on two threads of their own. A walk that goes depth first
// knows, once it has listed a folder, which folders it lists next (that folder's subfolders,
// then the rest it knew before); while it makes its records of one folder, the next ones are
// read and looked at here. Each listing is FileSystem::List's, made a little earlier: a
// snapshot of the folder, as any listing of a folder that changes while it is walked.
// Local folders only; a server's folders are listed when asked, on the caller's session.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/mycstring.h"
#include "fileio/file_system.h"

class ListingAhead {
 public:
  explicit ListingAhead(const ListOptions& options) : options_(options) {}
  ~ListingAhead();  // a listing in progress is waited for and dropped
  ListingAhead(const ListingAhead&) = delete;
  ListingAhead& operator=(const ListingAhead&) = delete;

  // `patterns` ("<folder>\*") are listed next, in this order, before those expected earlier.
  void ExpectFirst(const std::vector<MyCString>& patterns);
  // The listing of `pattern` with everything FileSystem::List gives (the result, the last
  // error): the one made ahead, or one made now. Expected folders before it that were not asked
  // for (the walk left them out) are dropped.
  BOOL List(const MyCString& pattern, std::vector<FileStatus>* entries);

 private:
  struct Listing {
    std::vector<FileStatus> entries;
    BOOL ok = FALSE;
    DWORD error = 0;
  };
  // At most this many listings wait to be asked for.
  static constexpr size_t kMostWaiting = 2;
  // Threads that list side by side: a folder's listing waits for the status of each entry, which
  // the first thread shares out (platform::StatEntries) but reads the folder alone.
  static constexpr size_t kThreads = 2;

  Listing ListNow(const MyCString& pattern) const;
  void Work();
  // The first expected pattern neither listed nor being listed, within reach; "" when none.
  MyCString NextToList() const;
  bool BeingListed(const MyCString& pattern) const {
    return std::find(listing_.begin(), listing_.end(), pattern) != listing_.end();
  }

  const ListOptions options_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<MyCString> expected_;
  std::map<std::string, Listing> done_;  // by pattern
  std::vector<MyCString> listing_;  // the patterns the threads list now
  MyCString asked_;                 // the pattern the walk waits for while a thread lists it
  bool quit_ = false;
  std::vector<std::thread> threads_;
};
