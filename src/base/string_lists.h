#pragma once
// Operations on the platform's string lists that the system needs again and again: appending
// and merging, unique and sorted insertion, sorting, lookup by whole text or prefix, removal.
//
// "No case" compares as MyCString::CompareNoCase; "exact" is case-sensitive equality of the
// whole text. Sorted insertion expects a list kept ascending without case. Every sort is
// stable and O(n log n) and gives the same list that inserting the strings one by one would.
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"

// Appends every string of `source`, in order, to `target`.
void AppendStringList(CStringList& target, const CStringList& source);
// Empties `target`, then appends `source`.
void CopyStringList(CStringList& target, const CStringList& source);
// AddStringUnique of every string of `source`, in order.
void MergeStringList(CStringList& target, const CStringList& source);
// For every string of `source`, removes the first exactly equal string of `target`.
void RemoveStringList(CStringList& target, const CStringList& source);

// FALSE for an empty string or one already present (no case); else appended, TRUE.
BOOL AddStringUnique(CStringList& list, const CString& text);
// FALSE for an empty string; else every equal string (no case) is removed and the text goes
// to the end. TRUE when none was removed.
BOOL MoveStringToEnd(CStringList& list, const CString& text);

// Inserts into an ascending list; an equal string (no case) leaves the list unchanged.
void AddStringSorted(CStringList& list, const CString& text);
// As AddStringSorted, but equal strings are kept: the new one goes last among its equals.
void InsertStringSorted(CStringList& list, const CString& text);
// As AddStringSorted, comparing only the first `length` characters without case.
void AddStringSortedPrefix(CStringList& list, const CString& text, int length);

// Ascending without case; with `unique` only the first of equal strings stays. A list already
// strictly ascending is left as it is.
void SortStringListNoCase(CStringList& list, BOOL unique);
// Ascending by exact (byte) order, equal strings in their order.
void SortStringList(CStringList& list);

// The first exactly equal string; nullptr when absent.
POSITION FindStringExact(const CStringList& list, const CString& text);
// The first string whose first `length` characters equal those of `text` exactly.
POSITION FindStringPrefix(const CStringList& list, const CString& text, int length);
// Removes the string FindStringExact finds; FALSE when absent.
BOOL RemoveStringExact(CStringList& list, const CString& text);

// TRUE when one of the first `count` values equals `value`.
BOOL ContainsInt(int value, const int* values, int count);
