#pragma once
// The one way a window puts a local path into a field and takes it back: the field shows the
// path's screen form (fileio/screen_paths.h) and remembers the stored form it was given, so a
// path the user leaves alone comes back exactly as stored, and a typed one in its drive form.
#include "base/mycstring.h"

class CWnd;

// Shows `path` (stored form) in `field`.
void SetPathField(CWnd* field, const MyCString& path);
// The stored form of the field's text. FALSE with the last error when a typed Linux path lies on
// no drive; `path` then holds the text as typed.
BOOL ReadPathField(const CWnd* field, MyCString* path);
// ReadPathField for callers that check the path themselves later.
MyCString PathFieldValue(const CWnd* field);
