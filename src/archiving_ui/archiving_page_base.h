#pragma once
// CArchivingPageBase: the pages of the archiving group (30 what a run takes and the run itself,
// 31 the destination, 32 the planning). Each shows the group's tabs (the third only where page
// 32 exists: it is hidden in portable mode) and keeps the group button of its own group disabled.
#include "shell_ui/page_base.h"

class CArchivingPageBase : public CPageBase {
 public:
  enum : int {
    kTabWidth = 114,
    kFirstTabBitmap = 376,
    kSourceTabHelp = 2331,
    kDestinationTabHelp = 2326,
    kPlanningTabHelp = 2330,
    kGroup = 3,
  };

  CArchivingPageBase(UINT templateId, int pageNumber);
  ~CArchivingPageBase() override;

  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  void OnGroupTab0() override { SwitchToPage(30); }
  void OnGroupTab1() override { SwitchToPage(31); }
  void OnGroupTab2() override { SwitchToPage(32); }

  // The program options of the group, GenFlags as stored; a change writes the whole value.
  static unsigned GenFlags();
  static void StoreGenFlags(unsigned set, unsigned clear);
};
