/*
 * Turns one file lookup into a value that can be compared field by field.
 */
#include "fileio/source_state.h"

#include "platform/files/open_folders.h"

bool SourceState::operator==(const SourceState& o) const {
  return found == o.found && size == o.size && lastWrite.dwLowDateTime == o.lastWrite.dwLowDateTime &&
         lastWrite.dwHighDateTime == o.lastWrite.dwHighDateTime;
}

SourceState LookUpSource(const MyCString& path) {
  SourceState state;
  state.found = platform::LookUpFile(path.str(), &state.size, &state.lastWrite) != FALSE;
  // Drops any size or time a failed lookup left, so not-found states compare equal.
  if (!state.found) state = SourceState();
  return state;
}
