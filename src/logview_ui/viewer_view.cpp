/*
 * Shows the document's text in an edit widget and runs copying, printing and searching on it. Text
 * comes in through LoadDocument or OnUpdate, which read it from the document and hand it to
 * ShowText; a search reads it back through Text() and marks the match with SetSel. CreateView has
 * to run first, because LoadDocument reads through the document pointer stored there. Title,
 * reload and quit each start a timer, and their work is done when it arrives in OnTimer.
 */
#include "logview_ui/viewer_view.h"

#include "base/message_box.h"
#include "logview/text_search.h"
#include "logview/viewer_requests.h"
#include "logview_ui/log_text_view.h"
#include "logview_ui/viewer_document.h"
#include "logview_ui/viewer_find_dialog.h"
#include "platform/afx/message_box_types.h"
#include "platform/ui/fonts.h"
#include "platform/ui/host.h"
#include "platform/ui/input.h"
#include "platform/ui/window_messages.h"
#include "toolkit/help_topics.h"

namespace {

constexpr int kFindDialogHelpContext = 273;
constexpr int kViewFontPixels = 13;

}  // namespace

BEGIN_MESSAGE_MAP(CViewerView, CWnd)
  ON_WM_TIMER()
  ON_COMMAND(ID_VIEWER_UPDATE, OnUpdate)
  ON_COMMAND(ID_VIEWER_FIND, OnFind)
  ON_COMMAND(ID_VIEWER_FIND_NEXT, OnFindNext)
  ON_COMMAND(ID_VIEWER_COPY, OnEditCopy)
END_MESSAGE_MAP()

platform::ui::WndHostBase* CViewerView::CreateHost(QWidget* parent, bool) {
  // The hosted widget has to be a LogTextView, as Edit() finds it again by a cast to that type.
  auto* host = new platform::ui::WndHost<LogTextView>(this, parent);
  QFont font(QString::fromStdString(platform::ui::ResolveFontFamily("Courier New")));
  font.setPixelSize(kViewFontPixels);
  font.setStyleHint(QFont::Monospace);
  host->setFont(font);
  return host;
}

BOOL CViewerView::CreateView(CWnd* frame, ViewerDocument* document) {
  document_ = document;
  CRect client;
  frame->GetClientRect(&client);
  return Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, client, frame, 0xE900);
}

// Null when the view has no LogTextView behind it. The methods here test for that, so without a
// widget they do nothing or report an empty text and selection.
LogTextView* CViewerView::Edit() const { return dynamic_cast<LogTextView*>(GetWidget()); }

const QString& CViewerView::Text() const {
  // Static because a reference is returned: a local empty string would be gone before the caller
  // could read it.
  static const QString kNone;
  const LogTextView* edit = Edit();
  return edit ? edit->Text() : kNone;
}

BOOL CViewerView::LoadDocument() {
  if (document_->GetPathName().IsEmpty()) return TRUE;  // an empty viewer
  QString text;
  if (!document_->Read(GetParent(), &text)) return FALSE;
  ShowText(std::move(text));
  return TRUE;
}

void CViewerView::ShowText(QString text) {
  if (LogTextView* edit = Edit()) edit->SetText(std::move(text));
}

void CViewerView::OnInitialUpdate() { SetTimer(kViewerTitleTimer, kViewerTitleDelayMs); }

void CViewerView::GetSel(long& start, long& end) const {
  start = end = 0;
  if (const LogTextView* edit = Edit()) {
    start = edit->SelectionStart();
    end = edit->SelectionEnd();
  }
}

void CViewerView::SetSel(long start, long end) {
  if (LogTextView* edit = Edit()) edit->Select(start, end);
}

