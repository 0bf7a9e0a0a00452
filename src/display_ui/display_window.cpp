/*
 * Shows the state of a backup run in a dialog and carries the user's choices back to the display
 * engine. Data comes in through Refresh, which copies the engine's mailbox and progress view into
 * the fields. Clicks go out as mailbox bits and numbers, and answers to boxes go out as calls on
 * the engine. Boxes are modeless: OpenBox returns at once and the result arrives later in a closed
 * handler, which first clears the member that pointed to the box. Code that takes a box down
 * itself removes the handler first, so that closing is not taken for a user's answer.
 */
#include "display_ui/display_window.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "copyrun/copy_messages_file.h"
#include "copyrun/display_mailbox.h"
#include "display/question_answers.h"
#include "fileio/screen_paths.h"
#include "platform/afx/message_box_types.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "toolkit/box_settings.h"
#include "toolkit/message_box_dialog.h"
#include "toolkit/program_message_box.h"
#include "toolkit/progress_dialog.h"

namespace {

// The ids 1002 and 1003 belong to the second and third text line: Refresh counts up from kLine1,
// so they must stay free for those fields.
enum : int {
  kLine1 = 1001,
  kProcessedFile = 1004,
  kJob = 1005,
  kCounters = 1006,
  kTimes = 1007,
  kVerifying = 1008,
  kRunPercent = 1009,
  kJobPercent = 1010,
  kPauseButton = 1020,
  kStopButton = 1021,
  kDetailsButton = 1022,
  kBarId = 80,
};
constexpr int kBarLeft = 110, kJobBarTop = 128, kRunBarTop = 152;
constexpr int kTextLimit = 200;       // characters of a text line or the file name
constexpr int kNoticeMessageLimit = 30;  // message lines shown in a notice

// The copy messages of a notice as a person reads them; the number lines are not for the user.
MyCString NoticeText(const DisplayNotice& notice) {
  MyCString text = ClampedText(notice.text, 2000, false);
  int shown = 0;
  for (const MyCString& line : notice.messages) {
    // Skipped before the count, so these lines use up none of the thirty places.
    if (line.str().rfind("HI ", 0) == 0) continue;
    // Tested before a line is added, so the dots appear only when a thirty-first line to show
    // really exists; exactly thirty lines end without them.
    if (shown == kNoticeMessageLimit) {
      text += "\n...";
      break;
    }
    if (!text.IsEmpty()) text += "\n";
    text += ClampedText(ShownCopyMessageLine(line), kTextLimit);
    ++shown;
  }
  return text;
}

// An unknown icon number gives 0, which adds no icon bits to the box flags.
UINT NoticeIcon(int icon) {
  if (icon == display::kIconError) return MB_ICONSTOP;
  if (icon == display::kIconWarning) return MB_ICONEXCLAMATION;
  if (icon == display::kIconInformation) return MB_ICONINFORMATION;
  return 0;
}

}  // namespace

// The dots count towards the limit: with a limit of 200, a text of 250 letters keeps 197 and gets
// three dots, while one of exactly 200 stays whole.
MyCString ClampedText(const MyCString& text, int limit, bool oneLine) {
  // Counted in characters, so a cut never splits one.
  QString shown = QString::fromUtf8(text.str().c_str());
  if (oneLine) shown.replace('\r', ' ').replace('\n', ' ').replace('\t', ' ');
  if (shown.size() > limit) shown = shown.left(std::max(limit - 3, 0)) + "...";
  return MyCString(shown.toUtf8().toStdString().c_str());
}

BEGIN_MESSAGE_MAP(CDisplayWindow, CMyDialog)
  ON_BN_CLICKED(kPauseButton, OnPauseClicked)
  ON_BN_CLICKED(kStopButton, OnStopClicked)
  ON_BN_CLICKED(kDetailsButton, OnDetailsClicked)
END_MESSAGE_MAP()

CDisplayWindow::CDisplayWindow() : CMyDialog(kDisplayWindowTemplate, nullptr, 600) { showPictures = FALSE; }

// The boxes go before the window that is their parent. Their handlers capture this object, and the
// one of the shut-down offer would also cancel the shut-down, so each is removed before its box is
// destroyed.
CDisplayWindow::~CDisplayWindow() {
  CloseQuestion();
  for (CMessageBoxDialog** box : {&notice_, &shutdown_, &stop_}) {
    if (*box) {
      (*box)->SetClosedHandler(nullptr);
      (*box)->DestroyWindow();
      *box = nullptr;
    }
  }
  if (m_hWnd) DestroyWindow();
}

