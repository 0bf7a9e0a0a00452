#pragma once
// The questions and messages of the browser's repair, deletion and statistics operations as
// windows over the browser. The operation runs on the browser's worker thread: each question is
// shown on the window thread while the worker waits. When the browser stops (closed, or its stop
// flag raised) before the answer, the worker goes on at once with the question's safe answer and
// the question is not shown any more. Every question and answer is also logged (HeadlessPrompts).
#include <functional>

#include "repair/operation_prompts.h"

class BackupBrowserWindow;

class WindowPrompts : public HeadlessPrompts {
 public:
  explicit WindowPrompts(BackupBrowserWindow& browser) : browser_(browser) {}

  Answer Ask(int id, const MyCString& text, Answer safe) override;
  void Tell(int id, const MyCString& text, Icon icon, int hideNumber = 0) override;
  int ChooseRepairMode() override;
  bool SelectJobs(int mode, const std::vector<SourcePathRecord*>& jobs) override;
  std::vector<int> ChooseMediaToDelete(const std::vector<MyCString>& rows) override;
  Answer AskAllOrSome(int id, const MyCString& text) override;
  bool ChooseDates(std::vector<DayNumber>& dates) override;
  // Runs `work` on the window thread and waits for it; FALSE (not run) when the browser stopped
  // first.
  bool RunOnWindow(std::function<void()> work);

 private:
  // Runs `show` on the window thread with the progress dialog hidden; `safe` when the browser
  // stopped first.
  template <class T>
  T OnWindow(std::function<T()> show, T safe);

  BackupBrowserWindow& browser_;
};
