/*
 * Keeps a list of failed files whose entries the list owns as raw pointers. Entries are added
 * during the run, taken out again by job or by file when something is retried, and at the end
 * sorted and freed of repeats. Whatever removes an entry must also delete it, since the array
 * holds only pointers.
 */
#include "copyrun/copy_messages.h"

#include <vector>

void AddCopyMessage(PointerArray& list, const CString& path, int number, int code, DWORD error,
                    int location, const CString& secondPath, DWORD flag) {
  auto* m = new CopyMessage();
  m->path = path;
  m->secondPath = secondPath;
  m->number = number;
  m->code = code;
  m->error = error;
  m->flag = flag;
  m->location = static_cast<BYTE>(location);
  list.Add(m);
}

void DeleteAllItems(PointerArray& list) {
  for (int i = list.GetCount() - 1; i >= 0; --i) {
    delete static_cast<CObject*>(list.GetAt(i));
    list.RemoveLast();
  }
}

void RemoveCopyMessagesOfJob(PointerArray& list, int number) {
  // Going backwards keeps the indexes still to be visited valid after RemoveAt.
  for (int i = list.GetCount() - 1; i >= 0; --i) {
    auto* m = static_cast<CopyMessage*>(list.GetAt(i));
    if (m && m->number == number) {
      delete m;
      list.RemoveAt(i);
    }
  }
}

void RemoveCopyFailuresOfFile(PointerArray& list, int number, const CString& path) {
  for (int i = list.GetCount() - 1; i >= 0; --i) {
    auto* m = static_cast<CopyMessage*>(list.GetAt(i));
    // Entries with a flag other than 0 stay, so a verify failure of the same file is kept.
    if (m && m->number == number && m->flag == 0 && m->path == path) {
      delete m;
      list.RemoveAt(i);
    }
  }
}

BOOL CompareCopyMessages(const void* a, const void* b) {
  const auto* x = static_cast<const CopyMessage*>(a);
  const auto* y = static_cast<const CopyMessage*>(b);
  if (x->number != y->number) return x->number < y->number;
  return x->path.Compare(y->path) < 0;
}

void SortCopyMessages(PointerArray& list) {
  // A null entry would break the sort; there are none unless a caller stored one by hand.
  for (int i = list.GetCount() - 1; i >= 0; --i)
    if (!list.GetAt(i)) list.RemoveAt(i);
  list.Sort(CompareCopyMessages);
  int number = -999;
  int code = -999;
  MyCString path;
  std::vector<void*> kept;
  kept.reserve(static_cast<size_t>(list.GetCount()));
  for (int i = 0; i < list.GetCount(); ++i) {
    auto* m = static_cast<CopyMessage*>(list.GetAt(i));
    // Code is not part of the sort order, so only neighbours are compared: codes 0, 0, -1 for one
    // file leave two entries, while 0, -1, 0 leave all three. The first entry cannot match the
    // start values, because their path is empty and entries with an empty path are dropped anyway.
    if (m->path.IsEmpty() || (m->number == number && m->code == code && m->path == path)) {
      delete m;
      continue;
    }
    number = m->number;
    code = m->code;
    path = m->path;
    kept.push_back(m);
  }
  list.RemoveAll();
  for (void* m : kept) list.Add(m);
}
