/*
 * Treats string lists as sets, sorted sequences or plain sequences. Adding, merging and moving to
 * the end ignore case, while finding and removing count it. The sorted inserts share
 * InsertFromTail and expect a list already in the order of their comparison; the full sorts empty
 * the list into a vector and refill it, so positions held from before are no longer valid.
 */
#include "base/string_lists.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

int NoCase(const CString& a, const CString& b) { return MyCString(a).CompareNoCase(b); }

// Order of the first `length` characters without case (a shorter text ends first).
int PrefixNoCase(const CString& a, const CString& b, int length) {
  // Unsigned, so that bytes above 127 do not compare as negative numbers.
  const auto* x = reinterpret_cast<const unsigned char*>(static_cast<LPCTSTR>(a));
  const auto* y = reinterpret_cast<const unsigned char*>(static_cast<LPCTSTR>(b));
  for (int i = 0; i < length; ++i) {
    const int c = CompareCharNoCase(x[i], y[i]);
    // Ending at the terminator keeps a length beyond the text from reading past it.
    if (c != 0 || x[i] == 0) return c;
  }
  return 0;
}

// Walks from the tail to the first string that sorts before `text` (by `cmp`) and inserts the
// text after it, or at the head when none does. With `stopOnEqual` an equal string ends the
// walk without a change; otherwise equal strings are passed by (the new one goes after them).
template <class Cmp>
void InsertFromTail(CStringList& list, const CString& text, bool stopOnEqual, Cmp cmp) {
  POSITION pos = list.GetTailPosition();
  while (pos) {
    // GetPrev moves pos on, so the place of the compared string is kept for InsertAfter. With a,
    // c, e and the text d, the walk passes e and inserts after c.
    const POSITION at = pos;
    const int c = cmp(list.GetPrev(pos), text);
    if (c == 0 && stopOnEqual) return;
    if (c <= 0) {
      list.InsertAfter(at, text);
      return;
    }
  }
  list.AddHead(text);
}

std::vector<CString> TakeAll(CStringList& list) {
  std::vector<CString> all;
  all.reserve(static_cast<size_t>(list.GetCount()));
  while (!list.IsEmpty()) all.push_back(list.RemoveHead());
  return all;
}

void PutBack(CStringList& list, const std::vector<CString>& all) {
  for (const CString& s : all) list.AddTail(s);
}

}  // namespace

// The lists must be different objects: appending a list of two or more strings to itself would
// keep feeding the walk.
void AppendStringList(CStringList& target, const CStringList& source) {
  for (POSITION pos = source.GetHeadPosition(); pos;) target.AddTail(source.GetNext(pos));
}

void CopyStringList(CStringList& target, const CStringList& source) {
  target.RemoveAll();
  AppendStringList(target, source);
}

// Goes through AddStringUnique, so empty strings are left out, as are those that differ from a
// present one only in case.
void MergeStringList(CStringList& target, const CStringList& source) {
  for (POSITION pos = source.GetHeadPosition(); pos;) AddStringUnique(target, source.GetNext(pos));
}

// Each source string takes away at most one match, the first; abc leaves ABC in place.
void RemoveStringList(CStringList& target, const CStringList& source) {
  for (POSITION pos = source.GetHeadPosition(); pos;) RemoveStringExact(target, source.GetNext(pos));
}

BOOL AddStringUnique(CStringList& list, const CString& text) {
  if (text.IsEmpty()) return FALSE;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    if (NoCase(list.GetNext(pos), text) == 0) return FALSE;
  }
  list.AddTail(text);
  return TRUE;
}

// Removes all spellings of the text and appends the given one. TRUE means that it was new to the
// list. The text must not be a reference to a string inside this list, as its element is removed
// before the append.
BOOL MoveStringToEnd(CStringList& list, const CString& text) {
  if (text.IsEmpty()) return FALSE;
  BOOL noneRemoved = TRUE;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    if (NoCase(list.GetNext(pos), text) == 0) {
      list.RemoveAt(at);
      noneRemoved = FALSE;
    }
  }
  list.AddTail(text);
  return noneRemoved;
}

void AddStringSorted(CStringList& list, const CString& text) { InsertFromTail(list, text, true, NoCase); }

void InsertStringSorted(CStringList& list, const CString& text) { InsertFromTail(list, text, false, NoCase); }

// With a length of 0 or less all strings count as equal, so only an empty list takes the text.
void AddStringSortedPrefix(CStringList& list, const CString& text, int length) {
  InsertFromTail(list, text, true,
                 [length](const CString& a, const CString& b) { return PrefixNoCase(a, b, length); });
}

void SortStringListNoCase(CStringList& list, BOOL unique) {
  if (list.GetCount() < 2) return;
  // A list already in strict order is left untouched, which also keeps its positions valid. Equal
  // neighbours do not pass this test, even when duplicates are allowed.
  bool strictlyAscending = true;
  POSITION pos = list.GetHeadPosition();
  const CString* previous = &list.GetNext(pos);
  while (pos && strictlyAscending) {
    const CString* current = &list.GetNext(pos);
    strictlyAscending = NoCase(*previous, *current) < 0;
    previous = current;
  }
  if (strictlyAscending) return;

  std::vector<CString> all = TakeAll(list);
  // Inserting one by one keeps equal strings in their order (the newest last), and the unique
  // form keeps the first of them: a stable sort followed by dropping later equals.
  std::stable_sort(all.begin(), all.end(), [](const CString& a, const CString& b) { return NoCase(a, b) < 0; });
  if (unique) {
    // Drops only neighbouring equals, so it depends on the sort before it: b, A, a becomes A, a, b
    // and then A, b.
    all.erase(std::unique(all.begin(), all.end(), [](const CString& a, const CString& b) { return NoCase(a, b) == 0; }),
              all.end());
  }
  PutBack(list, all);
}

// Orders by byte value with case counted, so Zoo comes before apple; duplicates stay.
void SortStringList(CStringList& list) {
  if (list.GetCount() < 2) return;
  std::vector<CString> all = TakeAll(list);
  std::stable_sort(all.begin(), all.end(), [](const CString& a, const CString& b) {
    return std::strcmp(static_cast<LPCTSTR>(a), static_cast<LPCTSTR>(b)) < 0;
  });
  PutBack(list, all);
}

POSITION FindStringExact(const CStringList& list, const CString& text) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    if (list.GetNext(pos) == text) return at;
  }
  return nullptr;
}

POSITION FindStringPrefix(const CStringList& list, const CString& text, int length) {
  // A length of 0 matches any string, so the result is then the head of the list, or null if it is
  // empty.
  if (length < 0) length = 0;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    if (std::strncmp(list.GetNext(pos), text, static_cast<size_t>(length)) == 0) return at;
  }
  return nullptr;
}

BOOL RemoveStringExact(CStringList& list, const CString& text) {
  const POSITION at = FindStringExact(list, text);
  if (!at) return FALSE;
  list.RemoveAt(at);
  return TRUE;
}

BOOL ContainsInt(int value, const int* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (values[i] == value) return TRUE;
  }
  return FALSE;
}
