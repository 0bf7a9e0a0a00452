#pragma once
// Sorted lookup in the arrays of a job run whose entries are keyed by a pooled string (the file
// lists of the directory nodes), and the one order those lists are kept in.
#include <string_view>

#include "pipeline/block_pool.h"
#include "base/arrays.h"

// Compares an entry's key with a name, with PooledString::Compare's sign: positive when the key
// sorts before the name (for file records: FileRecord::CompareNameKey).
using PooledKeyFn = int (*)(const void* entry, const char* name, int length);

// Looks the name up in an array kept ascending by the entries' keys.
// 0 with the index of the matching entry, or 1 with the position at which the name is to be
// inserted. A name that sorts after the last entry is answered without a search, so entries
// inserted in ascending order cost one comparison each.
int FindSortedByKey(const PointerArray& list, int& position, const char* name, int length, PooledKeyFn key);
inline int FindSortedByKey(const PointerArray& list, int& position, const CString& name, PooledKeyFn key) {
  return FindSortedByKey(list, position, name, name.GetLength(), key);
}

// The order of source file names in the sorted lists: exact, byte by byte (unsigned), so two
// names that differ only in case are two files. A scan that sorts a directory's entries with
// this order before looking them up inserts each at the end of the list.
inline bool SourceNameLess(std::string_view a, std::string_view b) { return a < b; }
