#include "browser/folder_index.h"

#include "base/path_strings.h"

namespace {

// `inner` is `outer` or lies below it (paths without a trailing backslash).
bool IsAtOrBelow(const std::string& inner, const std::string& outer) {
  return inner.compare(0, outer.size(), outer) == 0 && (inner.size() == outer.size() || inner[outer.size()] == '\\');
}

}  // namespace

FolderIndex::FolderIndex(BrowserState& browser) : host_(browser.Host) {
  state_.FixedToday = browser.FixedToday.load();
  // Waited for by the person who asked for the restore: no start-up pause, no copy wait.
  scanner_.FirstScan = false;
}

bool FolderIndex::Read(const MyCString& scope) {
  // Only what lies on a disk: the browser's own scan fetches the rest.
  const std::vector<std::string> passedOver = scanner_.ScanFolder(scope, true);
  const std::string inner = GetWithoutTrailingBackslash(scope).str();
  for (const std::string& source : passedOver) {
    const std::string outer = GetWithoutTrailingBackslash(MyCString(source)).str();
    if (IsAtOrBelow(inner, outer) || IsAtOrBelow(outer, inner)) return false;
  }
  return true;
}
