/*
 * Holds what the three run settings pages share. Registration first takes over the services, then
 * gives the page factory one maker for each page. A page built on the base creates the group tabs
 * in OnCreate and gives them their help in OnInitDialog, and calls InitPageCommon for its hotkeys
 * and its own tab.
 */
#include "pages_ui/run_settings_pages.h"

#include "base/message_box.h"
#include "pages_ui/date_rule_page.h"
#include "pages_ui/run_retry_page.h"
#include "pages_ui/shutdown_page.h"
#include "shell/shell_state.h"
#include "shell_ui/page_frame.h"

RunSettingsServices& RunSettings() {
  // Made on the first call, so it can be used before registration; registration replaces the whole
  // set.
  static RunSettingsServices services;
  return services;
}

void RegisterRunSettingsPages(RunSettingsServices services) {
  RunSettings() = std::move(services);
  RegisterPageMaker(kShutdownPage, [] { return new CShutdownPage(); });
  RegisterPageMaker(kDateRulePage, [] { return new CDateRulePage(); });
  RegisterPageMaker(kRunRetryPage, [] { return new CRunRetryPage(); });
}

CRunSettingsPageBase::CRunSettingsPageBase(UINT templateId, int pageNumber) : CPageBase(templateId, pageNumber) {
  titleBitmapId = kGroupTitleBitmap;
}

int CRunSettingsPageBase::OnCreate(LPCREATESTRUCT cs) {
  if (CPageBase::OnCreate(cs) == -1) return -1;
  CreateGroupTabs(3, kTabWidth, kFirstTabBitmap, {0, 0, 2, 0, 0});
  return 0;
}

BOOL CRunSettingsPageBase::OnInitDialog() {
  CPageBase::OnInitDialog();
  GroupButtonOf(kGroup).EnableWindow(FALSE);
  for (int i = 0; i < 3; ++i)
    if (auto* tab = dynamic_cast<CImageButton*>(GetDlgItem(kFirstGroupTab + i))) tab->SetHelp(this, kFirstTabBubble + i);
  return TRUE;
}

void CRunSettingsPageBase::InitPageCommon() {
  RegisterHotkey(kHelpButtonId, kHelpCaptionRow, [this] { OnHelp(); }, {}, TRUE);
  RegisterHotkey(kCloseButtonId, kCloseCaptionRow, [this] { OnCloseCommand(); }, {}, TRUE);
  // The last digit of the page number selects the tab: 22 % 10 = 2, the third one.
  if (CWnd* own = GetDlgItem(kFirstGroupTab + pageNumber % 10)) own->EnableWindow(FALSE);
}

int CRunSettingsPageBase::Ask(const MyCString& text, UINT type, UINT helpId, int hideNumber) {
  return ShowMessageBox(this, text, type, helpId, hideNumber);
}

// Without a frame or a shell the notice counts as wanted.
BOOL CRunSettingsPageBase::ChangeNotice() const { return frame && frame->shell ? frame->shell->configChangeNotice : TRUE; }

// The number indexes the frame's table directly, so it has to be a valid page number.
CPageBase* CRunSettingsPageBase::GroupPage(int page) const { return frame ? frame->pages[static_cast<size_t>(page)] : nullptr; }
