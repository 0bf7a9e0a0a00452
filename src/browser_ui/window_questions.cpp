#include "browser_ui/window_questions.h"

#include <chrono>

#include "browser_ui/backup_browser_window.h"
#include "platform/ui/window_messages.h"

namespace {
constexpr UINT kMsgAsk = WM_USER + 71;
constexpr auto kStopPoll = std::chrono::milliseconds(50);
}  // namespace

BEGIN_MESSAGE_MAP(WindowQuestions::Poster, CWnd)
  ON_MESSAGE(kMsgAsk, OnAsk)
END_MESSAGE_MAP()

LRESULT WindowQuestions::Poster::OnAsk(WPARAM, LPARAM) {
  owner_.RunQueued();
  return 0;
}

WindowQuestions::WindowQuestions(BackupBrowserWindow& browser) : browser_(browser), poster_(*this) {
  poster_.Create(nullptr, "", 0, CRect(0, 0, 0, 0), nullptr, 0);
}

WindowQuestions::~WindowQuestions() {
  if (poster_.GetSafeHwnd()) poster_.DestroyWindow();
}

bool WindowQuestions::Stopped() const { return browser_.Work().State().UserStop.load(); }

void WindowQuestions::Queue(const std::shared_ptr<Question>& question) {
  std::lock_guard<std::mutex> guard(queueLock_);
  queue_.push_back(question);
}

bool WindowQuestions::Ask(std::function<void()> work) {
  if (Stopped()) return false;
  if (platform::ui::IsGuiThread()) {
    work();
    return true;
  }
  auto question = std::make_shared<Question>();
  question->work = std::move(work);
  Queue(question);
  browser_.Work().Operations().WorkerDialogOpen = true;
  if (!platform::ui::PostWindowMessage(poster_.GetSafeHwnd(), kMsgAsk, 0, 0)) {
    browser_.Work().Operations().WorkerDialogOpen = false;
    return false;
  }
  std::unique_lock<std::mutex> guard(question->lock);
  while (!question->done && !question->withdrawn) {
    if (Stopped()) {
      // The window thread may still show the dialog: its stop watch closes it; the answer is
      // not used whatever it says.
      question->withdrawn = true;
      break;
    }
    question->answered.wait_for(guard, kStopPoll);
  }
  browser_.Work().Operations().WorkerDialogOpen = false;
  return question->done && !question->withdrawn;
}

void WindowQuestions::RunQueued() {
  for (;;) {
    std::shared_ptr<Question> question;
    {
      std::lock_guard<std::mutex> guard(queueLock_);
      if (queue_.empty()) return;
      question = queue_.front();
      queue_.pop_front();
    }
    {
      std::lock_guard<std::mutex> guard(question->lock);
      if (question->withdrawn) continue;
      // After the end of the session nothing more is shown (a run's final message would hold
      // the program's end up): the question is withdrawn, the asking worker goes on without it.
      if (browser_.SessionEnded) {
        question->withdrawn = true;
        question->answered.notify_all();
        continue;
      }
    }
    question->work();
    {
      std::lock_guard<std::mutex> guard(question->lock);
      question->done = true;
    }
    question->answered.notify_all();
  }
}

void WindowQuestions::Post(std::function<void()> work) {
  auto question = std::make_shared<Question>();
  question->work = std::move(work);
  Queue(question);
  platform::ui::PostWindowMessage(poster_.GetSafeHwnd(), kMsgAsk, 0, 0);
}
