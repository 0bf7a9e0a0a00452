/*
 * Pairs the thread's last error with the reply a server gave to it, in one record per thread.
 * BeginFileOperation clears the record, SetFileError fills it, and TakeFileError hands the reply
 * out once, if the codes still agree. LastErrorKeeper saves both and puts them back after cleanup.
 */
#include "fileio/file_system.h"

#include "platform/errors/errors.h"

namespace {

// The thread's last failure with the reply a server gave to it; the reply counts only while the
// thread's last error is still `code`.
struct ThreadFailure {
  DWORD code = 0;
  MyCString reply;
};

ThreadFailure& Failure() {
  thread_local ThreadFailure failure;
  return failure;
}

}  // namespace

FileError TakeFileError() {
  FileError error;
  error.code = GetLastError();
  ThreadFailure& f = Failure();
  if (error.code != 0 && error.code == f.code) error.serverReply = f.reply;
  f.reply.Empty();
  return error;
}

void BeginFileOperation() {
  ThreadFailure& f = Failure();
  f.code = 0;
  f.reply.Empty();
}

void SetFileError(DWORD code, const MyCString& reply) {
  ThreadFailure& f = Failure();
  f.code = code;
  f.reply = reply;
  SetLastError(code);
}

void RecodeFileError(DWORD code) {
  ThreadFailure& f = Failure();
  // Compared before the last error changes: a reply left by an earlier failure would otherwise be
  // attached to the new code.
  if (f.code == GetLastError()) f.code = code;
  SetLastError(code);
}

FileStatus FileStatus::Of(const WIN32_FIND_DATAA& d) {
  FileStatus s;
  s.name = d.cFileName;
  s.size = (static_cast<ULONGLONG>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  s.lastWrite = d.ftLastWriteTime;
  s.lastAccess = d.ftLastAccessTime;
  s.attributes = d.dwFileAttributes;
  return s;
}

LastErrorKeeper::LastErrorKeeper() { Keep(); }
LastErrorKeeper::~LastErrorKeeper() {
  ThreadFailure& f = Failure();
  f.code = replyCode_;
  f.reply = reply_;
  SetLastError(error_);
}
void LastErrorKeeper::Keep() {
  error_ = GetLastError();
  replyCode_ = Failure().code;
  reply_ = Failure().reply;
}
