/*
 * Reads the folders a walk will ask for next on background threads, so that their listings are
 * often finished when the walk gets there. ExpectFirst fills a queue, the threads work from its
 * front and leave results in a map, and List takes a result out or reads the folder itself. One
 * mutex guards this shared state and is released while a folder is read.
 */
#include "fileio/listing_ahead.h"

#include <algorithm>
#include <utility>

#include "platform/errors/errors.h"

ListingAhead::~ListingAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so a thread between its test and its wait cannot miss the wake-up.
    quit_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ListingAhead::ExpectFirst(const std::vector<MyCString>& patterns) {
  if (patterns.empty() || FileSystemFor(patterns.front()).Characteristics().sessionPerThread) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Depth-first order: with C and D waiting, a call with A and B leaves A, B, C, D.
    expected_.insert(expected_.begin(), patterns.begin(), patterns.end());
    while (threads_.size() < kThreads) {
      try {
        threads_.emplace_back(&ListingAhead::Work, this);
      } catch (...) {
        if (threads_.empty()) {
          expected_.clear();  // no thread: every folder is listed when asked for
          return;
        }
        break;  // fewer threads list ahead
      }
    }
  }
  changed_.notify_all();
}

BOOL ListingAhead::List(const MyCString& pattern, std::vector<FileStatus>* entries) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto at = std::find(expected_.begin(), expected_.end(), pattern);
  if (at != expected_.end()) {
    // What the walk passed by is not asked for any more.
    for (auto it = expected_.begin(); it != at; ++it) done_.erase(it->str());
    expected_.erase(expected_.begin(), at + 1);
    if (BeingListed(pattern)) {
      // The pattern has just left expected_, so without asked_ the thread would drop the result
      // this call waits for.
      asked_ = pattern;
      changed_.wait(lock, [&] { return !BeingListed(pattern); });
      asked_.Empty();
    }
  }
  Listing listing;
  auto made = done_.find(pattern.str());
  const bool ready = made != done_.end();
  if (ready) {
    listing = std::move(made->second);
    done_.erase(made);
  }
  lock.unlock();
  changed_.notify_all();  // room for the next listing ahead
  if (!ready) listing = ListNow(pattern);
  entries->swap(listing.entries);
  SetLastError(listing.error);
  return listing.ok;
}

ListingAhead::Listing ListingAhead::ListNow(const MyCString& pattern) const {
  Listing listing;
  listing.ok = FileSystemFor(pattern).List(pattern, &listing.entries, kAllEntries, options_);
  listing.error = GetLastError();
  return listing;
}

MyCString ListingAhead::NextToList() const {
  // With the present constants the threads pause once three listings are finished or in progress.
  // The caller must hold the mutex.
  if (done_.size() + listing_.size() >= kMostWaiting + kThreads - 1) return MyCString();
  for (size_t i = 0; i < expected_.size() && i <= kMostWaiting + kThreads - 1; ++i)
    if (!done_.count(expected_[i].str()) && !BeingListed(expected_[i])) return expected_[i];
  return MyCString();
}

void ListingAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return quit_ || !NextToList().IsEmpty(); });
    if (quit_) return;
    const MyCString pattern = NextToList();
    listing_.push_back(pattern);
    lock.unlock();
    Listing listing = ListNow(pattern);
    lock.lock();
    // Leaving listing_ and entering done_ happen under one lock, so a waiting List cannot wake
    // between the two and list the folder again.
    listing_.erase(std::find(listing_.begin(), listing_.end(), pattern));
    // Kept while the walk still expects it, or waits for it now.
    if (asked_ == pattern || std::find(expected_.begin(), expected_.end(), pattern) != expected_.end())
      done_[pattern.str()] = std::move(listing);
    changed_.notify_all();
  }
}
