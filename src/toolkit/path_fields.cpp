#include "toolkit/path_fields.h"

#include <map>

#include "fileio/screen_paths.h"
#include "platform/ui/wnd.h"

namespace {

// The stored form each field was last given. Handles are never reused in a process, so an
// entry of a closed window is never met again.
std::map<HWND, MyCString>& KnownPaths() {
  static std::map<HWND, MyCString> known;
  return known;
}

}  // namespace

void SetPathField(CWnd* field, const MyCString& path) {
  if (!field) return;
  KnownPaths()[field->GetSafeHwnd()] = path;
  field->SetWindowText(ScreenPathOf(path));
}

BOOL ReadPathField(const CWnd* field, MyCString* path) {
  path->Empty();
  if (!field) return TRUE;
  MyCString text;
  field->GetWindowText(text);
  const auto known = KnownPaths().find(field->GetSafeHwnd());
  if (StoredPathOf(text, path, known == KnownPaths().end() ? MyCString() : known->second)) return TRUE;
  *path = text;
  return FALSE;
}

MyCString PathFieldValue(const CWnd* field) {
  MyCString path;
  ReadPathField(field, &path);
  return path;
}
