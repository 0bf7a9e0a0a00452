#pragma once
// MyCString: the system's string type. The platform string plus additions that never fail:
// out-of-range access answers a blank or an empty string, buffer lengths are clamped.
#include "platform/afx/cstring.h"

class MyCString : public CString {
 public:
  static constexpr int kMaxLength = 0x80000;            // 524288 characters
  static constexpr int kMaxBuffer = kMaxLength + 2;     // clamp of raw buffer requests

  MyCString() = default;
  MyCString(const MyCString&) = default;
  MyCString(MyCString&&) noexcept = default;
  MyCString(const CString& s) : CString(s) {}           // NOLINT(google-explicit-constructor)
  MyCString(LPCTSTR text) : CString(text) {}            // NOLINT(google-explicit-constructor)
  MyCString(const std::string& text) : CString(text) {} // NOLINT(google-explicit-constructor)
  MyCString(TCHAR ch, int repeat) : CString(ch, repeat) {}
  MyCString(LPCTSTR text, int length) : CString(text, length) {}

  MyCString& operator=(const MyCString&) = default;
  MyCString& operator=(MyCString&&) noexcept = default;
  MyCString& operator=(const CString& s) { CString::operator=(s); return *this; }
  MyCString& operator=(LPCTSTR text) { CString::operator=(text); return *this; }
  MyCString& operator=(TCHAR ch) { CString::operator=(ch); return *this; }

  // A blank (32) outside 0..length-1.
  TCHAR GetAt(int index) const;
  TCHAR operator[](int index) const { return GetAt(index); }
  MyCString Mid(int first) const;
  MyCString Mid(int first, int count) const;
  MyCString Right(int count) const;
  MyCString Left(int count) const { return CString::Left(count); }

  // Case-insensitive order of ASCII letters by CompareCharNoCase: -1, 0, 1.
  int CompareNoCase(LPCTSTR text) const;
  // Order of two numbers written as text (number columns of the data lists): -1, 0, 1.
  int CompareNumeric(const MyCString& other) const;

  // Loads a string-table row with "<PRODUCT>" filled in; with `afterBar` only the text after
  // the first '|' is kept. FALSE and an empty text when the row is missing.
  BOOL LoadString(UINT id, BOOL afterBar = FALSE);

  LPTSTR GetBuffer(int minLength);
  void ReleaseBuffer(int newLength = -1);
};

// Character rule of MyCString::CompareNoCase on unsigned bytes: -1, 0, 1.
int CompareCharNoCase(unsigned char a, unsigned char b);

// The product name put in for "<PRODUCT>" ("Chronoarchive" until a program sets another).
const CString& ProductName();
void SetProductName(const CString& name);
// Replaces every "<PRODUCT>" in `text` by the product name; returns -1.
int ReplaceProductName(CString& text);

// A loaded string-table row, for use in expressions.
MyCString LoadStr(UINT id, BOOL afterBar = FALSE);
