// Folder listings made ahead of a depth-first walk: each one the walk gets is the file system's
// own listing of that folder (entries, result and last error), whoever made it.
#include "fileio/listing_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors/errors.h"
#include "support/drive_form.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Passes every listing to the local file system, noting which thread asked, and can hold the
// listing of one pattern until the test lets it go.
class WatchedListings : public FaultyFileSystem {
 public:
  BOOL List(const MyCString& pattern, std::vector<FileStatus>* entries, size_t most,
            const ListOptions& options = {}) override {
    std::unique_lock<std::mutex> lock(mutex_);
    listedBy_.emplace_back(pattern.str(), std::this_thread::get_id());
    changed_.notify_all();
    changed_.wait(lock, [&] { return !(held_ == pattern.str()); });
    lock.unlock();
    return FaultyFileSystem::List(pattern, entries, most, options);
  }
  void Hold(const std::string& pattern) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = pattern;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.clear();
    changed_.notify_all();
  }
  // Waits until `pattern` was asked for; the thread that asked.
  std::thread::id WaitListed(const std::string& pattern) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::thread::id who;
    changed_.wait(lock, [&] {
      for (const auto& [p, t] : listedBy_)
        if (p == pattern) who = t;
      return who != std::thread::id();
    });
    return who;
  }
  int TimesListed(const std::string& pattern) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(
        std::count_if(listedBy_.begin(), listedBy_.end(), [&](const auto& e) { return e.first == pattern; }));
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, std::thread::id>> listedBy_;
  std::string held_;
};

std::vector<std::string> Names(const std::vector<FileStatus>& entries) {
  std::vector<std::string> names;
  for (const FileStatus& e : entries) names.push_back(e.name.str());
  std::sort(names.begin(), names.end());
  return names;
}

class ListingAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"a/f1", "a/f2", "a/a1/g", "a/a2/h", "b/i", "c/j"}) dir_.WriteFile(file, "x");
    fs::create_directories(dir_.path() + "/empty");
  }
  MyCString P(const std::string& folder) const { return DriveForm(dir_.path() + "/" + folder) + "\\*"; }
  // What the local file system lists for the pattern, made on this thread.
  static std::vector<std::string> Direct(const MyCString& pattern, BOOL* ok, DWORD* error) {
    std::vector<FileStatus> entries;
    *ok = LocalFileSystem().List(pattern, &entries, kAllEntries, ListOptions());
    *error = GetLastError();
    return Names(entries);
  }
  TempDir dir_;
  WatchedListings watched_;
};

// A walk's order: each folder's subfolders come before the rest, a folder the walk leaves out
// is passed by, and each listing is the file system's own, results and errors included.
TEST_F(ListingAheadTest, AWalkGetsEachFolderAsTheFileSystemListsIt) {
  FileSystemOverride use(watched_);
  ListingAhead ahead{ListOptions()};
  ahead.ExpectFirst({P("a"), P("b"), P("missing"), P("empty"), P("c")});
  struct Step {
    const char* folder;
    std::vector<const char*> subfolders;  // expected next, as the walk found them
  };
  // a2 is left out by the walk (an excluded folder): b is asked for next.
  const Step walk[] = {{"a", {"a/a1", "a/a2"}}, {"a/a1", {}}, {"b", {}}, {"missing", {}}, {"empty", {}},
                       {"c", {}},           {"nowhere", {}}};
  for (const Step& step : walk) {
    SCOPED_TRACE(step.folder);
    BOOL directOk = FALSE;
    DWORD directError = 0;
    const std::vector<std::string> direct = Direct(P(step.folder), &directOk, &directError);
    std::vector<FileStatus> entries(3);  // whatever the caller's list held goes
    SetLastError(12345);
    const BOOL ok = ahead.List(P(step.folder), &entries);
    EXPECT_EQ(GetLastError(), directError);
    EXPECT_EQ(ok, directOk);
    EXPECT_EQ(Names(entries), direct);
    std::vector<MyCString> next;
    for (const char* sub : step.subfolders) next.push_back(P(sub));
    ahead.ExpectFirst(next);
  }
  EXPECT_EQ(watched_.TimesListed(P("a/a1").str()), 1);  // listed once, ahead or when asked
  EXPECT_EQ(watched_.TimesListed(P("nowhere").str()), 1);  // never expected: listed when asked
}

// The folder after the one the walk works on is listed by the thread ahead; a walk that asks
// for a folder the thread lists right now waits for that listing instead of making its own.
TEST_F(ListingAheadTest, TheNextFolderIsListedAheadAndAskingForItWaitsForThatListing) {
  FileSystemOverride use(watched_);
  ListingAhead ahead{ListOptions()};
  watched_.Hold(P("b").str());
  ahead.ExpectFirst({P("b"), P("c")});
  EXPECT_NE(watched_.WaitListed(P("b").str()), std::this_thread::get_id());
  std::vector<FileStatus> entries;
  BOOL ok = FALSE;
  std::thread walk([&] { ok = ahead.List(P("b"), &entries); });
  watched_.Release();
  walk.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(Names(entries), std::vector<std::string>{"i"});
  EXPECT_EQ(watched_.TimesListed(P("b").str()), 1);
  EXPECT_NE(watched_.WaitListed(P("c").str()), std::this_thread::get_id());
  EXPECT_TRUE(ahead.List(P("c"), &entries));
  EXPECT_EQ(Names(entries), std::vector<std::string>{"j"});
  EXPECT_EQ(watched_.TimesListed(P("c").str()), 1);
}

// Ending a walk early waits for the listing in progress and drops what was read ahead.
TEST_F(ListingAheadTest, AWalkThatEndsEarlyLeavesNothingRunning) {
  FileSystemOverride use(watched_);
  std::thread release;
  {
    ListingAhead ahead{ListOptions()};
    watched_.Hold(P("a").str());
    ahead.ExpectFirst({P("a"), P("b"), P("c")});
    watched_.WaitListed(P("a").str());
    release = std::thread([&] { watched_.Release(); });
  }
  release.join();
  EXPECT_EQ(watched_.TimesListed(P("a").str()), 1);
}

}  // namespace
