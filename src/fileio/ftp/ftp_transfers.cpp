#include "fileio/ftp/ftp_transfers.h"

#include <algorithm>

#include "base/error_texts.h"
#include "base/numbers.h"
#include "base/waits.h"
#include "platform/files/files.h"
#include "fileio/copy_endpoints.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/file_system.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_files.h"
#include "fileio/ftp/ftp_internal.h"
#include "fileio/ftp/ftp_paths.h"
#include "fileio/text_files.h"

namespace {

// A download arrives in network blocks: its local target collects them in a buffer of this size.
constexpr int kLocalTargetBuffer = 300000;

// One side of an open attempt: the handle, or null with the classified error.
struct Opened {
  HINTERNET handle = nullptr;
  DWORD error = 0;
};

Opened OpenRemote(HINTERNET session, const MyCString& path, DWORD access) {
  Opened o;
  SetLastError(0);
  o.handle = session ? FtpOpenFileA(session, Remote(path), access, 0, 0) : nullptr;
  if (!o.handle) {
    o.error = GetFtpError(0);
    if (o.error == 0) o.error = ERROR_INVALID_HANDLE;
  }
  return o;
}

// "CopyFileFTP()... <what> != NULL" or the failure lines ("File not found" is no error line).
void TraceOpen(const Opened& o, const char* what, const char* prefix) {
  MyCString name(what);
  if (o.handle) {
    FtpTraceLine(MyCString("CopyFileFTP()... ") + prefix + name + " != NULL");
  } else if (o.error == ERROR_FILE_NOT_FOUND) {
    FtpTraceLine(MyCString("CopyFileFTP(): ") + prefix + name + " == NULL, File not found");
  } else {
    FtpTraceLine(MyCString("CopyFileFTP(): ") + prefix + name + " == NULL, Error " + Num(o.error), TRUE);
  }
}

// The size of a server file, from a listing of its folder made a moment ago when there is one:
// a download of every file of a folder asks the server once, not once per file. The copy reads
// to the end of the transfer, so a size that changed since only moves the progress display.
// FALSE with the error (2 for a missing file).
bool ListedSize(const MyCString& path, ULONGLONG& size) {
  WIN32_FIND_DATAA fd;
  HINTERNET h = FtpFindFirst(path, fd, 0);
  DWORD e = GetLastError();
  if (!h) {
    SetLastError(e ? e : static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    return false;
  }
  size = (static_cast<ULONGLONG>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
  FtpFindClose(h);
  SetLastError(0);
  return true;
}

// Opens on `*session`, or on a private session of its own (kept in `*privateSession`) when that
// one carries another transfer.
Opened OpenOnSession(const MyCString& path, DWORD access, const char* what, HINTERNET* session,
                     HINTERNET* privateSession) {
  Opened o = OpenRemote(*session, path, access);
  TraceOpen(o, what, "");
  if (!o.handle && o.error == ERROR_FTP_TRANSFER_IN_PROGRESS) {
    *privateSession = GetTemporarySessionHandle(path);
    if (*privateSession) {
      *session = *privateSession;
      o = OpenRemote(*session, path, access);
      TraceOpen(o, what, "(Private) ");
    }
  }
  return o;
}

}  // namespace

namespace {

void SaySessionError(const char* what, DWORD e) {
  FtpTraceLine(MyCString("CopyFileFTP()... Error ") + Num(e) + what, TRUE);
}

// A file on the server read from its start; its size comes from a listing and the file ends
// where its transfer ends.
class FtpSource : public CopySource {
 public:
  FtpSource(const MyCString& path, HINTERNET session) : path_(path), used_(session) {}
  ~FtpSource() override {
    Close();
    if (private_) CloseFTPSessionHandle(private_);
  }

  bool Open(ULONGLONG* size) override {
    // A folder listed a moment ago on the session tells the size without asking the server.
    if (!(used_ && platform::inet::ListedFileSize(used_, Remote(path_), size)) && !ListedSize(path_, *size))
      return false;
    Opened o = OpenOnSession(path_, GENERIC_READ, "QuellFileHandle", &used_, &private_);
    for (int i = 0; !o.handle && i < 3; ++i) {
      WaitMilliseconds(200);
      o = OpenRemote(used_, path_, GENERIC_READ);
      TraceOpen(o, "QuellFileHandle", "(Open Retry) ");
    }
    file_ = o.handle;
    SetLastError(o.error);
    return file_ != nullptr;
  }

  bool Read(BYTE* buffer, DWORD count, DWORD* got) override {
    if (InternetReadFile(file_, buffer, count, got)) return true;
    const DWORD error = GetFtpError(0);
    FtpTraceLine("InternetReadFile(): Error " + Num(error), TRUE);
    SetLastError(error);
    return false;
  }
  bool EndsWithTransfer() const override { return true; }
  void Close() override {
    if (file_) InternetCloseHandle(file_);
    file_ = nullptr;
  }

  // A target on the same server creates its folders on the thread's session: the source's
  // transfer on that session is set aside meanwhile and opened again afterwards.
  bool ReadsOn(HINTERNET session) const { return file_ && used_ == session; }
  bool Reopen() {
    Opened o = OpenRemote(used_, path_, GENERIC_READ);
    TraceOpen(o, "QuellFileHandle", "");
    file_ = o.handle;
    SetLastError(o.error);
    return file_ != nullptr;
  }

 private:
  MyCString path_;
  HINTERNET used_;
  HINTERNET private_ = nullptr;
  HINTERNET file_ = nullptr;
};

// A file on the server written from its start; complete only when the server confirms the
// transfer at its close. Missing folders are created.
class FtpTarget : public CopyTarget {
 public:
  FtpTarget(const MyCString& path, HINTERNET session, FtpSource* sameServerSource)
      : path_(path), used_(session), source_(sameServerSource) {}
  ~FtpTarget() override {
    if (file_) InternetCloseHandle(file_);
    if (private_) CloseFTPSessionHandle(private_);
  }

  bool Open() override {
    Opened o = OpenOnSession(path_, GENERIC_WRITE, "ZielFileHandle", &used_, &private_);
    if (!o.handle && !MakeFoldersAndOpen(o)) return false;
    for (int i = 0; !o.handle && i < 3; ++i) {
      WaitMilliseconds(200);
      o = OpenRemote(used_, path_, GENERIC_WRITE);
      if (o.handle)
        FtpTraceLine("CopyFileFTP()... (Open Retry) ZielFileHandle != NULL");
      else
        FtpTraceLine("CopyFileFTP()... (Open Retry) ZielFileHandle == NULL, Error " + Num(o.error), TRUE);
    }
    if (!o.handle) {
      SetLastError(o.error);
      return false;
    }
    file_ = o.handle;
    opened_ = true;
    FtpTraceLine("CopyFileFTP(): ZielFileHandle != NULL");
    return true;
  }

  bool Write(const BYTE* data, DWORD count) override {
    DWORD put = 0;
    SetLastError(0);
    if (InternetWriteFile(file_, data, count, &put) && put == count) return true;
    DWORD error = GetFtpError(0);
    FtpTraceLine("InternetWriteFile(): Error " + Num(error), TRUE);
    RecodeFileError(error == 0 || error == ERROR_FILE_NOT_FOUND ? static_cast<DWORD>(CXERR_DRIVE_ACCESS) : error);
    return false;
  }

  bool Close() override {
    SetLastError(0);
    const BOOL closed = InternetCloseHandle(file_);
    file_ = nullptr;
    if (closed) return true;
    // The server did not confirm the transfer: the file is not complete.
    DWORD error = GetFtpError(0);
    if (error == 0) error = CXERR_DRIVE_ACCESS;
    FtpTraceLine("InternetWriteFile(): Error " + Num(error), TRUE);
    SetLastError(error);
    return false;
  }

  void Discard() override {
    LastErrorKeeper keep;
    if (file_) InternetCloseHandle(file_);
    file_ = nullptr;
    if (opened_) FtpDeleteFileA(used_, Remote(path_));
  }

 private:
  // The server refuses a file in a missing folder: the folders are made on the thread's
  // primary session and the file is opened again. FALSE when the source could not go on.
  bool MakeFoldersAndOpen(Opened& o) {
    const bool reopenSource = source_ && source_->ReadsOn(FTPHandle(path_, 0, TRUE));
    if (reopenSource) source_->Close();
    // The folder's success says nothing of the copy: its retry budget runs on.
    const int retries = FtpRetryCounter();
    const int made = FTP_mkdir_R(path_, 0);
    FtpRetryCounter() = retries;
    if (made < 0) {
      o.error = GetLastError() ? GetLastError() : o.error;
      FtpTraceLine("CopyFileFTP(): FTP_mkdir_R() not possible, Error " + Num(o.error), TRUE);
    } else {
      o = OpenRemote(used_, path_, GENERIC_WRITE);
      if (o.handle)
        FtpTraceLine("CopyFileFTP(): FtpOpenFile() after FTP_mkdir_R() OK");
      else
        FtpTraceLine("CopyFileFTP(): FtpOpenFile() after FTP_mkdir_R() not possible, Error " + Num(o.error), TRUE);
    }
    if (!reopenSource || source_->Reopen()) return true;
    const DWORD e = GetLastError();
    if (o.handle) {
      InternetCloseHandle(o.handle);
      FtpDeleteFileA(used_, Remote(path_));
    }
    o.handle = nullptr;
    SetLastError(e);
    return false;
  }

  MyCString path_;
  HINTERNET used_;
  FtpSource* source_;
  HINTERNET private_ = nullptr;
  HINTERNET file_ = nullptr;
  bool opened_ = false;
};

}  // namespace

BOOL CopyFileFTP(const MyCString& sourceIn, const MyCString& destinationIn, BYTE* buffer, DWORD bufferSize,
                 ULONGLONG* counter, HINTERNET session) {
  MyCString source = sourceIn, destination = destinationIn;
  const bool srcFtp = !FileSystemFor(source).Characteristics().systemPaths;
  const bool dstFtp = !FileSystemFor(destination).Characteristics().systemPaths;
  if (srcFtp) ConvertToFtpSlashes(source);
  if (dstFtp) ConvertToFtpSlashes(destination);
  if (srcFtp) FtpTraceLine("CopyFileFTP(" + source + ", ...)");
  if (dstFtp) FtpTraceLine("CopyFileFTP(..., " + destination + ")");
  FtpTraceEnter();
  if (!buffer || bufferSize == 0) {
    FtpTraceLeave();
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD block = std::min<DWORD>(bufferSize, kFtpTransferBlock);
  const bool sameConnection = srcFtp && dstFtp && source.Left(6) == destination.Left(6);
  HINTERNET handed = session;
  HINTERNET srcOwn = nullptr, dstOwn = nullptr;

  // One pass: the sessions, both ends and the loop; a lost connection starts it again.
  auto pass = [&](bool* final) -> DWORD {
    *final = true;
    HINTERNET srcSession = nullptr, dstSession = nullptr;
    srcOwn = dstOwn = nullptr;
    if (srcFtp) {
      srcSession = handed ? handed : FTPHandle(source, 0, FALSE);
      if (!handed) srcOwn = srcSession;
      if (!srcSession) {
        const DWORD e = GetLastError();
        FtpTraceLeave();
        FtpTraceLine("CopyFileFTP(): QuellSessionHandle == NULL, Error " + Num(e), TRUE);
        return e ? e : static_cast<DWORD>(ERROR_INVALID_HANDLE);
      }
    }
    if (dstFtp) {
      if (handed && !srcFtp) {
        dstSession = handed;
      } else {
        dstSession = FTPHandle(destination, sameConnection ? 1 : 0, FALSE);
        dstOwn = dstSession;
      }
      if (!dstSession) {
        const DWORD e = GetLastError();
        FtpTraceLeave();
        FtpTraceLine("CopyFileFTP(): ZielSessionHandle == NULL, Error " + Num(e), TRUE);
        return e ? e : static_cast<DWORD>(ERROR_INVALID_HANDLE);
      }
    }
    bool stopped = false;
    BOOL copied;
    DWORD error = 0;
    {
      std::unique_ptr<FtpSource> ftpSource = srcFtp ? std::make_unique<FtpSource>(source, srcSession) : nullptr;
      std::unique_ptr<CopySource> localSource = srcFtp ? nullptr : MakeLocalSource(source);
      std::unique_ptr<CopyTarget> target;
      if (dstFtp) target = std::make_unique<FtpTarget>(destination, dstSession, sameConnection ? ftpSource.get() : nullptr);
      else target = MakeLocalTarget(destination, true, kLocalTargetBuffer, srcFtp ? MyCString() : source);
      CopySource& from = srcFtp ? static_cast<CopySource&>(*ftpSource) : *localSource;
      copied = CopyBetween(from, *target, buffer, block, counter, FALSE, &stopped);
      error = GetLastError();
    }  // the ends close their private sessions here
    if (copied) {
      FtpTraceLeave();
      FtpTraceLine("CopyFileFTP(): OK");
      return 0;
    }
    FtpTraceLine("CopyFileFTP(): Break, Error = " + Num(error));
    if (stopped) {
      FtpTraceLeave();
      return ERROR_CANCELLED;
    }
    if (error == ERROR_FILE_NOT_FOUND) {
      FtpTraceLeave();
      FtpTraceLine("CopyFileFTP(): File not found");
      return error;
    }
    *final = false;
    return error;
  };
  // Before another pass the sessions of this one are closed: the caller's may be the broken
  // one, so the next pass takes sessions of its own.
  auto closeSessions = [&] {
    if (srcOwn && !CloseFTPSessionHandle(srcOwn)) SaySessionError(" closing Source Session Handle", GetLastError());
    if (dstOwn && !CloseFTPSessionHandle(dstOwn)) SaySessionError(" closing Dest Session Handle", GetLastError());
    handed = nullptr;
  };
  return WithFtpRetries("CopyFileFTP", pass, closeSessions);
}
