#include "base/password_text.h"

#include "base/numbers.h"

BOOL HexTextToBytes(BYTE* buffer, CString text, int maxBytes) {
  buffer[0] = 0;
  text.TrimLeft();
  text.TrimRight();
  const int length = text.GetLength();
  int i = 0;
  int j = 0;
  while (j < length) {
    if (i >= maxBytes) return FALSE;
    if (text[j] == ' ') ++j;
    if (j >= length) return FALSE;
    int high = 0;
    int low = 0;
    if (!HexDigitValue(high, text[j])) return FALSE;
    ++j;
    if (j >= length) return FALSE;
    if (!HexDigitValue(low, text[j])) return FALSE;
    ++j;
    buffer[i] = static_cast<BYTE>(high * 16 + low);
    buffer[i + 1] = 0;
    ++i;
  }
  return TRUE;
}
