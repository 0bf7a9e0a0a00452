/*
 * Compares two jobs by settings and selection, checking the destination's first character
 * separately.
 */
#include "settings/source_path_record.h"

BOOL SourcePathRecord::IsIdentical(const SourcePathRecord& o) const {
  if (!IsEqual(o)) return FALSE;
  if (!DestPath.IsEmpty() && DestPath.GetAt(0) != o.DestPath.GetAt(0)) return FALSE;
  return Selected == o.Selected && Selectable == o.Selectable;
}
