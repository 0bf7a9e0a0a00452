#pragma once
// The hourglass while a long step runs on the GUI thread: shown from construction to
// destruction over every window of the program; nested ones stack.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();

 private:
  bool shown_ = false;
};
