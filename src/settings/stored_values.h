#pragma once
// The one shape of a table of stored values: each row names a value once, with its field in a
// plain struct (a number, a text or one bit of a number value), its range, its default, whether
// it is stored by removing it when empty and whether other programs hear of a change. Loading,
// saving and the range check of every table (a job's numbered values, the program settings, the
// archiving pages' values, the restore choices) go through the functions below.
#include <climits>
#include <span>

#include "base/mycstring.h"

// Where a table's values live: a key below the application key of a parameter set.
struct StoredValueKey {
  static constexpr int kRunningSet = -1;  // the running program's own key (its profile)
  int parSet = kRunningSet;
  MyCString subkey = "Settings";
};

template <class Values>
struct StoredValue {
  const char* name;
  int Values::*number = nullptr;
  MyCString Values::*text = nullptr;
  bool Values::*flag = nullptr;  // one bit (`mask`) of the number value `name`; the others are kept
  unsigned mask = 0;
  int low = INT_MIN, high = INT_MAX, fallback = 0;  // outside the range the check puts the default back
  const char* textFallback = "";
  bool absentWhenEmpty = false;  // 0 or "" is stored by removing the value
  bool changeNotice = true;
  // Read when the value is missing (or negative), and then stored under `name` unless it is the
  // default: the name an earlier version kept the value under.
  const char* olderName = nullptr;
};

// The row of another table's value for a struct that holds a part of that table's values: name,
// range, default and storing as there. A flag is the bit `mask` of that table's number value.
template <class To, class From>
StoredValue<To> StoredValueAs(const StoredValue<From>& row, int To::*field) {
  return {row.name, field, nullptr, nullptr, 0, row.low, row.high, row.fallback, row.textFallback,
          row.absentWhenEmpty, row.changeNotice, row.olderName};
}
template <class To, class From>
StoredValue<To> StoredValueAs(const StoredValue<From>& row, MyCString To::*field) {
  return {row.name, nullptr, field, nullptr, 0, row.low, row.high, row.fallback, row.textFallback,
          row.absentWhenEmpty, row.changeNotice, row.olderName};
}
template <class To, class From>
StoredValue<To> StoredValueAs(const StoredValue<From>& row, bool To::*field, unsigned mask) {
  return {row.name, nullptr, nullptr, field, mask, row.low, row.high, row.fallback, row.textFallback,
          row.absentWhenEmpty, row.changeNotice, row.olderName};
}

// The store itself, for the functions below.
int ReadStoredInt(const StoredValueKey& key, const char* name, int fallback);
MyCString ReadStoredText(const StoredValueKey& key, const char* name, const MyCString& fallback);
BOOL WriteStoredInt(const StoredValueKey& key, const char* name, int value, bool changeNotice);
BOOL WriteStoredText(const StoredValueKey& key, const char* name, const MyCString& text, bool changeNotice);
BOOL DeleteStoredValue(const StoredValueKey& key, const char* name, bool changeNotice);
BOOL ExistsStoredValue(const StoredValueKey& key, const char* name);

template <class Values>
void LoadStoredValue(const StoredValueKey& key, Values& values, const StoredValue<Values>& v) {
  if (v.flag) {
    values.*v.flag = (static_cast<unsigned>(ReadStoredInt(key, v.name, 0)) & v.mask) != 0;
  } else if (v.text) {
    values.*v.text = ReadStoredText(key, v.name, v.textFallback);
  } else if (!v.olderName) {
    values.*v.number = ReadStoredInt(key, v.name, v.fallback);
  } else {
    int value = ReadStoredInt(key, v.name, -1);
    if (value < 0) {
      value = ReadStoredInt(key, v.olderName, v.fallback);
      if (value != v.fallback) WriteStoredInt(key, v.name, value, false);
    }
    values.*v.number = value;
  }
}

// A bit is written only when it changes.
template <class Values>
BOOL SaveStoredValue(const StoredValueKey& key, const Values& values, const StoredValue<Values>& v) {
  if (v.flag) {
    const unsigned stored = static_cast<unsigned>(ReadStoredInt(key, v.name, 0));
    const unsigned updated = values.*v.flag ? stored | v.mask : stored & ~v.mask;
    return updated == stored || WriteStoredInt(key, v.name, static_cast<int>(updated), v.changeNotice);
  }
  if (v.text) {
    const MyCString& text = values.*v.text;
    if (v.absentWhenEmpty && text.IsEmpty()) return DeleteStoredValue(key, v.name, v.changeNotice);
    return WriteStoredText(key, v.name, text, v.changeNotice);
  }
  const int value = values.*v.number;
  if (v.absentWhenEmpty && value == 0) return DeleteStoredValue(key, v.name, v.changeNotice);
  return WriteStoredInt(key, v.name, value, v.changeNotice);
}

// Reads every value of the table; a missing one gets its default (no range check).
template <class Values>
Values LoadStoredValues(const StoredValueKey& key, std::span<const StoredValue<Values>> table) {
  Values values;
  for (const StoredValue<Values>& v : table) LoadStoredValue(key, values, v);
  return values;
}

// Writes every value of the table; FALSE when any write failed.
template <class Values>
BOOL SaveStoredValues(const StoredValueKey& key, const Values& values, std::span<const StoredValue<Values>> table) {
  BOOL ok = TRUE;
  for (const StoredValue<Values>& v : table)
    if (!SaveStoredValue(key, values, v)) ok = FALSE;
  return ok;
}

// The row of a field; null when the table lacks it.
template <class Values>
const StoredValue<Values>* FindStoredValue(std::span<const StoredValue<Values>> table, int Values::*field) {
  for (const StoredValue<Values>& v : table)
    if (v.number == field) return &v;
  return nullptr;
}
template <class Values>
const StoredValue<Values>* FindStoredValue(std::span<const StoredValue<Values>> table, MyCString Values::*field) {
  for (const StoredValue<Values>& v : table)
    if (v.text == field) return &v;
  return nullptr;
}
template <class Values>
const StoredValue<Values>* FindStoredValue(std::span<const StoredValue<Values>> table, bool Values::*field) {
  for (const StoredValue<Values>& v : table)
    if (v.flag == field) return &v;
  return nullptr;
}

// Writes the value of one field; FALSE when the field is not in the table or the store refused it.
template <class Values, class T>
BOOL SaveStoredValueOf(const StoredValueKey& key, const Values& values, std::span<const StoredValue<Values>> table,
                       T Values::*field) {
  const StoredValue<Values>* v = FindStoredValue(table, field);
  return v && SaveStoredValue(key, values, *v);
}

// Puts each number outside its range back to its default.
template <class Values>
void CheckStoredValues(Values& values, std::span<const StoredValue<Values>> table) {
  for (const StoredValue<Values>& v : table) {
    if (!v.number) continue;
    int& value = values.*v.number;
    if (value < v.low || value > v.high) value = v.fallback;
  }
}
