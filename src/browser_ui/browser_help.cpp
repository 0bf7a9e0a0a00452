/*
 * Remembers the element last shown so that repeated mouse moves do not load its text again, and
 * opens help pages; ShowHelp's guard lasts until the timer calls GuardEnded.
 */
#include "browser_ui/browser_help.h"

#include "toolkit/help_topics.h"

void BrowserHelp::ShowElementHelp(int id) {
  if (id == elementShown_) return;
  elementShown_ = id;
  MyCString text;
  if (id != 0 && !text.LoadString(static_cast<UINT>(id), TRUE)) text.Format("***** Help for element %d missing.", id);
  view_.SetHelpLine(text);
}

void BrowserHelp::ShowHelp() {
  if (!guard_) view_.OpenHelp(50);
  guard_ = true;
  view_.ArmGuardTimer();
  ShowElementHelp(0);
}

void BrowserHelp::ShowFindHelp() {
  view_.OpenHelp(3867);
  view_.ArmGuardTimer();
}

void BrowserHelp::ShowIndex() {
  view_.OpenHelp(kDefaultHelpContext);
  view_.ArmGuardTimer();
}
