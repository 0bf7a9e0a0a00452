#include "platform/files/entry_status.h"

#include <algorithm>
#include <thread>

namespace platform {
namespace {

// Below this many entries a thread costs more than it saves.
constexpr size_t kEntriesPerThread = 128;
constexpr unsigned kMostThreads = 3;

void StatRange(int dirFd, const std::vector<std::string>& names, unsigned mask, EntryStatus* out, size_t from,
               size_t to) {
  for (size_t i = from; i < to; ++i)
    out[i].ok = ::statx(dirFd, names[i].c_str(), AT_SYMLINK_NOFOLLOW, mask, &out[i].sx) == 0;
}

}  // namespace

void StatEntries(int dirFd, const std::vector<std::string>& names, unsigned mask, std::vector<EntryStatus>* out) {
  out->assign(names.size(), EntryStatus());
  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads = std::min<size_t>({names.size() / kEntriesPerThread, kMostThreads, cores});
  if (threads <= 1) {
    StatRange(dirFd, names, mask, out->data(), 0, names.size());
    return;
  }
  // The calling thread takes the first share itself.
  const size_t share = (names.size() + threads - 1) / threads;
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) {
    const size_t from = t * share, to = std::min(names.size(), from + share);
    if (from >= to) continue;
    try {
      helpers.emplace_back(StatRange, dirFd, std::cref(names), mask, out->data(), from, to);
    } catch (...) {
      StatRange(dirFd, names, mask, out->data(), from, to);  // no thread to be had: done here
    }
  }
  StatRange(dirFd, names, mask, out->data(), 0, std::min(names.size(), share));
  for (std::thread& h : helpers) h.join();
}

}  // namespace platform