void CViewerView::OnUpdate() {
  long start = 0, end = 0;
  // Taken before the new text goes in, so that the mark can be set again afterwards by its old
  // positions.
  GetSel(start, end);
  QString text;
  if (document_ && !document_->GetPathName().IsEmpty() && document_->Read(GetParent(), &text)) {
    ShowText(std::move(text));
  }
  // Without a mark the caret goes to caretTarget, whose default of 130000000 is clamped to the end
  // of the text, so newly added lines come into view. A mark of 120 to 135 is set to 120 to 135
  // again, whatever text now stands there.
  if (start == end) {
    SetSel(caretTarget, caretTarget);
  } else {
    SetSel(start, end);
  }
}

void CViewerView::OnEditCopy() {
  if (const LogTextView* edit = Edit()) edit->CopySelection();
}

void CViewerView::Print(QPagedPaintDevice* device) const {
  if (const LogTextView* edit = Edit()) edit->Print(device);
}

void CViewerView::OnFind() {
  CViewerFindDlg dialog(this);
  long start = 0, end = 0;
  GetSel(start, end);
  end = SearchSelectionEnd(start, end);
  // A selection replaces the remembered search text even if the dialog is then cancelled; case and
  // direction change only on OK.
  if (start != end) searchText = Text().mid(start, end - start);
  dialog.searchText = searchText;
  dialog.caseFlag = matchCase;
  dialog.directionFlag = searchUpwards;
  // The help context is pushed only for the time the dialog is open, so the pop must come before
  // the early return for a cancelled dialog.
  AppHelpContexts().PushHelpContext(kFindDialogHelpContext, FALSE);
  const INT_PTR answer = dialog.DoModal();
  AppHelpContexts().PopHelpContext();
  if (answer != IDOK) return;
  searchText = dialog.searchText;
  matchCase = dialog.caseFlag;
  searchUpwards = dialog.directionFlag;
  OnFindNext();
}

void CViewerView::OnFindNext() {
  if (searchText.isEmpty()) return;
  long start = 0, end = 0;
  GetSel(start, end);
  const QString& shown = Text();
  // Both views point into the QString buffers without copying, so neither string may change until
  // the search is over. Positions count UTF-16 units, the same units QString uses for its size.
  const std::u16string_view text(reinterpret_cast<const char16_t*>(shown.utf16()), static_cast<size_t>(shown.size()));
  const std::u16string_view needle(reinterpret_cast<const char16_t*>(searchText.utf16()),
                                   static_cast<size_t>(searchText.size()));
  const long found = FindInViewerText(text, needle, start, end, matchCase != FALSE, searchUpwards != FALSE);
  if (found < 0) {
    ShowMessageBox(this, LoadStr(kNoMatchMessage), MB_ICONINFORMATION);
    return;
  }
  // A match at 100 for a needle of 5 marks 100 to 105. That mark is what the next Find next reads
  // as its starting point.
  SetSel(found, found + static_cast<long>(needle.size()));
}

void CViewerView::ScheduleReload() { SetTimer(kViewerReloadTimer, kViewerReloadDelayMs); }

void CViewerView::ScheduleQuit() { SetTimer(kViewerQuitTimer, kViewerQuitDelayMs); }

void CViewerView::OnTimer(UINT_PTR id) {
  switch (id) {
    case kViewerTitleTimer:
      // The timer would fire again after each interval, so each case stops its own before working;
      // otherwise the reload, for example, would repeat.
      KillTimer(id);
      if (onTitle) onTitle();
      SetSel(caretTarget, caretTarget);
      break;
    case kViewerReloadTimer:
      KillTimer(id);
      OnUpdate();
      if (onRestore) onRestore();
      break;
    case kViewerQuitTimer:
      KillTimer(id);
      PostQuitMessage(0);
      break;
    default:
      Default();
      break;
  }
}

BOOL CViewerView::PreTranslateMessage(MSG* msg) {
  // The keyboard filter: no character and no Delete reaches the edit. (Keys of the search
  // dialog pass here too, as the view owns it: they are not the edit's.)
  if (msg->hwnd == m_hWnd) {
    if (msg->message == WM_CHAR) return TRUE;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE) return TRUE;
  }
  return CWnd::PreTranslateMessage(msg);
}
