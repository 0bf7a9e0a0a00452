#pragma once
// What the repair, deletion and statistics operations ask of the user: questions, the repair
// mode, the job selection, the media list and their result messages. The window layer installs
// its dialogs; without it every question gets its safe answer (the one that changes nothing or
// the least), and every question and message is written to the trace and kept in memory, so an
// operation runs the same with and without a window.
#include <mutex>
#include <string>
#include <vector>

#include "base/day_numbers.h"
#include "base/mycstring.h"

class SourcePathRecord;

class OperationPrompts {
 public:
  enum Answer { kYes, kNo, kCancel };
  enum Icon { kInformation, kQuestion, kError };
  virtual ~OperationPrompts() = default;
  // A Yes/No (or Yes/No/Cancel) question; `safe` is the answer that keeps data.
  virtual Answer Ask(int id, const MyCString& text, Answer safe) = 0;
  // A message; `hideNumber` (1-63, 0 none) is the number the user may have switched off.
  virtual void Tell(int id, const MyCString& text, Icon icon, int hideNumber = 0) = 0;
  // The repair mode: 0 add missing entries, 1 reconstruct, -1 cancelled.
  virtual int ChooseRepairMode() = 0;
  // The job selection dialog (its mode): sets the jobs' Selected flags; FALSE when cancelled.
  virtual bool SelectJobs(int mode, const std::vector<SourcePathRecord*>& jobs) = 0;
  // The media list: rows of inconsistent media; the positions the user marked for deletion.
  virtual std::vector<int> ChooseMediaToDelete(const std::vector<MyCString>& rows) = 0;
  // The three-button question of a deletion: kYes all, kNo only some, kCancel.
  virtual Answer AskAllOrSome(int id, const MyCString& text) = 0;
  // The backup dates offered for deletion, in the order shown; keeps those the user marked.
  // FALSE when cancelled.
  virtual bool ChooseDates(std::vector<DayNumber>& dates) = 0;
};

// Safe answers: the question's safe answer, add missing entries, the selection as it stands,
// no medium marked, a deletion question cancelled, the date choice cancelled.
class HeadlessPrompts : public OperationPrompts {
 public:
  Answer Ask(int id, const MyCString& text, Answer safe) override;
  void Tell(int id, const MyCString& text, Icon icon, int hideNumber = 0) override;
  int ChooseRepairMode() override;
  bool SelectJobs(int mode, const std::vector<SourcePathRecord*>& jobs) override;
  std::vector<int> ChooseMediaToDelete(const std::vector<MyCString>& rows) override;
  Answer AskAllOrSome(int id, const MyCString& text) override;
  bool ChooseDates(std::vector<DayNumber>& dates) override;
  // "ask <id>: <answer>", "tell <id>: <text>", ... in order.
  std::vector<std::string> Log() const;
  // The ids told, in order.
  std::vector<int> ToldIds() const;
  // Adds a line to the log.
  void Note(const std::string& line);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  std::vector<int> told_;
};
