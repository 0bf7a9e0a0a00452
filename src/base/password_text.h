#pragma once
// Decoding of the stored-password text: bytes written as pairs of hexadecimal digits separated
// by single blanks; and the stored form of a password: the password padded with zero bytes to a
// block of 20 to 40 bytes, scrambled (base/scrambler.h) and written as such a text.
#include "base/mycstring.h"
#include "platform/afx/cstring.h"
#include "platform/errors/wintypes.h"

// Decodes up to maxBytes pairs into buffer, which must hold maxBytes + 1 bytes: the decoded bytes
// are always followed by a 0. White space around the text is ignored, one blank may precede each
// pair. FALSE for more pairs than maxBytes, a lone digit, a non-digit or a doubled blank; the
// buffer then holds the bytes decoded before the fault.
BOOL HexTextToBytes(BYTE* buffer, CString text, int maxBytes);

// The password of a stored text; with `complementFirst` the first scrambled byte is stored
// complemented (the backup password `VP`). FALSE and an empty password for a text shorter than
// 59 characters (20 pairs), more than 40 pairs or a malformed one.
BOOL DecodeStoredPassword(MyCString& password, const MyCString& text, BOOL complementFirst);
// The stored text of a password of at most 39 bytes (a longer one is cut there); the inverse of
// DecodeStoredPassword with the same switch.
MyCString EncodeStoredPassword(const MyCString& password, BOOL complementFirst);
