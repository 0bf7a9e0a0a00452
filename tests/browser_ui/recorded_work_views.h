/*
 * Stands in for the browser's window in tests: the two views take the calls meant for it and keep
 * them for the test to read back. The requests view turns most window effects into short words in
 * one list, so their order across kinds can be checked; posted codes have a list of their own. The
 * operations view keeps counters, the latest texts and one entry per progress update. No timer
 * runs and no posted code is delivered from here.
 */
#pragma once
// The window's side of the browser's work, recorded: the engines' requests and the supervision
// of the operations.
#include <string>
#include <thread>
#include <vector>

#include "browser_ui/browser_operations_controller.h"
#include "browser_ui/browser_requests.h"

// The engines' requests; the test's own thread is the window thread.
struct RecordedRequestsView : BrowserRequestsView {
  // Taken at construction, so the view must be built on the thread that is to count as the
  // window's.
  std::thread::id windowThread = std::this_thread::get_id();
  std::vector<int> posted;
  std::vector<std::string> done;
  bool OnWindowThread() const override { return std::this_thread::get_id() == windowThread; }
  void PostDelivery(int code) override { posted.push_back(code); }
  void ShowBox(const MyCString& text, bool stop) override { done.push_back((stop ? "stop " : "info ") + text.str()); }
  void SetWaitCursor(bool on) override { done.push_back(on ? "wait" : "arrow"); }
  void EnableControls(bool on) override { done.push_back(on ? "enable" : "disable"); }
  void RefreshLists() override { done.push_back("refresh"); }
  void SetStatusText(const MyCString& text) override { done.push_back("status " + text.str()); }
  bool Shown() const override { return true; }
  // ArmTimer(3, 500) leaves "arm 3 500".
  void ArmTimer(int id, int ms) override { done.push_back("arm " + std::to_string(id) + " " + std::to_string(ms)); }
  void KillTimer(int id) override { done.push_back("kill " + std::to_string(id)); }
  void ClearSelection() override { done.push_back("clear"); }
  // The questions from here on get a declining or empty answer and leave no entry in done.
  bool AskRescanKnownMedium(const ArchiveMediumRecord&) override { return false; }
  bool AskStoreDuplicateMedium(const MyCString&) override { return false; }
  MediumChoice ConfirmScannedMedium(ArchiveMediumRecord&, int, int, bool) override { return MediumChoice::Cancel; }
  std::vector<int> ChooseMediaToDelete(const std::vector<const ArchiveMediumRecord*>&) override { return {}; }
  void Beep() override {}
  void RequestStoredVolumeUpdate(bool, bool) override {}
  void ArchiveVolumeChanged(long long) override {}
};

// The supervision's requests.
struct RecordedOperationsView : BrowserOperationsView {
  int armed = 0, stopped = 0, opened = 0, closed = 0;
  UINT cancelText = 0, captionText = 0;
  std::string line, second, text;
  // A test sets cancelPressed itself; dialog follows OpenProgress and CloseProgress.
  bool dialog = false, cancelPressed = false;
  std::vector<double> fractions;
  std::vector<bool> cancelEnabled;
  std::vector<int> finished;
  void ArmSupervision() override { ++armed; }
  void StopSupervision() override { ++stopped; }
  void OpenProgress(UINT cancel, const MyCString& first, UINT caption, const MyCString& secondLine) override {
    ++opened;
    dialog = true;
    cancelText = cancel;
    captionText = caption;
    line = first.str();
    second = secondLine.str();
  }
  void SetProgressText(const MyCString& t) override { text = t.str(); }
  bool ProgressShown() override { return dialog; }
  // Both lists grow together, so equal indexes belong to the same update. The answer is
  // cancelPressed even while cancelling is disabled.
  bool SetProgress(double fraction, bool, bool enabled) override {
    fractions.push_back(fraction);
    cancelEnabled.push_back(enabled);
    return cancelPressed;
  }
  void CloseProgress() override {
    // A close without an open dialog is not counted, whereas opened counts every call.
    if (dialog) ++closed;
    dialog = false;
  }
  void Finished(int type) override { finished.push_back(type); }
};
