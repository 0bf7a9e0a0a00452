#pragma once
// Decoding of the stored-password text: bytes written as pairs of hexadecimal digits separated
// by single blanks.
#include "platform/afx/cstring.h"
#include "platform/errors/wintypes.h"

// Decodes up to maxBytes pairs into buffer, which must hold maxBytes + 1 bytes: the decoded bytes
// are always followed by a 0. White space around the text is ignored, one blank may precede each
// pair. FALSE for more pairs than maxBytes, a lone digit, a non-digit or a doubled blank; the
// buffer then holds the bytes decoded before the fault.
BOOL HexTextToBytes(BYTE* buffer, CString text, int maxBytes);
