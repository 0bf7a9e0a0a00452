/*
 * Implements the string's operations over one std::string, s_, with int indexes and counts
 * measured in bytes. Indexes and counts out of range are clamped or answered with an empty text, a
 * NUL or -1, so std::string's own range exceptions are not reached. MakeUpper and MakeLower change
 * ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through them unchanged.
 * Code that writes through the pointer from GetBuffer or GetBufferSetLength calls ReleaseBuffer
 * afterwards to set the length to what was written.
 */
#include "platform/afx/cstring.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

TCHAR CString::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) return '\0';
  return s_[static_cast<size_t>(index)];
}

void CString::SetAt(int index, TCHAR ch) {
  if (index >= 0 && index < GetLength()) s_[static_cast<size_t>(index)] = ch;
}

int CString::Compare(LPCTSTR text) const { return std::strcmp(s_.c_str(), text ? text : ""); }

int CString::CompareNoCase(LPCTSTR text) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(s_.c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
  // Bytes are read as unsigned, so those from 128 up sort after ASCII, and only lower ones reach
  // tolower. The closing NUL takes part in the comparison: "ab" against "ABC" ends with 0 against
  // 'c' and gives -1.
  for (;; ++a, ++b) {
    int ca = (*a < 128) ? std::tolower(*a) : *a;
    int cb = (*b < 128) ? std::tolower(*b) : *b;
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first >= GetLength()) return CString();
  // Comparing with the remaining length avoids first + count, which could overflow. Mid(3, 10) of
  // "hello" has 2 bytes left and gives "lo".
  count = std::min(count, GetLength() - first);
  return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const {
  if (count <= 0) return CString();
  return CString(s_.substr(0, static_cast<size_t>(std::min(count, GetLength()))));
}

CString CString::Right(int count) const {
  if (count <= 0) return CString();
  count = std::min(count, GetLength());
  return CString(s_.substr(s_.size() - static_cast<size_t>(count)));
}

CString CString::SpanIncluding(LPCTSTR charSet) const {
  size_t n = std::strspn(s_.c_str(), charSet ? charSet : "");
  return CString(s_.substr(0, n));
}

CString CString::SpanExcluding(LPCTSTR charSet) const {
  // With a null or empty set nothing stops the run, so the text up to its first NUL comes back;
  // SpanIncluding gives an empty text in that case.
  size_t n = std::strcspn(s_.c_str(), charSet ? charSet : "");
  return CString(s_.substr(0, n));
}

void CString::MakeUpper() {
  for (auto& c : s_)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

void CString::MakeLower() {
  for (auto& c : s_)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

void CString::MakeReverse() { std::reverse(s_.begin(), s_.end()); }

int CString::Replace(TCHAR oldCh, TCHAR newCh) {
  int n = 0;
  // Equal characters count as no replacement, even when the text contains them.
  if (oldCh == newCh) return 0;
  for (auto& c : s_)
    if (c == oldCh) { c = newCh; ++n; }
  return n;
}

int CString::Replace(LPCTSTR oldText, LPCTSTR newText) {
  // An empty search text would match at pos without moving it on, and the loop below would not
  // end.
  if (!oldText || !*oldText) return 0;
  const std::string from(oldText), to(newText ? newText : "");
  int n = 0;
  std::string out;
  size_t pos = 0, hit;
  // The search goes on behind each match in the old text, so inserted text is not searched again:
  // "a" to "aa" in "aba" gives "aabaa" and returns 2.
  while ((hit = s_.find(from, pos)) != std::string::npos) {
    out.append(s_, pos, hit - pos);
    out += to;
    pos = hit + from.size();
    ++n;
  }
  // The rest behind the last match is still to be copied. Without a match s_ stays untouched.
  if (n) { out.append(s_, pos, std::string::npos); s_.swap(out); }
  return n;
}

int CString::Remove(TCHAR ch) {
  auto old = s_.size();
  s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
  return static_cast<int>(old - s_.size());
}

int CString::Insert(int index, TCHAR ch) {
  // A negative index inserts at the front, one past the end appends.
  index = std::clamp(index, 0, GetLength());
  s_.insert(s_.begin() + index, ch);
  return GetLength();
}

int CString::Insert(int index, LPCTSTR text) {
  index = std::clamp(index, 0, GetLength());
  if (text) s_.insert(static_cast<size_t>(index), text);
  return GetLength();
}

int CString::Delete(int index, int count) {
  if (index < 0) index = 0;
  if (count > 0 && index < GetLength())
    s_.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, GetLength() - index)));
  return GetLength();
}

