/*
 * Routes control notices through a mutex-guarded table of id ranges. Registering adds an entry
 * under a new token and returns a handle that holds this token and a weak pointer to the table, so
 * releasing it erases just that entry, or does nothing once the table is gone. Delivery copies the
 * matching entries under the lock and calls them without it.
 */
#include "shell/control_notices.h"

#include <algorithm>

struct ControlNoticeReceivers::Registration::Entries {
  struct Entry {
    int token;
    int firstId;
    int lastId;
    std::shared_ptr<const Receiver> receiver;
    Condition when;
  };
  std::mutex mutex;
  std::vector<Entry> list;
  // Tokens start at 1 and are not reused, so an old handle cannot erase a later entry.
  int nextToken = 1;
};

ControlNoticeReceivers::Registration::Registration(Registration&& other) noexcept
    : table_(std::move(other.table_)), token_(other.token_) {
  other.table_.reset();
}

ControlNoticeReceivers::Registration& ControlNoticeReceivers::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    // The old entry must go while `table_` and `token_` still name it; afterwards no handle could
    // remove it.
    Release();
    table_ = std::move(other.table_);
    token_ = other.token_;
    other.table_.reset();
  }
  return *this;
}

void ControlNoticeReceivers::Registration::Release() {
  if (std::shared_ptr<Entries> entries = table_.lock()) {
    std::lock_guard<std::mutex> lock(entries->mutex);
    std::erase_if(entries->list, [this](const Entries::Entry& e) { return e.token == token_; });
  }
  table_.reset();
}

ControlNoticeReceivers::ControlNoticeReceivers() : entries_(std::make_shared<Registration::Entries>()) {}

ControlNoticeReceivers::~ControlNoticeReceivers() = default;

ControlNoticeReceivers::Registration ControlNoticeReceivers::Register(int firstId, int lastId, Receiver receiver,
                                                                     Condition when) {
  std::lock_guard<std::mutex> lock(entries_->mutex);
  const int token = entries_->nextToken++;
  // The shared pointer keeps a receiver alive while it runs, even if it releases its own
  // registration.
  entries_->list.push_back({token, firstId, lastId, std::make_shared<const Receiver>(std::move(receiver)), std::move(when)});
  return Registration(entries_, token);
}

int ControlNoticeReceivers::Deliver(int controlId, int wParam, int lParam) const {
  // The matching entries are copied first: a receiver may change the table while it runs.
  std::vector<Registration::Entries::Entry> matching;
  {
    std::lock_guard<std::mutex> lock(entries_->mutex);
    for (const auto& e : entries_->list) {
      // Both ends count: a registration for 10 to 12 takes 10, 11 and 12.
      if (controlId >= e.firstId && controlId <= e.lastId) matching.push_back(e);
    }
  }
  int taken = 0;
  for (const auto& e : matching) {
    // Asked just before its receiver's turn, so it sees what earlier receivers changed.
    if (e.when && !e.when()) continue;
    {
      // One released by an earlier receiver of this notice takes no more.
      std::lock_guard<std::mutex> lock(entries_->mutex);
      const bool still = std::any_of(entries_->list.begin(), entries_->list.end(),
                                     [&](const Registration::Entries::Entry& x) { return x.token == e.token; });
      if (!still) continue;
    }
    (*e.receiver)(controlId, wParam, lParam);
    ++taken;
  }
  return taken;
}