BOOL CDisplayWindow::CreateWindowed() { return CMyDialog::Create(kDisplayWindowTemplate, nullptr); }

BOOL CDisplayWindow::OnInitDialog() {
  CMyDialog::OnInitDialog();
  jobBar_.Create(this, kBarLeft, kJobBarTop, kBarId);
  runBar_.Create(this, kBarLeft, kRunBarTop, kBarId);
  Refresh();
  return TRUE;
}

MyCString CDisplayWindow::FieldText(int id) const {
  CString text;
  if (CWnd* field = GetDlgItem(id)) field->GetWindowText(text);
  return MyCString(static_cast<LPCTSTR>(text));
}

// Writes only a text that differs from the one on the screen, so the repeated calls from Refresh
// leave unchanged fields alone.
void CDisplayWindow::SetField(int id, const MyCString& text) {
  CWnd* field = GetDlgItem(id);
  if (!field) return;
  CString now;
  field->GetWindowText(now);
  if (MyCString(static_cast<LPCTSTR>(now)) != text) field->SetWindowText(text);
}

void CDisplayWindow::ShowField(int id, bool shown) {
  if (CWnd* field = GetDlgItem(id)) field->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

void CDisplayWindow::EnableField(int id, bool enabled) {
  CWnd* field = GetDlgItem(id);
  // The comparison with FALSE turns the BOOL into a plain true or false, so that any nonzero value
  // equals an enabled of true.
  if (field && (field->IsWindowEnabled() != FALSE) != enabled) field->EnableWindow(enabled ? TRUE : FALSE);
}

// Does nothing until both the engine is attached and the window exists, so callers need not check
// the order of the two.
void CDisplayWindow::Refresh() {
  if (!engine_ || !m_hWnd) return;
  const DisplayMailbox& mailbox = engine_->Mailbox();
  // The copy program writes stored paths; the user reads them as Linux paths.
  for (int line = 1; line <= 3; ++line)
    SetField(kLine1 + line - 1, ClampedText(ScreenTextLine(mailbox.GetTextLine(line)), kTextLimit));
  const ProgressView& view = engine_->Progress();
  SetField(kProcessedFile, ClampedText(view.processedFile, kTextLimit));
  SetField(kJob, view.job);
  ShowField(kVerifying, view.verifying);

  // The shares are in thousandths: a jobShare of 755 gives the bar 0.755 and the text below "75
  // %", since the whole-number division drops the rest.
  jobBar_.Show(ProgressSegments(view.jobShare / 1000.0));
  runBar_.Show(ProgressSegments(view.runShare / 1000.0));
  MyCString percent;
  percent.Format("%d %%", view.jobShare / 10);
  SetField(kJobPercent, percent);
  percent.Format("%d %%", view.runShare / 10);
  SetField(kRunPercent, percent);

  // With the details off, both fields keep their last text and are merely hidden by the calls
  // below.
  if (view.details) {
    SetField(kCounters, view.counters);
    SetField(kTimes, view.times);
  }
  ShowField(kCounters, view.details);
  ShowField(kTimes, view.details);
  SetField(kDetailsButton, view.details ? "Fewer &details" : "&Details");

  // Pause and Stop act on a running copy program only.
  paused_ = view.paused;
  SetField(kPauseButton, view.PauseText());
  EnableField(kPauseButton, view.pauseEnabled);
  EnableField(kStopButton, view.stopEnabled);
}

void CDisplayWindow::SetHeadVisible(bool shown) {
  if (engine_) engine_->Mailbox().SetInt("HeadVisible", shown ? 1 : 0);
}

void CDisplayWindow::ShowWindow() {
  if (!m_hWnd) return;
  // The class's own ShowWindow without arguments hides the inherited one, so the base must be
  // named here.
  CWnd::ShowWindow(SW_SHOW);
  SetForegroundWindow();
  SetHeadVisible(true);
  Refresh();
}

void CDisplayWindow::OnCancel() {
  // The close box and Esc hide the window; the program goes on following the runs.
  CWnd::ShowWindow(SW_HIDE);
  SetHeadVisible(false);
}

void CDisplayWindow::OnPauseClicked() {
  if (!engine_) return;
  const DisplayMailbox& mailbox = engine_->Mailbox();
  // The mailbox bit decides the direction, not paused_ or the button's text, which may date from
  // an earlier Refresh.
  if (mailbox.HasBits("Warte", display::kUserPause)) {
    mailbox.ClearBits("Warte", display::kUserPause);
    engine_->Log("The user resumed the run.");
  } else {
    mailbox.SetBits("Warte", display::kUserPause);
    engine_->Log("The user paused the run.");
  }
  // Refresh paints from the engine's progress view, not from the bit just changed, so the engine
  // must follow the change first.
  engine_->FollowProgress();
  Refresh();
}

void CDisplayWindow::OnStopClicked() {
  // While the question is open, stop_ is set and further clicks open no second box.
  if (!engine_ || stop_) return;
  // The second button, No, is the default, so a hasty Enter does not stop the run.
  stop_ = OpenBox("Do you want to stop the running backup?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 0, 0);
  if (!stop_) return;
  stop_->SetClosedHandler([this](int result) {
    stop_ = nullptr;
    if (result != IDYES || !engine_) return;
    engine_->Mailbox().SetInt("Beende", 1);
    engine_->Log("The user stopped the run.");
  });
}

void CDisplayWindow::OnDetailsClicked() {
  if (!engine_) return;
  const DisplayMailbox& mailbox = engine_->Mailbox();
  if (mailbox.HasBits("Visible", display::kShowsDetails)) {
    mailbox.ClearBits("Visible", display::kShowsDetails);
  } else {
    mailbox.SetBits("Visible", display::kShowsDetails);
  }
  engine_->FollowProgress();
  Refresh();
}

// Returns null when the box cannot be created, after deleting it here. Otherwise the caller gets a
// plain pointer that it does not delete, and must set a closed handler that clears its member, or
// the member would outlive the box.
CMessageBoxDialog* CDisplayWindow::OpenBox(const MyCString& text, UINT flags, UINT helpId, int hideNumber) {
  CMessageBoxDialog* box = MakeMessageBox(this, text, flags, helpId, hideNumber, TakeNextBoxSettings()).release();
  box->SetModelessMode();
  if (!box->Create(kMessageBoxTemplate, this)) {
    delete box;
    return nullptr;
  }
  // This program works behind the user's windows and its own window is mostly hidden: a window
  // manager that keeps the focus where the user works (openbox) would map the box below the
  // active window, unseen. Kept above the other windows, it shows however the focus goes.
  if (QWidget* w = box->GetWidget()) w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Changing a window flag hides a Qt widget, so showing comes after it.
  box->ShowWindow(SW_SHOW);
  box->SetForegroundWindow();
  return box;
}

CWnd* CDisplayWindow::QuestionWindow() const { return questionBox_; }

// One question stands at a time: a new one takes the old box down without sending an answer for
// it. The handlers copy the serial, so an answer goes out under the number of the question that
// was shown.
void CDisplayWindow::Ask(const DisplayQuestion& question) {
  CloseQuestion();
  const int serial = question.serial;
  questionSerial_ = serial;
  // The "don't ask again" switch belongs to the parameter set that asks.
  App().parSet = question.parSet;
  App().profileName = static_cast<LPCTSTR>(GetAppKeyName(question.parSet, FALSE));
  SetMessageBoxParSet(question.parSet);
  const UINT type = question.flags & 0xF;
  const MyCString text = ClampedText(question.text, 2000, false);
  if (type == MB_OK || type == MB_OKCANCEL || type == MB_YESNO || type == MB_YESNOCANCEL) {
    questionBox_ = OpenBox(text, question.flags, static_cast<UINT>(question.helpId), question.hideNumber);
    if (!questionBox_) {
      // With no box there is nobody to answer, so the engine gets the safe answer at once instead
      // of waiting.
      engine_->Answer(serial, SafeAnswer(question.flags));
      return;
    }
    questionBox_->SetClosedHandler([this, serial](int result) {
      questionBox_ = nullptr;
      if (engine_) engine_->Answer(serial, result);
    });
    return;
  }
  // Retry/Cancel and Abort/Retry/Ignore: the platform's box, with the safe answer on Esc and
  // on the close box.
  std::vector<std::pair<QMessageBox::StandardButton, int>> buttons;
  if (type == MB_ABORTRETRYIGNORE) {
    buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
  } else {
    buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
  }
  const QMessageBox::Icon icon = (question.flags & MB_ICONMASK) == MB_ICONQUESTION ? QMessageBox::Question
                                 : (question.flags & MB_ICONMASK) == MB_ICONINFORMATION ? QMessageBox::Information
                                                                                       : QMessageBox::Warning;
  auto* box = new QMessageBox(icon, QString::fromUtf8(MessageBoxCaption(question.parSet).str().c_str()),
                              QString::fromUtf8(ScreenPathsIn(text).str().c_str()), QMessageBox::NoButton, GetWidget());
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName("display_question");
  // The default button's number sits in bits 8 to 11: MB_DEFBUTTON2 is 0x100 and gives index 1.
  // MB_DEFBUTTON3 would give 2, which Retry/Cancel with its two buttons cuts to 1.
  const size_t defaultIndex = std::min<size_t>((question.flags & MB_DEFMASK) >> 8, buttons.size() - 1);
  std::vector<QPushButton*> pushed;
  for (size_t i = 0; i < buttons.size(); ++i) {
    pushed.push_back(box->addButton(buttons[i].first));
    if (buttons[i].second == SafeAnswer(question.flags)) box->setEscapeButton(pushed.back());
  }
  box->setDefaultButton(pushed[defaultIndex]);
  const UINT flags = question.flags;
  QObject::connect(box, &QMessageBox::finished, box, [this, box, buttons, pushed, serial, flags](int) {
    // Stays in force when no button of the list was clicked. The loop relies on pushed and buttons
    // having the same order.
    int answer = SafeAnswer(flags);
    for (size_t i = 0; i < pushed.size(); ++i) {
      if (box->clickedButton() == pushed[i]) answer = buttons[i].second;
    }
    questionQt_ = nullptr;
    if (engine_) engine_->Answer(serial, answer);
  });
  questionQt_ = box;
  box->show();
  box->raise();
  box->activateWindow();
}

// Each pointer is emptied before its box closes, so a nested call finds nothing left to close. The
// Qt box frees itself on close through WA_DeleteOnClose.
void CDisplayWindow::CloseQuestion() {
  questionSerial_ = 0;
  if (CMessageBoxDialog* box = std::exchange(questionBox_, nullptr)) {
    box->SetClosedHandler(nullptr);
    box->DestroyWindow();
  }
  if (QMessageBox* box = std::exchange(questionQt_, nullptr)) {
    QObject::disconnect(box, &QMessageBox::finished, nullptr, nullptr);
    box->close();
  }
}

// A withdrawal that comes late, for a question already replaced, has another serial and leaves the
// current box open.
void CDisplayWindow::Withdraw(int serial) {
  if (serial == questionSerial_) CloseQuestion();
}

void CDisplayWindow::ShowNotice(const DisplayNotice& notice) {
  const MyCString text = NoticeText(notice);
  // An empty notice leaves the one on the screen standing; otherwise the new one replaces it.
  if (text.IsEmpty()) return;
  if (CMessageBoxDialog* old = std::exchange(notice_, nullptr)) {
    old->SetClosedHandler(nullptr);
    old->DestroyWindow();
  }
  SetMessageBoxParSet(notice.parSet);
  notice_ = OpenBox(text, MB_OK | NoticeIcon(notice.icon), 0, 0);
  if (notice_) notice_->SetClosedHandler([this](int) { notice_ = nullptr; });
  // The offer to cancel a shut-down has seconds to run: no notice covers it.
  RaiseShutdownOffer();
}

void CDisplayWindow::RaiseShutdownOffer() {
  if (!shutdown_) return;
  if (QWidget* w = shutdown_->GetWidget()) w->raise();
  shutdown_->ShowWindow(SW_SHOW);
  shutdown_->SetForegroundWindow();
}

void CDisplayWindow::OfferShutdownCancel(const DisplayNotice& notice) {
  // A repeated offer keeps the first box and its text and just brings it to the front.
  if (shutdown_) {
    RaiseShutdownOffer();
    return;
  }
  MyCString text = NoticeText(notice);
  if (!text.IsEmpty()) text += "\n\n";
  text += "The computer will be shut down now. Cancel keeps it running.";
  SetMessageBoxParSet(notice.parSet);
  shutdown_ = OpenBox(text, MB_OK | MB_CANCELBUTTON | MB_ICONEXCLAMATION, 0, 0);
  if (!shutdown_) return;
  // Its only button is Cancel: however it closes, the user does not want the shut-down.
  shutdown_->SetClosedHandler([this](int) {
    shutdown_ = nullptr;
    if (engine_) engine_->CancelShutdown();
  });
}

// Takes the offer down without cancelling: with the handler left in place, closing the box would
// count as the user's Cancel.
void CDisplayWindow::EndShutdownOffer() {
  if (CMessageBoxDialog* box = std::exchange(shutdown_, nullptr)) {
    box->SetClosedHandler(nullptr);
    box->DestroyWindow();
  }
}
