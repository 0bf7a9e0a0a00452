/*
 * Finds a part's media lines without copying them.
 */
#include "pipeline/database_reader_state.h"

const std::vector<MyCString>* DatabaseReaderState::MediaOf(int part) const {
  auto found = externalMedia_.find(part);
  // Points into the map, so SetMedia changes it.
  return found == externalMedia_.end() ? nullptr : &found->second;
}
