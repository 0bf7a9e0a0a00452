/*
 * Turns a local folder into the share path that clients use and checks a stored client path
 * against that default.
 */
#include "scheduler/client_path.h"

#include "base/text_helpers.h"

MyCString DefaultClientPath(const MyCString& path, const MyCString& computerName, BOOL plainShare) {
  if (path.GetLength() < 3 || path[1] != ':' || path[2] != '\\') return path;
  // With computer PC1, "C:\Data\x" becomes "\\PC1\C$\Data\x", or "\\PC1\C\Data\x" for a plain
  // share; Mid(3) skips the drive, colon and backslash.
  return "\\\\" + computerName + "\\" + path.Left(1) + (plainShare ? "\\" : "$\\") + path.Mid(3);
}

BOOL CheckClientPath(const MyCString& path, MyCString& clientPath, BOOL& changed, BOOL setDefault, BOOL plainShare,
                     const MyCString& computerName) {
  const MyCString fallback = DefaultClientPath(path, computerName, plainShare);
  if (clientPath.IsEmpty()) changed = TRUE;
  const BOOL wasChanged = changed;
  const BOOL equal = IsEqualNoCase(fallback, clientPath);
  changed = changed || equal;
  if (wasChanged && !equal) {
    if (setDefault) clientPath = fallback;
    return clientPath.IsEmpty() ? FALSE : TRUE;
  }
  return FALSE;
}
