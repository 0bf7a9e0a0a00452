#pragma once
// The base of the dialogs a running restore opens: a stop of the run (Cancel in the progress
// window, the program ending) closes the dialog with its cancel answer, so that no question is
// left open once the run has ended.
#include <atomic>
#include <functional>

#include "base/mycstring.h"
#include "toolkit/kit_dialog.h"

class RecoveryDialog : public KitDialog {
 public:
  RecoveryDialog(UINT templateId, CWnd* parent);

  // The timer that looks at the stop flag.
  static constexpr UINT_PTR kStopWatchTimer = 901;
  // Watched while the dialog is open; null: nothing stops it.
  const std::atomic<bool>* stopFlag = nullptr;
  // Resize limits of the window.
  int MinTrackWidth = 0, MaxTrackWidth = 9999, MinTrackHeight = 0, MaxTrackHeight = 9999;

  BOOL OnInitDialog() override;
  // Counts the recovery dialogs made in this program: tells a new dialog from one made at the
  // address of an earlier one.
  int Serial() const { return serial_; }

 protected:
  // The run stopped while the dialog was open: the cancel answer.
  virtual void OnStopped() { OnCancel(); }
  // Places the controls for the client size (on every size change).
  virtual void Relayout() {}
  void OnTimer(UINT_PTR id);
  void OnSize(UINT type, int cx, int cy);
  void OnGetMinMaxInfo(MINMAXINFO* info);

  DECLARE_MESSAGE_MAP()

 private:
  int serial_;
};

// The help context while a dialog is open.
class HelpContextScope {
 public:
  explicit HelpContextScope(int context);
  ~HelpContextScope();
  HelpContextScope(const HelpContextScope&) = delete;
  HelpContextScope& operator=(const HelpContextScope&) = delete;
};

// Select Directory, started at `start` and opened again while the chosen path fails the path
// check (under `subject`); FALSE when the user cancelled it. Bubble help is off meanwhile.
bool BrowseForFolder(CWnd* owner, MyCString& path, const MyCString& subject, const MyCString& description,
                     int helpContext);
// The loop of the folder choices: `showModal` shows a choice started at its argument, leaves the
// chosen path there and returns the dialog's result; shown again while the path check fails.
bool BrowseUntilAccepted(CWnd* owner, MyCString& path, const MyCString& subject, int helpContext,
                         const std::function<INT_PTR(MyCString& path)>& showModal);
