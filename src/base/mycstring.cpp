/*
 * Adds tolerant slicing, text comparison and string-table loading to the platform string. Mid and
 * Right limit their arguments before calling substr, so it does not get a start beyond the end.
 * LoadString fetches a row, fills in the product name and then may cut at the bar; LoadStr wraps
 * it for use in expressions. The product name is one value for the whole process, so setting it
 * affects rows loaded afterwards, not texts already loaded.
 */
#include "base/mycstring.h"

#include <algorithm>
#include <cstring>


TCHAR MyCString::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) return ' ';
  return s_[static_cast<size_t>(index)];
}

MyCString MyCString::Mid(int first) const {
  if (first < 0 || first >= GetLength()) return MyCString();
  return MyCString(s_.substr(static_cast<size_t>(first)));
}

MyCString MyCString::Mid(int first, int count) const {
  if (first < 0) return MyCString();
  // Subtracting, rather than adding first + count, keeps a huge count from overflowing; a start
  // past the end makes the count negative and gives an empty string.
  count = std::min(count, GetLength() - first);
  if (count <= 0) return MyCString();
  return MyCString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

MyCString MyCString::Right(int count) const {
  count = std::min(count, GetLength());
  if (count <= 0) return MyCString();
  return MyCString(s_.substr(s_.size() - static_cast<size_t>(count)));
}

int CompareCharNoCase(unsigned char a, unsigned char b) {
  if (a == b) return 0;
  if (a <= 'Z' && b <= 'Z') return a < b ? -1 : 1;
  if (a > 'Z' && b > 'Z') return a < b ? -1 : 1;
  // Exactly one above 'Z': fold it down by 32 when that lands at or below 'Z'.
  const bool aHigh = a > 'Z';
  const unsigned h = aHigh ? a : b;
  const unsigned l = aHigh ? b : a;
  // 'a' (97) against 'B' (66) gives t = 65, which is below 66, so the answer is -1; 'a' against
  // 'A' meets t == l and is equal.
  const unsigned t = h - 32;
  if (t == l) return 0;
  if (t <= 'Z') {
    const unsigned av = aHigh ? t : a;
    const unsigned bv = aHigh ? b : t;
    return av < bv ? -1 : 1;
  }
  return a < b ? -1 : 1;
}

int MyCString::CompareNoCase(LPCTSTR text) const {
  const auto* a = reinterpret_cast<const unsigned char*>(s_.c_str());
  // A null text compares as an empty one.
  const auto* b = reinterpret_cast<const unsigned char*>(text ? text : "");
  for (;; ++a, ++b) {
    int r = CompareCharNoCase(*a, *b);
    if (r != 0) return r;
    if (*a == 0) return 0;
  }
}

int MyCString::CompareNumeric(const MyCString& other) const {
  MyCString s(*this), t(other);
  s.TrimLeft(' '); s.TrimRight(' ');
  t.TrimLeft(' '); t.TrimRight(' ');
  // The longer text counts as the larger number, so "9" comes before "10" without a digit being
  // compared.
  if (s.GetLength() != t.GetLength()) return s.GetLength() < t.GetLength() ? -1 : 1;
  for (int i = 0; i < s.GetLength(); ++i) {
    char a = s.s_[static_cast<size_t>(i)], b = t.s_[static_cast<size_t>(i)];
    if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

namespace {
CString& ProductNameStore() {
  static CString name("Chronoarchive");
  return name;
}
}  // namespace

const CString& ProductName() { return ProductNameStore(); }
void SetProductName(const CString& name) { ProductNameStore() = name; }

int ReplaceProductName(CString& text) {
  static const char kPlaceholder[] = "<PRODUCT>";
  int pos;
  while ((pos = text.Find(kPlaceholder)) >= 0) {
    // The 9 is the length of the placeholder and must change with it.
    text = text.Left(pos) + ProductName() + text.Mid(pos + 9);
  }
  return pos;
}

BOOL MyCString::LoadString(UINT id, BOOL afterBar) {
  BOOL ok = CString::LoadString(id);
  ReplaceProductName(*this);
  if (afterBar) {
    int bar = Find('|');
    if (bar >= 0) s_.erase(0, static_cast<size_t>(bar) + 1);
  }
  return ok;
}

MyCString LoadStr(UINT id, BOOL afterBar) {
  MyCString s;
  s.LoadString(id, afterBar);
  return s;
}

LPTSTR MyCString::GetBuffer(int minLength) {
  return CString::GetBuffer(std::clamp(minLength, 0, kMaxBuffer));
}

void MyCString::ReleaseBuffer(int newLength) {
  CString::ReleaseBuffer(std::clamp(newLength, -1, kMaxBuffer));
}
