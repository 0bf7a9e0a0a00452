#pragma once
// The user's stop of everything running, and the token that long loops (copies, CRCs, searches,
// scans) test. RequestStopAllCopies raises a program-wide stop generation: a token taken before
// the request reports the stop, one taken after does not, so a stop ends what runs now and never
// what starts later. A token may also follow the stop flag of its own operation.
#include <atomic>

void RequestStopAllCopies();
unsigned ProgramStopGeneration();

class StopToken {
 public:
  // Takes the current generation; `operationStop` (not owned) is the operation's own flag.
  explicit StopToken(const std::atomic<int>* operationStop = nullptr)
      : generation_(ProgramStopGeneration()), operationStop_(operationStop) {}
  // The program was stopped since the token was taken, or the operation's flag is set.
  bool StopRequested() const {
    return ProgramStopGeneration() != generation_ ||
           (operationStop_ != nullptr && operationStop_->load(std::memory_order_acquire) != 0);
  }
  unsigned Generation() const { return generation_; }

 private:
  unsigned generation_;
  const std::atomic<int>* operationStop_;
};
