/*
 * Creates the page windows of a PageFrame on demand and takes them down again. Makers are kept in
 * one table for the whole program, and CreatePage looks there by page number before it falls back
 * to a placeholder. It does not enter the new page in the frame's table; the caller must, or
 * DestroyPages will not find it.
 */
#include "shell_ui/page_frame.h"

#include <map>

#include "shell_ui/page_base.h"

namespace {

// Built on the first call, so a maker can be registered from a static initialiser of any source
// file.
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
    // The slot is emptied before the window goes, so handlers that run inside DestroyWindow no
    // longer find this page in the table.
    page = nullptr;
    gone->DestroyWindow();
    // The pages still there may look at the shown page (a timer of theirs): never at one gone.
    if (currentPageWindow == gone) currentPageWindow = nullptr;
    if (hiddenPage == gone) hiddenPage = nullptr;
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
  // Set before Create, because OnInitDialog runs inside Create and may already need the frame.
  made->frame = frame;
  if (!made->Create(made->GetTemplateId(), nullptr)) {
    delete made;
    return FALSE;
  }
  *out = made;
  return TRUE;
}

std::vector<const char*> UninstalledFrameHooks(const FrameHooks& h) {
  // A member added to FrameHooks must be listed here (or among the pages' own five).
  static_assert(sizeof(FrameHooks) == 20 * sizeof(std::function<void()>), "list the new frame hook below");
  // These 15 and the pages' own five make the 20 of the assertion, which can count by size because
  // the std::function members are equally large whatever their signature.
  const std::pair<const char*, bool> installed[] = {
      {"showBackupBrowser", static_cast<bool>(h.showBackupBrowser)},
      {"showAbout", static_cast<bool>(h.showAbout)},
      {"openJobSettings", static_cast<bool>(h.openJobSettings)},
      {"closeLogViewers", static_cast<bool>(h.closeLogViewers)},
      {"forgetPasswords", static_cast<bool>(h.forgetPasswords)},
      {"trayIconOn", static_cast<bool>(h.trayIconOn)},
      {"hideBrowser", static_cast<bool>(h.hideBrowser)},
      {"browserBusy", static_cast<bool>(h.browserBusy)},
      {"browserScanning", static_cast<bool>(h.browserScanning)},
      {"startWizard", static_cast<bool>(h.startWizard)},
      {"reloadBrowserData", static_cast<bool>(h.reloadBrowserData)},
      {"requestStoredVolume", static_cast<bool>(h.requestStoredVolume)},
      {"updateCheck", static_cast<bool>(h.updateCheck)},
      {"selectJob", static_cast<bool>(h.selectJob)},
      {"endBrowserForSession", static_cast<bool>(h.endBrowserForSession)},
  };
  std::vector<const char*> missing;
  for (const auto& [name, set] : installed)
    if (!set) missing.push_back(name);
  return missing;
}
