#pragma once
// The exclusions proposed for a new source path (temporary and backup files, page and
// hibernation files, locked registry hives, recycle bins, index databases, and on the drive of
// the Linux root the kernel's virtual file systems), and re-reading every job's exclusion list.
#include "platform/afx/cstringlist.h"
#include "shell/shell_state.h"

// Appends the standard patterns for `sourcePath` to `list` (no duplicate check).
void AddStandardExclusions(CStringList& list, const MyCString& sourcePath);

// Re-reads the exclusion list of every stored job from its job key, up to the first empty
// value; then the configuration counts as changed and an open exclusion page shows the lists.
void ReloadExcludeLists(ShellState& state);
