/*
 * Finds a name's place in a sorted array by trying the last entry first and searching only when
 * the name sorts before it.
 */
#include "pipeline/pooled_array.h"

int FindSortedByKey(const PointerArray& list, int& position, const char* name, int length, PooledKeyFn key) {
  const int count = list.GetCount();
  if (count > 0) {
    const int d = key(list.GetAt(count - 1), name, length);
    if (d > 0) {  // the last entry sorts before the name
      position = count;
      return 1;
    }
    if (d == 0) {
      position = count - 1;
      return 0;
    }
  }
  // An empty list comes here too; the lambda captures the name, so the item passed is null.
  return list.GetAddStringSortedPos(position, nullptr, [&](const void* entry, const void*) {
    return key(entry, name, length);
  });
}
