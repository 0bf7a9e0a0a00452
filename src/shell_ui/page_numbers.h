#pragma once
// The pages of the main window: a page is numbered group x 10 + index; the groups are 0 start,
// 1 backup jobs, 2 run settings, 3 archiving, 4 program settings. These functions carry the
// table of pages: which exist (in portable mode, all of group 2 and pages 32 and 41 do not),
// which template each has, which stay alive when the user leaves them, and the page index that
// makes each page's window title distinct.
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

inline constexpr int kStartPage = 0;
inline constexpr int kJobListPage = 10;
inline constexpr int kPageTableSize = 44;
inline constexpr int kGroupCount = 5;

// The page index of `page`, or -1 for a number that is no page or is hidden in portable mode;
// the job settings pages 11-16 give 91-96 only with `askJobPages`. A page exists when its index
// is 0 or more.
int GetPageIndex(int page, BOOL askJobPages, BOOL portable);
// The dialog template of `page` (any other number gives the start page's, 668).
int GetPageDialogId(int page);
// Pages 10, 20, 21, 30 and 31 are kept hidden when left (20 and 21 only when they exist).
BOOL KeepPageWhenLeft(int page, BOOL portable);
// The slot of the group column a group's button takes: the group itself, but in portable mode
// groups 3 and 4 move up into slots 2 and 3 (group 2 is hidden there).
int GetGroupSlot(int group, BOOL portable);
// The group whose button lies at slot `slot` (0 and more): the highest group at or above it.
int GroupAtSlot(int slot, BOOL portable);
