/*
 * Answers questions about page numbers from one constant table, with the job pages 11 to 16
 * handled apart by arithmetic. GetPageIndex decides whether a page exists, and KeepPageWhenLeft
 * relies on it.
 */
#include "shell_ui/page_numbers.h"

namespace {

struct PageRow {
  int page;
  int dialogId;
  bool kept;
  bool hiddenWhenPortable;
  int index;
};

constexpr PageRow kPages[] = {
    {0, 668, false, false, 0},  {10, 102, true, false, 1},   {20, 635, true, true, 2},
    {21, 726, true, true, 3},   {22, 728, false, true, 4},   {30, 633, true, false, 7},
    {31, 730, true, false, 8},  {32, 732, false, true, 9},   {40, 634, false, false, 10},
    {41, 722, false, true, 11}, {42, 724, false, false, 12},
};
constexpr int kJobPageDialogs[] = {629, 631, 630, 669, 632, 4898};

const PageRow* FindRow(int page) {
  for (const PageRow& row : kPages)
    if (row.page == page) return &row;
  return nullptr;
}

}  // namespace

int GetPageIndex(int page, BOOL askJobPages, BOOL portable) {
  // Page 12 gives 92 when job pages are asked for, otherwise -1 like an unknown number.
  if (page >= 11 && page <= 16) return askJobPages ? 80 + page : -1;
  const PageRow* row = FindRow(page);
  if (!row || (portable && row->hiddenWhenPortable)) return -1;
  return row->index;
}

int GetPageDialogId(int page) {
  if (page >= 11 && page <= 16) return kJobPageDialogs[page - 11];
  const PageRow* row = FindRow(page);
  return row ? row->dialogId : 668;
}

BOOL KeepPageWhenLeft(int page, BOOL portable) {
  const PageRow* row = FindRow(page);
  // Page 20 is marked as kept, yet in portable mode its index is -1 and the answer is FALSE.
  return row && row->kept && GetPageIndex(page, FALSE, portable) >= 0;
}

int GetGroupSlot(int group, BOOL portable) { return portable && group >= 3 ? group - 1 : group; }

int GroupAtSlot(int slot, BOOL portable) {
  // Group 2 shares its portable slot with group 3, which is found first.
  for (int group = kGroupCount - 1; group > 0; --group) {
    // Portable slot 2: group 4 sits at 3 and is passed over, group 3 sits at 2 and is returned.
    if (GetGroupSlot(group, portable) <= slot) return group;
  }
  return 0;
}