static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void CString::TrimLeft() {
  size_t i = 0;
  while (i < s_.size() && IsBlank(s_[i])) ++i;
  s_.erase(0, i);
}
void CString::TrimLeft(TCHAR ch) {
  size_t i = 0;
  while (i < s_.size() && s_[i] == ch) ++i;
  s_.erase(0, i);
}
void CString::TrimLeft(LPCTSTR charSet) {
  s_.erase(0, std::strspn(s_.c_str(), charSet ? charSet : ""));
}
void CString::TrimRight() {
  while (!s_.empty() && IsBlank(s_.back())) s_.pop_back();
}
void CString::TrimRight(TCHAR ch) {
  while (!s_.empty() && s_.back() == ch) s_.pop_back();
}
void CString::TrimRight(LPCTSTR charSet) {
  // strchr also finds the set's own closing NUL, so without the '\0' test below trailing NUL bytes
  // would be trimmed with any set.
  const char* set = charSet ? charSet : "";
  while (!s_.empty() && s_.back() != '\0' && std::strchr(set, s_.back())) s_.pop_back();
}

int CString::Find(TCHAR ch, int start) const {
  if (start < 0) start = 0;
  if (start >= GetLength()) return -1;
  auto p = s_.find(ch, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(LPCTSTR text, int start) const {
  if (!text) return -1;
  if (start < 0) start = 0;
  // A start equal to the length is let through, because an empty text is found there; the
  // character search above can already answer -1.
  if (start > GetLength()) return -1;
  auto p = s_.find(text, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(TCHAR ch) const {
  auto p = s_.rfind(ch);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(LPCTSTR charSet) const {
  auto p = s_.find_first_of(charSet ? charSet : "");
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

namespace {
// The C locale for formatting, whatever locale a GUI toolkit switched the process to.
locale_t CLocale() {
  // Created on the first call and kept for the life of the process.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}
}  // namespace

void CString::Format(LPCTSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::FormatV(LPCTSTR format, va_list args) {
  // uselocale switches the calling thread only; the old locale is put back at the end, after every
  // branch.
  locale_t old = uselocale(CLocale());
  // A va_list can be walked only once and a long result needs a second pass, so the first pass
  // uses a copy.
  va_list copy;
  va_copy(copy, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format ? format : "", copy);
  va_end(copy);
  if (n < 0) {
    s_.clear();
  } else if (static_cast<size_t>(n) < sizeof small) {
    s_.assign(small, static_cast<size_t>(n));
  } else {
    // n leaves out the NUL: 255 characters still fit the small buffer, 256 come here and need 257
    // bytes. The text is built outside s_, so arguments pointing into s_ stay readable until the
    // swap.
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(buf.data(), buf.size(), format, args);
    buf.resize(static_cast<size_t>(n));
    s_.swap(buf);
  }
  uselocale(old);
}

LPTSTR CString::GetBuffer(int minLength) {
  if (minLength < 0) minLength = 0;
  // Only grows, and the padding counts as length: "abc" with GetBuffer(10) has length 10 until
  // ReleaseBuffer. After "hello" and its NUL are written, ReleaseBuffer() sets it to 5.
  if (static_cast<size_t>(minLength) > s_.size()) s_.resize(static_cast<size_t>(minLength), '\0');
  return s_.data();
}

LPTSTR CString::GetBufferSetLength(int length) {
  if (length < 0) length = 0;
  s_.resize(static_cast<size_t>(length), '\0');
  return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    s_.resize(std::strlen(s_.c_str()));
  } else {
    // A given length can shorten the text but not extend it.
    s_.resize(std::min(static_cast<size_t>(newLength), s_.size()));
  }
}

BOOL CString::LoadString(UINT id) {
  const char* row = AfxStringTableRow(id);
  if (!row) { s_.clear(); return FALSE; }
  s_ = row;
  return TRUE;
}

CString operator+(const CString& a, const CString& b) { return CString(a.str() + b.str()); }
CString operator+(const CString& a, LPCTSTR b) { return CString(a.str() + (b ? b : "")); }
CString operator+(LPCTSTR a, const CString& b) { return CString((a ? a : "") + b.str()); }
CString operator+(const CString& a, TCHAR b) { return CString(a.str() + b); }
CString operator+(TCHAR a, const CString& b) { return CString(std::string(1, a) + b.str()); }
