#pragma once
// CString: the class library's 8-bit string, here over std::string (UTF-8 text).
// Behaves as the system expects of MFC 4.2: indexes out of range are clamped, never thrown.
#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/errors/wintypes.h"

class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString(LPCTSTR text) : s_(text ? text : "") {}  // NOLINT(google-explicit-constructor)
  CString(const std::string& text) : s_(text) {}   // NOLINT(google-explicit-constructor)
  CString(std::string_view text) : s_(text) {}     // NOLINT(google-explicit-constructor)
  CString(TCHAR ch, int repeat = 1) : s_(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}
  CString(LPCTSTR text, int length) : s_(text ? std::string(text, length > 0 ? length : 0) : std::string()) {}
  ~CString() = default;

  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(LPCTSTR text) { s_ = text ? text : ""; return *this; }
  CString& operator=(TCHAR ch) { s_.assign(1, ch); return *this; }
  CString& operator=(const std::string& text) { s_ = text; return *this; }

  // Length and access
  int GetLength() const { return static_cast<int>(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  TCHAR GetAt(int index) const;
  void SetAt(int index, TCHAR ch);
  TCHAR operator[](int index) const { return GetAt(index); }
  operator LPCTSTR() const { return s_.c_str(); }  // NOLINT(google-explicit-constructor)
  const std::string& str() const { return s_; }
  std::string& str() { return s_; }

  // Concatenation
  CString& operator+=(const CString& other) { s_ += other.s_; return *this; }
  CString& operator+=(LPCTSTR text) { if (text) s_ += text; return *this; }
  CString& operator+=(TCHAR ch) { s_ += ch; return *this; }

  // Comparison (byte-wise, and without case for ASCII letters)
  int Compare(LPCTSTR text) const;
  int CompareNoCase(LPCTSTR text) const;

  // Extraction
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanIncluding(LPCTSTR charSet) const;
  CString SpanExcluding(LPCTSTR charSet) const;

  // Changes in place
  void MakeUpper();
  void MakeLower();
  void MakeReverse();
  int Replace(TCHAR oldCh, TCHAR newCh);
  int Replace(LPCTSTR oldText, LPCTSTR newText);
  int Remove(TCHAR ch);
  int Insert(int index, TCHAR ch);
  int Insert(int index, LPCTSTR text);
  int Delete(int index, int count = 1);
  void TrimLeft();
  void TrimLeft(TCHAR ch);
  void TrimLeft(LPCTSTR charSet);
  void TrimRight();
  void TrimRight(TCHAR ch);
  void TrimRight(LPCTSTR charSet);

  // Search; -1 when not found
  int Find(TCHAR ch) const { return Find(ch, 0); }
  int Find(TCHAR ch, int start) const;
  int Find(LPCTSTR text) const { return Find(text, 0); }
  int Find(LPCTSTR text, int start) const;
  int ReverseFind(TCHAR ch) const;
  int FindOneOf(LPCTSTR charSet) const;

  // Formatting, always in the C locale (a decimal point, never a comma)
  void Format(LPCTSTR format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(LPCTSTR format, va_list args);

  // Raw buffer: at least `minLength` writable characters plus a NUL
  LPTSTR GetBuffer(int minLength);
  LPTSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

  // String table row `id`; FALSE and an empty text when there is none
  BOOL LoadString(UINT id);

 protected:
  std::string s_;
};

inline bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
inline bool operator==(const CString& a, LPCTSTR b) { return a.str() == (b ? b : ""); }
inline bool operator==(LPCTSTR a, const CString& b) { return b == a; }
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, LPCTSTR b) { return !(a == b); }
inline bool operator!=(LPCTSTR a, const CString& b) { return !(b == a); }
inline bool operator<(const CString& a, const CString& b) { return a.str() < b.str(); }
CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, LPCTSTR b);
CString operator+(LPCTSTR a, const CString& b);
CString operator+(const CString& a, TCHAR b);
CString operator+(TCHAR a, const CString& b);

// Text of string-table row `id` (resources/strings/*.txt, escapes \n \t \\ resolved);
// nullptr when the table has no such row.
const char* AfxStringTableRow(UINT id);
