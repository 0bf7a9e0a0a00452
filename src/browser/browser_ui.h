#pragma once
// What the browser's engines ask of its window: messages, the wait cursor, the controls that a
// foreground operation locks, the refill of the lists and the progress text. The window side
// installs its own; without one every request is written to the trace of the browser and
// otherwise ignored, so the engines run the same with and without a window.
#include <mutex>
#include <string>
#include <vector>

#include "base/mycstring.h"

class BrowserUi {
 public:
  virtual ~BrowserUi() = default;
  enum Icon { kInformation, kStop };
  virtual void ShowMessage(const MyCString& text, Icon icon) = 0;
  virtual void SetWaitCursor(bool on) = 0;
  // The command buttons, check boxes, date fields and menu bar of the browser.
  virtual void EnableControls(bool on) = 0;
  virtual void RefreshLists() = 0;
  virtual void SetStatusText(const MyCString& text) = 0;
  // The user has brought the browser window up.
  virtual bool IsShown() const = 0;
};

// Records each request (kept in memory and written to the trace when it is on); the window is
// never shown.
class HeadlessBrowserUi : public BrowserUi {
 public:
  std::vector<std::string> Log() const;
  void ShowMessage(const MyCString& text, Icon icon) override;
  void SetWaitCursor(bool on) override;
  void EnableControls(bool on) override;
  void RefreshLists() override;
  void SetStatusText(const MyCString& text) override;
  bool IsShown() const override { return false; }

 private:
  void Note(const char* what, const MyCString& text = MyCString());
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
};
