#pragma once
// The viewer's edit view: a read-only text area in Liberation Mono over the document's text,
// laying out only the rows in view. Moving, marking and copying work; typing, Backspace,
// Delete and pasting never change the text (the keyboard filter swallows every character and
// the Delete key before the area sees it). The view keeps
// the search state and runs Update, Find and Find next; timers carry the title, the reload and
// the quit, so the sender of a request gets its answer first.
#include <QString>
#include <functional>

#include "base/mycstring.h"
#include "logview/viewer_commands.h"
#include "platform/ui/wnd.h"

class LogTextView;
class QPagedPaintDevice;
class ViewerDocument;

// Where the caret goes after loading: beyond any text, so the edit puts it after the last character.
inline constexpr long kViewerCaretTarget = 130000000;
inline constexpr UINT kNoMatchMessage = 57351;

class CViewerView : public CWnd {
 public:
  // Search state: the last search text, with case, upwards (towards older lines).
  QString searchText;
  BOOL matchCase = FALSE;
  BOOL searchUpwards = TRUE;
  long caretTarget = kViewerCaretTarget;

  // What the title timer calls to set the frame's title (and open its endpoint).
  std::function<void()> onTitle;
  // What the reload timer calls after Update to bring the frame back.
  std::function<void()> onRestore;

  BOOL CreateView(CWnd* frame, ViewerDocument* document);
  // Loads the document's file at start: FALSE (after its message) when it cannot be read.
  BOOL LoadDocument();
  // Starts the title timer (the view's first update).
  void OnInitialUpdate();

  LogTextView* Edit() const;
  const QString& Text() const;
  // The selection as character positions (start <= end).
  void GetSel(long& start, long& end) const;
  // Marks start..end (the caret at end), clamped to the text; scrolls the caret into view.
  void SetSel(long start, long end);

  // Re-reads the file; a mark stays, else the caret goes to the end. The old text stays when
  // the file cannot be read.
  void OnUpdate();
  void OnFind();
  void OnFindNext();
  void OnEditCopy();
  // Prints the whole text on `device` (a printer, a PDF file, a preview page).
  void Print(QPagedPaintDevice* device) const;
  // The reload and quit requests: their timers.
  void ScheduleReload();
  void ScheduleQuit();

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  platform::ui::WndHostBase* CreateHost(QWidget* parent, bool topLevel) override;
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void ShowText(QString text);

  ViewerDocument* document_ = nullptr;
};
