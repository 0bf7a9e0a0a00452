#pragma once
// The stop of one recovery run: the user's answer at a question, or the flag raised from outside
// (the progress display's button).
#include <atomic>

class RecoveryStop {
 public:
  explicit RecoveryStop(const std::atomic<bool>* outside) : outside_(outside) {}
  bool Stopped() const { return user_ || (outside_ && outside_->load()); }
  void StopByUser() { user_ = true; }

 private:
  const std::atomic<bool>* outside_;
  bool user_ = false;
};
