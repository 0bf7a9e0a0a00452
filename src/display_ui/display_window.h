#pragma once
// The display program's window (template 4960). It follows the Display mailbox on each look of
// the engine: the three text lines and the engine's view of the run (ProgressView): the file
// being processed, job ANrIst of ANrGes, the job's and the run's bars, the verifying mark and,
// while the details are shown (Visible bit 2), the counters and times; after the run its totals.
// Pause sets and Resume clears Warte bit 0; Stop asks first and then sets Beende; both only
// while a copy program runs. Details switches Visible bit 2.
// HeadVisible is 1 while the window is on the screen. The close box only hides the window.
//
// Questions, notices and the shut-down offer are boxes of their own, never modal loops: the
// engine's looks (alive answers, commands) go on while the user thinks.
#include <memory>

#include "display/display_engine.h"
#include "toolkit/my_dialog.h"
#include "toolkit/segment_bar.h"

class CMessageBoxDialog;
class QMessageBox;

inline constexpr UINT kDisplayWindowTemplate = 4960;

// A mailbox text as the window shows it: at most `limit` characters, the rest cut with "...";
// on one line (line breaks and tabs become blanks) unless the text goes into a box.
MyCString ClampedText(const MyCString& text, int limit, bool oneLine = true);

class CDisplayWindow : public CMyDialog, public DisplayUser {
 public:
  CDisplayWindow();
  ~CDisplayWindow() override;

  void Attach(DisplayEngine* engine) { engine_ = engine; }
  // Made (hidden until shown) on the desktop.
  BOOL CreateWindowed();
  // Reads the mailbox into the fields.
  void Refresh();

  // DisplayUser
  void Ask(const DisplayQuestion& question) override;
  void Withdraw(int serial) override;
  void ShowNotice(const DisplayNotice& notice) override;
  void OfferShutdownCancel(const DisplayNotice& notice) override;
  void EndShutdownOffer() override;
  void ShowWindow() override;

  void OnPauseClicked();
  void OnStopClicked();
  void OnDetailsClicked();
  void OnCancel() override;
  BOOL OnInitDialog() override;

  // What tests read.
  MyCString FieldText(int id) const;
  int JobSegments() const { return jobBar_.Shown(); }
  int RunSegments() const { return runBar_.Shown(); }
  CWnd* QuestionWindow() const;
  CMessageBoxDialog* NoticeBox() const { return notice_; }
  CMessageBoxDialog* ShutdownBox() const { return shutdown_; }
  CMessageBoxDialog* StopBox() const { return stop_; }

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void SetField(int id, const MyCString& text);
  void ShowField(int id, bool shown);
  void EnableField(int id, bool enabled);
  void CloseQuestion();
  CMessageBoxDialog* OpenBox(const MyCString& text, UINT flags, UINT helpId, int hideNumber);
  // The open offer to cancel a shut-down above every other box of the program.
  void RaiseShutdownOffer();
  void SetHeadVisible(bool shown);

  DisplayEngine* engine_ = nullptr;
  SegmentBar jobBar_, runBar_;
  CMessageBoxDialog* questionBox_ = nullptr;
  QMessageBox* questionQt_ = nullptr;  // button sets the program's box does not have
  int questionSerial_ = 0;
  CMessageBoxDialog* notice_ = nullptr;
  CMessageBoxDialog* shutdown_ = nullptr;
  CMessageBoxDialog* stop_ = nullptr;
  bool paused_ = false;
};
