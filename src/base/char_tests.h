#pragma once
// Single-character and dot-name tests shared by every parser and folder walk.

// '0'..'9' only (never a locale's digits).
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// a-z to A-Z; every other byte unchanged.
inline char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
// "." or "..", the two entries of a folder listing that are not its content.
inline bool IsDots(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}
