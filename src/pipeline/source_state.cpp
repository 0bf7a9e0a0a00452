/*
 * Snapshots a file's presence, size and write time; a failed lookup is reset to the default state,
 * so leftovers never enter a comparison.
 */
#include "pipeline/source_state.h"

#include "fileio/file_queries.h"

bool SourceState::operator==(const SourceState& o) const {
  return found == o.found && size == o.size && lastWrite.dwLowDateTime == o.lastWrite.dwLowDateTime &&
         lastWrite.dwHighDateTime == o.lastWrite.dwHighDateTime;
}

SourceState LookUpSource(const MyCString& path) {
  SourceState state;
  state.found = LookUpFileState(path, &state.size, &state.lastWrite) != FALSE;
  if (!state.found) state = SourceState();
  return state;
}
