#pragma once
// The copies of a day's backup database and control file that go onto a medium holding only
// part of the day: they are cut down to what this medium holds. The database copy keeps, of
// every entry, only the stored versions of the day that the medium holds, and drops entries
// left without one (level prefixes rebuilt against the last written entry); the control-file
// copy blanks the mark of every file line whose file the medium does not hold.
//
// What the medium holds is a ZIP selection (element n non-zero: ZIP part n copied) for a ZIP
// day, else a file selection of full source paths. Both rewrite the copy through its name with
// ".tmp" appended and rename that over the copy; a failure or a stop leaves the copy as it was.
#include <atomic>
#include <vector>

#include "base/arrays.h"
#include "base/hash_string_list.h"
#include "base/day_numbers.h"
#include "base/mycstring.h"
#include "catalog/entry_line.h"

namespace archiving {

struct MarkOutcome {
  bool changed = false;  // the copy was rewritten
  DWORD error = 0;       // 0, or the code of a failure (the text says which)
  MyCString text;        // "**  (1) Could not open ..." etc., empty on success
  std::vector<MyCString> notes;  // damaged pieces of entry lines left out of the copy
};

// `day` is the day's date as "%y%m%d". Nothing happens when both selections are null or the
// stop flag is set.
MarkOutcome MarkDataBaseCopy(const MyCString& path, const MyCString& day, const IntArray* zipParts,
                             const CHashStringList* files, const std::atomic<bool>* stop);
MarkOutcome MarkControlFileCopy(const MyCString& path, const IntArray* zipParts, const CHashStringList* files,
                                const std::atomic<bool>* stop);

// One entry line cut down to the stored versions of `day` the selection keeps (a version that
// names no ZIP part stays, without counting); exposed for tests. TRUE when at least one counts.
bool ReduceEntryFields(dbformat::EntryLine& entry, DayNumber day, const IntArray* zipParts);

}  // namespace archiving
