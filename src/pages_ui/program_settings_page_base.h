#pragma once
// CProgramSettingsPageBase: what pages 40, 41 and 42 share: the group's title picture, the
// three group tabs (in portable mode page 41 and its tab are missing and the Logging tab moves
// into its place), the group's own button shown as current, and the page arrows switched off
// while an edit of the page has the keyboard (the arrows then move in the text).
#include "pages_ui/program_settings_pages.h"
#include "settings/program_settings.h"
#include "shell_ui/page_base.h"

class CProgramSettingsPageBase : public CPageBase {
 public:
  enum : int {
    kGroupTitleBitmap = 4870,
    kFirstTabBitmap = 336,
    kTabWidth = 114,
    kFirstTabBubble = 1192,
    kHelpCaptionRow = 6317,
    kCloseCaptionRow = 6309,
    kRegistryWriteFailedText = 2598,
  };

  CProgramSettingsPageBase(UINT templateId, int pageNumber);

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnGroupTab0() override { SwitchToPage(kGeneralSettingsPage); }
  void OnGroupTab1() override { SwitchToPage(Portable() ? kLoggingPage : kPerformancePage); }
  void OnGroupTab2() override { SwitchToPage(kLoggingPage); }

  // The group tab of a page of the group (hidden for page 41 in portable mode).
  CWnd* GroupTab(int page);

 protected:
  // A message box over the page.
  int Ask(const MyCString& text, UINT type, UINT helpId = 0);
  // A registry write on leaving failed: says so (with messages) and answers FALSE, so the page
  // stays and nothing the user typed is lost.
  BOOL ReportWriteFailure(BOOL showMessages);
  // Help and Close by their letters, the own tab disabled, the page picture.
  void InitPageCommon();
  MyCString EditText(int id);
  void SetEditText(int id, const MyCString& text);
  BOOL ChangeNotice() const;
  // The Settings values the page edits, as last read.
  EditedProgramSettings stored_;
};
