#include "copyrun/display_texts.h"

void DisplayTexts::SetHoldTimer(std::function<void(DWORD)> arm, std::function<void()> stop) {
  std::lock_guard<std::mutex> g(lock_);
  armHold_ = std::move(arm);
  stopHold_ = std::move(stop);
}

int DisplayTexts::ShownId(int line) const {
  std::lock_guard<std::mutex> g(lock_);
  return line >= 1 && line <= 3 ? ids_[line] : -1;
}

bool DisplayTexts::Holding() const {
  std::lock_guard<std::mutex> g(lock_);
  return holding_;
}

// The caller must hold lock_.
void DisplayTexts::WriteNow(int line, const MyCString& text, int holdMs) {
  mailbox_.SetTextLine(line, text);
  if (line == 1 && holdMs > 0 && armHold_) {
    holding_ = true;
    holdMs_ = holdMs;
    armHold_(static_cast<DWORD>(holdMs));
  }
}

void DisplayTexts::WriteText(int line, const MyCString& text, int holdMs, bool wait) {
  std::unique_lock<std::mutex> g(lock_);
  if (line >= 1 && line <= 3) ids_[line] = -1;
  if (line == 1 && holding_) {
    if (wait && std::this_thread::get_id() == mainThread_) {
      if (stopHold_) stopHold_();
      holding_ = false;
      // A 1000 ms hold leaves an 800 ms wait here. The lock is released meanwhile, so other
      // threads can still write.
      int rest = holdMs_ - 200;
      pendingHold_ = -1;
      g.unlock();
      // The hold is for a display program that shows the text.
      if (rest > 0 && mailbox_.IsDisplayAlive()) clock_.Wait(static_cast<DWORD>(rest));
      g.lock();
      WriteNow(line, text, holdMs);
      return;
    }
    pendingText_ = text;
    pendingHold_ = holdMs;
    return;
  }
  WriteNow(line, text, holdMs);
}

void DisplayTexts::WriteTextId(int line, UINT id, int holdMs, bool force) {
  if (!force && ShownId(line) == static_cast<int>(id)) return;
  WriteText(line, id == 0 ? MyCString() : LoadStr(id), holdMs, true);
  std::lock_guard<std::mutex> g(lock_);
  // WriteText has reset the number to -1, so it is recorded afterwards.
  if (line >= 1 && line <= 3) ids_[line] = static_cast<int>(id);
}

void DisplayTexts::OnHoldTimer() {
  std::lock_guard<std::mutex> g(lock_);
  if (pendingHold_ >= 0) mailbox_.SetTextLine(1, pendingText_);
  // pendingHold_ is -1 for no pending text, 0 for one without a hold, and above 0 for one that
  // starts the next hold.
  if (pendingHold_ > 0) {
    holdMs_ = pendingHold_;
    if (armHold_) armHold_(static_cast<DWORD>(pendingHold_));
  } else {
    if (stopHold_) stopHold_();
    holding_ = false;
  }
  pendingHold_ = -1;
}

void DisplayTexts::EndHold() {
  std::lock_guard<std::mutex> g(lock_);
  if (!holding_) return;
  if (pendingHold_ >= 0) mailbox_.SetTextLine(1, pendingText_);
  if (stopHold_) stopHold_();
  holding_ = false;
  pendingHold_ = -1;
}
