/*
 * Turns passwords into stored hexadecimal text and back. Encoding pads with zeros to an even
 * block, scrambles it and writes the pairs; decoding runs these steps in reverse, so a change on
 * one side needs its mirror on the other.
 */
#include "base/password_text.h"

#include <string.h>

#include "base/numbers.h"
#include "base/scrambler.h"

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

namespace {
constexpr int kMinBlock = 20;
constexpr int kMaxBlock = 40;
}  // namespace

BOOL DecodeStoredPassword(MyCString& password, const MyCString& text, BOOL complementFirst) {
  password.Empty();
  const int length = text.GetLength();
  if (length < kMinBlock * 3 - 1) return FALSE;
  int n = (length + 1) / 3;
  // 59 characters give n = 20; 62 give 21, raised to 22, where the zeroed block supplies the last
  // byte.
  if (n % 2) ++n;
  if (n > kMaxBlock) n = kMaxBlock;
  BYTE block[kMaxBlock + 1] = {};
  if (!HexTextToBytes(block, CString(text), n)) return FALSE;
  if (complementFirst) block[0] = static_cast<BYTE>(~block[0]);
  UnscrambleBuffer(block, n);
  block[n] = 0;
  // The conversion stops at the first zero byte, which drops the padding.
  password = reinterpret_cast<const char*>(block);
  explicit_bzero(block, sizeof block);
  return TRUE;
}

MyCString EncodeStoredPassword(const MyCString& password, BOOL complementFirst) {
  int length = password.GetLength();
  if (length > kMaxBlock - 1) length = kMaxBlock - 1;
  // Keeps at least one zero byte after the password: 24 characters need 25 bytes, made 26 because
  // scrambling works on two equal halves.
  int n = length + 1 < kMinBlock ? kMinBlock : length + 1;
  if (n % 2) ++n;
  BYTE block[kMaxBlock] = {};
  for (int i = 0; i < length; ++i) block[i] = static_cast<BYTE>(password[i]);
  ScrambleBuffer(block, n);
  if (complementFirst) block[0] = static_cast<BYTE>(~block[0]);
  MyCString text;
  for (int i = 0; i < n; ++i) {
    if (i) text += ' ';
    text += HexDigitChar(block[i] >> 4);
    text += HexDigitChar(block[i] & 0x0F);
  }
  explicit_bzero(block, sizeof block);
  return text;
}
