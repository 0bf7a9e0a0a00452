#pragma once
// The base of the dialogs a running restore opens: a stop of the run (Cancel in the progress
// window, the program ending) closes the dialog with its cancel answer, so that no question is
// left open once the run has ended. Also the small helpers the recovery dialogs share.
#include <atomic>
#include <functional>
#include <initializer_list>

#include "base/mycstring.h"
#include "toolkit/my_dialog.h"

class RecoveryDialog : public CMyDialog {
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

  // Helpers on the dialog's own controls.
  void SetText(int id, const MyCString& text);
  // A path field: shows the Linux path, gives back the stored form (toolkit/path_fields.h).
  void SetPathText(int id, const MyCString& path);
  MyCString GetPathText(int id) const;
  MyCString GetText(int id) const;
  void Show(int id, bool show);
  CRect ControlRect(int id) const;
  void MoveControl(int id, const CRect& rect);
  void MoveBy(int id, int dx, int dy);
  void SetRightEdge(int id, int right);
  void GrowControl(int id, int dy);
  void GrowWindow(int dy);
  // Places the controls on their layout elements.
  void PlaceControls(std::initializer_list<int> ids);
  // Button captions from their classes; `emphasised` gets the alternate look.
  void SetButtonCaptions(std::initializer_list<int> ids, int emphasised);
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

// A string of the table.
MyCString RecoveryText(UINT id);
// Select Directory, started at `start` and opened again while the chosen path fails the path
// check (under `subject`); FALSE when the user cancelled it. Bubble help is off meanwhile.
bool BrowseForFolder(CWnd* owner, MyCString& path, const MyCString& subject, const MyCString& description,
                     int helpContext);
// The loop of the folder choices: `showModal` shows a choice started at its argument, leaves the
// chosen path there and returns the dialog's result; shown again while the path check fails.
bool BrowseUntilAccepted(CWnd* owner, MyCString& path, const MyCString& subject, int helpContext,
                         const std::function<INT_PTR(MyCString& path)>& showModal);
