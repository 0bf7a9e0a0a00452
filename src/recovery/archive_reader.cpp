/*
 * Looks an entry up by its exact name in the open archive and turns both ways a read can fail, a
 * false return and a thrown CZipException, into one returned code.
 */
#include "recovery/archive_reader.h"

#include "platform/errors/errors.h"

int ArchiveReader::ReadEntry(const MyCString& name, const Sink& sink, Stored& stored) {
  if (!IsOpen()) return GetErrorCode() ? GetErrorCode() : 46;
  int code = 0;
  try {
    const int index = FindFile(name.str().c_str(), ffCaseSensitive, false);
    if (index < 0) return ERROR_FILE_NOT_FOUND;
    CZipFileHeader header;
    if (GetFileInfo(header, index)) {
      stored.modified = header.GetTime();
      stored.encrypted = header.IsEncrypted();
      stored.mode = header.GetUnixMode();
      stored.owner = header.GetOwner();
      stored.group = header.GetGroup();
      if (header.IsSpecial()) return ERROR_CANT_ACCESS_FILE;
    }
    // Cleared so that a nonzero last error after GetMyCRC throws comes from this read; the
    // exception's own code is mapped only when none was set.
    SetLastError(0);
    SetDataCallback(sink);
    if (!GetMyCRC(index)) code = static_cast<int>(GetLastError());
  } catch (const CZipException& e) {
    code = static_cast<int>(GetLastError());
    if (code == 0) code = MapZipError(e.GetCode());
  } catch (...) {
    code = 46;
  }
  // Reached after exceptions too, so a later read cannot call this caller's sink; the early
  // returns leave before it is set.
  SetDataCallback(nullptr);
  return code;
}

bool ArchiveReader::IsSpecialEntry(const MyCString& name) {
  if (!IsOpen()) return false;
  try {
    const int index = FindFile(name.str().c_str(), ffCaseSensitive, false);
    CZipFileHeader header;
    return index >= 0 && GetFileInfo(header, index) && header.IsSpecial();
  } catch (...) {
    return false;  // the read that follows reports the damage
  }
}
