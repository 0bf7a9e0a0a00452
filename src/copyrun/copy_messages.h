#pragma once
// The files that failed in a run (and those whose verify failed), one message each, collected in
// pointer arrays that own them; sorted, freed of repeats and written at the end of the run.
#include "base/mycstring.h"
#include "base/arrays.h"
#include "platform/afx/object.h"

class CopyMessage : public CObject {
 public:
  MyCString path;        // the file's source path (for a ZIP part failure, the caller's path)
  MyCString secondPath;  // the target or archive path
  int number = -1;       // the job number
  int code = -1;         // kind of entry: 0 copy loop and verify; -1, -2, -3 for the file writer
  DWORD error = 0;       // Windows or program error code
  DWORD flag = 0;        // 1 for a verify failure
  BYTE location = 0;     // 1 source, 2 destination, 3 temporary file, 0 none
};

void AddCopyMessage(PointerArray& list, const CString& path, int number, int code, DWORD error,
                    int location, const CString& secondPath, DWORD flag);
// Deletes every object of the list, from the last to the first; the list ends empty.
void DeleteAllItems(PointerArray& list);
// Deletes every entry of that job, keeping the order of the others.
void RemoveCopyMessagesOfJob(PointerArray& list, int number);
// Deletes the copy failures (not the verify failures) of one file of that job: the file is tried
// again, and a failure of that try is its message.
void RemoveCopyFailuresOfFile(PointerArray& list, int number, const CString& path);
// Sorts by job number, then by path (exact), and drops entries with an empty path and entries
// whose number, code and path repeat those of the entry kept before them.
void SortCopyMessages(PointerArray& list);
// The sort order: TRUE when a stands before b (a strict order, so equal entries keep their
// order of arrival).
BOOL CompareCopyMessages(const void* a, const void* b);
