#pragma once
// The exclusions proposed for a new source path (what Linux desktops keep for themselves: caches
// and thumbnails, the trash, temporary, backup, swap and lock files; on the drive of the Linux
// root the kernel's virtual file systems; the programs' own logs, temporary files, endpoints,
// installed programs and settings store where the source holds them), and re-reading every
// job's exclusion list.
// Lists a job already holds, and lists loaded from a configuration file, are never touched.
#include "platform/afx/cstringlist.h"
#include "shell/shell_state.h"

// Appends the standard patterns for `sourcePath` to `list` (no duplicate check).
void AddStandardExclusions(CStringList& list, const MyCString& sourcePath);

// Re-reads the exclusion list of every stored job from its job key, up to the first empty
// value; then the configuration counts as changed and an open exclusion page shows the lists.
void ReloadExcludeLists(ShellState& state);
