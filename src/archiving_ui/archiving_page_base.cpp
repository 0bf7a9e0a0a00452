/*
 * Lays out the tabs for the archiving pages and changes the stored GenFlags by reading them whole,
 * altering bits and writing them back.
 */
#include "archiving_ui/archiving_page_base.h"

#include "settings/job_configuration.h"
#include "shell_ui/page_frame.h"
#include "toolkit/image_button.h"

CArchivingPageBase::CArchivingPageBase(UINT templateId, int pageNumber) : CPageBase(templateId, pageNumber) {}

CArchivingPageBase::~CArchivingPageBase() = default;

int CArchivingPageBase::OnCreate(LPCREATESTRUCT cs) {
  if (CPageBase::OnCreate(cs) == -1) return -1;
  // Without a frame there is nothing to ask, so all three tabs are made.
  const int tabs = frame && !frame->PageExists(32) ? 2 : 3;
  CreateGroupTabs(tabs, kTabWidth, kFirstTabBitmap, {0, 0, 2, 0, 0});
  return 0;
}

BOOL CArchivingPageBase::OnInitDialog() {
  CPageBase::OnInitDialog();
  GroupButtonOf(kGroup).EnableWindow(FALSE);
  const int help[] = {kSourceTabHelp, kDestinationTabHelp, kPlanningTabHelp};
  for (int i = 0; i < GroupTabCount(); ++i) {
    if (auto* tab = dynamic_cast<CImageButton*>(GetDlgItem(kFirstGroupTab + i))) tab->SetHelp(this, help[i]);
  }
  return TRUE;
}

unsigned CArchivingPageBase::GenFlags() {
  return static_cast<unsigned>(JobConfiguration::GenFlagsFromOptions(JobConfig().GetGenFlagOptions()));
}

void CArchivingPageBase::StoreGenFlags(unsigned set, unsigned clear) {
  // Clearing comes last, so a bit in both masks ends up off: stored 5 with set 2 and clear 1 gives
  // 6.
  const unsigned raw = (GenFlags() | set) & ~clear;
  JobConfig().SetGenFlagOptions(JobConfiguration::OptionsFromGenFlags(raw));
  JobConfig().WriteGenFlags(TRUE);
}
