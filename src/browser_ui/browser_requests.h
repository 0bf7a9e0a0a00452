#pragma once
// The engines' requests to the browser window (BrowserUi). On the window thread they are carried
// out at once; from another thread they are queued and the window is asked to deliver them:
// messages one after the other in a single delivery (a box shown does not let the next one in
// over it), only the last enabling, timers in the order asked, calls in the order given.
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "browser/browser_ui.h"

// What the requests need of the window.
class BrowserRequestsView {
 public:
  virtual ~BrowserRequestsView() = default;
  virtual bool OnWindowThread() const = 0;
  // Asks the window to call Deliver(code) on its thread; from any thread.
  virtual void PostDelivery(int code) = 0;
  virtual void ShowBox(const MyCString& text, bool stop) = 0;
  virtual void SetWaitCursor(bool on) = 0;
  virtual void EnableControls(bool on) = 0;
  virtual void RefreshLists() = 0;
  virtual void SetStatusText(const MyCString& text) = 0;
  virtual bool Shown() const = 0;
  virtual void ArmTimer(int id, int ms) = 0;
  virtual void KillTimer(int id) = 0;
  virtual void ClearSelection() = 0;
  // The questions of external media and the volume waiting for archiving, passed on as they are.
  virtual bool AskRescanKnownMedium(const ArchiveMediumRecord& medium) = 0;
  virtual bool AskStoreDuplicateMedium(const MyCString& text) = 0;
  virtual MediumChoice ConfirmScannedMedium(ArchiveMediumRecord& medium, int mode, int directoryCount,
                                            bool presetNo) = 0;
  virtual std::vector<int> ChooseMediaToDelete(const std::vector<const ArchiveMediumRecord*>& media) = 0;
  virtual void Beep() = 0;
  virtual void RequestStoredVolumeUpdate(bool archive, bool primary) = 0;
  virtual void ArchiveVolumeChanged(long long kilobytes) = 0;
};

class BrowserRequests : public BrowserUi {
 public:
  explicit BrowserRequests(BrowserRequestsView& view) : view_(view) {}

  // The window's delivery of the requests queued under `code`.
  void Deliver(int code);
  // Runs `work` on the window thread soon; from any thread.
  void RunOnWindow(std::function<void()> work);

  void ShowMessage(const MyCString& text, Icon icon) override;
  void SetWaitCursor(bool on) override;
  void EnableControls(bool on) override;
  void RefreshLists() override;
  void SetStatusText(const MyCString& text) override { view_.SetStatusText(text); }
  bool IsShown() const override { return view_.Shown(); }
  void ArmTimer(int id, int ms) override;
  void KillTimer(int id) override;
  void ClearCurrentSelection() override;
  bool AskRescanKnownMedium(const ArchiveMediumRecord& medium) override { return view_.AskRescanKnownMedium(medium); }
  bool AskStoreDuplicateMedium(const MyCString& text) override { return view_.AskStoreDuplicateMedium(text); }
  MediumChoice ConfirmScannedMedium(ArchiveMediumRecord& medium, int mode, int directoryCount, bool presetNo) override {
    return view_.ConfirmScannedMedium(medium, mode, directoryCount, presetNo);
  }
  std::vector<int> ChooseMediaToDelete(const std::vector<const ArchiveMediumRecord*>& media) override {
    return view_.ChooseMediaToDelete(media);
  }
  void Beep() override { view_.Beep(); }
  void RequestStoredVolumeUpdate(bool archive, bool primary) override {
    view_.RequestStoredVolumeUpdate(archive, primary);
  }
  void ArchiveVolumeChanged(long long kilobytes) override { view_.ArchiveVolumeChanged(kilobytes); }

 private:
  enum Code : int { kMessages = 1, kEnable, kRefresh, kTimers, kClearSelection, kCalls };

  BrowserRequestsView& view_;
  std::mutex mutex_;
  std::vector<std::pair<MyCString, bool>> messages_;  // text, stop icon
  bool enable_ = true;
  std::vector<std::pair<int, int>> timers_;  // id, ms (negative: kill)
  std::vector<std::function<void()>> calls_;
};
