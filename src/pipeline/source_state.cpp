#include "pipeline/source_state.h"

#include "platform/files/files.h"

bool SourceState::operator==(const SourceState& o) const {
  return found == o.found && size == o.size && lastWrite.dwLowDateTime == o.lastWrite.dwLowDateTime &&
         lastWrite.dwHighDateTime == o.lastWrite.dwHighDateTime;
}

SourceState LookUpSource(const MyCString& path) {
  SourceState state;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(path, &data);
  if (find == INVALID_HANDLE_VALUE) return state;
  FindClose(find);
  state.found = !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  state.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  state.lastWrite = data.ftLastWriteTime;
  return state;
}
