#pragma once
// The start page (page 0): the product and version lines and six large buttons for the main
// operations: a new backup job through the wizard, the Select Configuration dialog, a copy run
// now, the archiving pages, the Backup-Browser and the update check. The letters N, O, T, A, B
// and U (with or without Alt) run them. While a wizard started here is open, every command and
// every page switch only beeps. On the first start without jobs the help of the first steps
// opens one second after the page is shown (not while the window is hidden).
#include <array>

#include "base/date_time.h"
#include "shell_ui/page_base.h"

class CStartPage : public CPageBase {
 public:
  enum : int {
    kTemplate = 668,
    kLogoId = 1175,
    kProductLineId = 1163,
    kVersionLineId = 1164,
    kFirstButtonId = 1165,
    kWebLinkId = 1011,
    kPortableMarkId = 4879,
    kPageBitmap = 119,
    kFirstStartTimer = 107,
    kFirstStartDelayMs = 1000,
    kFirstStartHelp = 3885,
    kSelectConfigurationHelp = 237,
    kUpdateCheckHelp = 493,
  };
  // The buttons' order: new job, Select Configuration, copy now, archiving, Backup-Browser,
  // update check.
  static constexpr std::array<char, 6> kLetters{'N', 'O', 'T', 'A', 'B', 'U'};

  CStartPage();
  ~CStartPage() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void SwitchToPage(int page) override;

  void OnNewJob();
  void OnSelectConfiguration();
  void OnCopyNow();
  void OnArchiving();
  void OnBackupBrowser();
  void OnUpdateCheck();

  CImageSetButton& Button(int i) { return buttons_[static_cast<size_t>(i)]; }

  // The version line: "5.0.1.0"; "ParSet " and the digit for sets 1-9; the date of the program's
  // clock as "%d.%m.%Y" (and " - " with the digit for sets 1-9) when it is not today's date.
  static MyCString VersionLine(int parSet, const TimeValue& programDate, const TimeValue& realDate);

 protected:
  void OnTimer(UINT_PTR id);
  void OnCommandButton(UINT id);
  DECLARE_MESSAGE_MAP()

 private:
  // FALSE (after a beep) while a wizard is open.
  BOOL NoWizardOpen();
  void StartWizard(BOOL fromSelection);
  std::array<CImageSetButton, 6> buttons_;
  WebLinkButton webLink_;
  CLabelEdit productLine_, versionLine_;
  CStatic portableMark_;
  CBitmap portableBitmap_;
};

// Registers the start page as page 0 of the frame.
void RegisterStartPage();
