#pragma once
// Questions that a worker of the browser (a scan, a restore) puts to the user: each is handed to
// the window thread and the worker waits for its answer; the browser's WorkerDialogOpen is set
// meanwhile, so that its progress window stays out of the way. A stop of the browser's operation
// (Cancel, the program ending) withdraws a waiting question at once: the worker goes on without
// its answer, and the dialog's own stop watch closes it. No dialog is made on the worker.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/ui/wnd.h"

class BackupBrowserWindow;

class WindowQuestions {
 public:
  explicit WindowQuestions(BackupBrowserWindow& browser);
  ~WindowQuestions();
  WindowQuestions(const WindowQuestions&) = delete;
  WindowQuestions& operator=(const WindowQuestions&) = delete;

  // Runs `work` on the window thread and waits for it (at once on the window thread); FALSE when
  // the operation stopped first (the work's results are not to be used then).
  bool Ask(std::function<void()> work);
  // Queues `work` for the window thread without waiting.
  void Post(std::function<void()> work);

 private:
  struct Question {
    std::function<void()> work;
    std::mutex lock;
    std::condition_variable answered;
    bool done = false, withdrawn = false;
  };
  class Poster : public CWnd {
   public:
    explicit Poster(WindowQuestions& owner) : owner_(owner) {}
   protected:
    LRESULT OnAsk(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
   private:
    WindowQuestions& owner_;
  };

  void Queue(const std::shared_ptr<Question>& question);
  void RunQueued();
  bool Stopped() const;

  BackupBrowserWindow& browser_;
  Poster poster_;
  std::mutex queueLock_;
  std::deque<std::shared_ptr<Question>> queue_;
};
