#include "shell_ui/page_frame.h"

#include <map>

#include "shell_ui/page_base.h"

namespace {

std::map<int, PageMaker>& Makers() {
  static std::map<int, PageMaker> makers;
  return makers;
}

}  // namespace

PageFrame::PageFrame() = default;

PageFrame::~PageFrame() { DestroyPages(); }

void PageFrame::DestroyPages() {
  for (CPageBase*& page : pages) {
    if (!page) continue;
    CPageBase* gone = page;
    page = nullptr;
    gone->DestroyWindow();
    delete gone;
  }
  mainWindow = nullptr;
  currentPageWindow = nullptr;
  hiddenPage = nullptr;
  shownPage = -1;
}

void PageFrame::EndWizard() {
  wizardOpen = FALSE;
  if (CPageBase* start = pages[kStartPage]) start->SetFocus();
}

void PageFrame::EndSession() {
  ended = TRUE;
  if (hooks.endBrowserForSession) hooks.endBrowserForSession();
}

void RegisterPageMaker(int page, PageMaker maker) { Makers()[page] = std::move(maker); }

BOOL CreatePage(CPageBase** out, int page, PageFrame* frame) {
  *out = nullptr;
  if (page < 0 || page >= kPageTableSize || GetPageIndex(page, FALSE, frame->portable) < 0) return FALSE;
  const auto found = Makers().find(page);
  CPageBase* made = found != Makers().end() && found->second ? found->second() : new CPlaceholderPage(page);
  made->frame = frame;
  if (!made->Create(made->GetTemplateId(), nullptr)) {
    delete made;
    return FALSE;
  }
  *out = made;
  return TRUE;
}
