#pragma once
// The old-job list as the FTP connections dialog uses it: wait until it is loaded, look at its
// jobs, take one out, and have the list written (OK) or read again (Cancel). ShellOldJobs works
// on the program's list (ShellState) through its old-destination service.
#include <memory>
#include <vector>

class ShellState;
class SourcePathRecord;

namespace pages {

class OldJobAccess {
 public:
  virtual ~OldJobAccess() = default;
  virtual void WaitLoaded() {}
  virtual std::vector<SourcePathRecord*> Jobs() { return {}; }
  // Takes the job out of the list.
  virtual void Remove(SourcePathRecord*) {}
  virtual void Write() {}
  virtual void Reload() {}
};

class ShellOldJobs : public OldJobAccess {
 public:
  explicit ShellOldJobs(ShellState& state);
  ~ShellOldJobs() override;
  void WaitLoaded() override;
  std::vector<SourcePathRecord*> Jobs() override;
  // The record is kept until this object ends: a snapshot handed out earlier may still point at it.
  void Remove(SourcePathRecord* job) override;
  void Write() override;
  void Reload() override;

 private:
  ShellState& state_;
  std::vector<std::unique_ptr<SourcePathRecord>> removed_;
};

}  // namespace pages
