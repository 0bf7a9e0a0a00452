#include "fileio/ftp/ftp_transfers.h"

#include <algorithm>

#include "base/error_texts.h"
#include "base/numbers.h"
#include "base/waits.h"
#include "platform/files/files.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/ftp/ftp_files.h"
#include "fileio/ftp/ftp_internal.h"
#include "fileio/ftp/ftp_paths.h"
#include "fileio/text_files.h"

namespace {

MyCString Remote(const MyCString& path) { return path.Mid(6); }
MyCString Num(DWORD v) { return UIntToString(v); }

void SetProgress(CopyState& st, ULONGLONG remaining, ULONGLONG size) {
  if (!st.progressTarget || size == 0) return;
  double value = st.progressEnd - static_cast<double>(remaining) * (st.progressEnd - st.progressStart) /
                                      static_cast<double>(size);
  st.progressTarget->store(value, std::memory_order_relaxed);
}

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

}  // namespace

BOOL CalculateFileCRC_FTP(const MyCString& pathIn, DWORD& crc, BYTE* buffer, DWORD bufferSize, ULONGLONG* total) {
  MyCString path = pathIn;
  ConvertToFtpSlashes(path);
  CopyState& st = CurrentCopyState();
  const int savedStep = st.stepMarker;
  FtpTraceLine("CalculateFileCRC_FTP(" + path + ")");
  FtpTraceEnter();
  st.stopRequest = 0;
  const unsigned generation = ProgramStopGeneration();
  if (!buffer || bufferSize == 0) {
    FtpTraceLeave();
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD block = std::min<DWORD>(bufferSize, kFtpTransferBlock);
  ULONGLONG remaining = GetFileSize_FTP(path);
  SetLastError(0);
  HINTERNET session = FTPHandle(path, 0, FALSE);
  HINTERNET file = session ? FtpOpenFileA(session, Remote(path), GENERIC_READ, INTERNET_FLAG_RELOAD, 0) : nullptr;
  if (!file) {
    DWORD e = GetFtpError(0);
    if (e == 0) e = ERROR_FILE_NOT_FOUND;
    FtpTraceLeave();
    FtpTraceLine("CalculateFileCRC_FTP(): FileHandle == NULL", TRUE);
    SetLastError(e);
    return FALSE;
  }
  st.stepMarker = savedStep + 1;
  DWORD running = 0xFFFFFFFFu;
  const DWORD* table = GetCRCTable();
  bool stopped = false;
  while (remaining > 0) {
    DWORD n = static_cast<DWORD>(std::min<ULONGLONG>(remaining, block));
    DWORD got = 0;
    SetLastError(0);
    BOOL ok = InternetReadFile(file, buffer, n, &got);
    if (!ok || got < n) {
      DWORD e = ok ? 0 : GetFtpError(0);
      if (e == 0) e = CXERR_READ;
      InternetCloseHandle(file);
      st.stepMarker = savedStep;
      FtpTraceLeave();
      FtpTraceLine("CalculateFileCRC_FTP(): !ReadOK, Error " + Num(e), TRUE);
      SetLastError(e);
      return FALSE;
    }
    remaining -= got;
    UpdateCRC(got, running, buffer, table);
    if (total) *total += got;
    if (st.afterBlock) st.afterBlock(st);
    if (copy_detail::StopWanted(st, generation)) {
      stopped = true;
      break;
    }
  }
  crc = ~running;
  st.stepMarker = savedStep + 2;
  InternetCloseHandle(file);
  st.stepMarker = savedStep;
  FtpTraceLeave();
  if (stopped) {
    // The CRC of a part of the file must never pass for the file's.
    FtpTraceLine("CalculateFileCRC_FTP(): Break, Error = " + Num(ERROR_CANCELLED));
    SetLastError(ERROR_CANCELLED);
    return FALSE;
  }
  FtpTraceLine("CalculateFileCRC_FTP(): OK");
  SetLastError(0);
  return TRUE;
}

BOOL CopyFileFTP(const MyCString& sourceIn, const MyCString& destinationIn, BYTE* buffer, DWORD bufferSize,
                 ULONGLONG* counter, HINTERNET session) {
  MyCString source = sourceIn, destination = destinationIn;
  const bool srcFtp = IsFTPPath(source) != FALSE;
  const bool dstFtp = IsFTPPath(destination) != FALSE;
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
  CopyState& st = CurrentCopyState();
  const int savedStep = st.stepMarker;
  const DWORD block = std::min<DWORD>(bufferSize, kFtpTransferBlock);
  const DWORD* table = GetCRCTable();
  const unsigned generation = ProgramStopGeneration();
  const bool sameConnection = srcFtp && dstFtp && source.Left(6) == destination.Left(6);
  HINTERNET handed = session;

  for (;;) {
    // 1, 2: the sessions of this pass.
    HINTERNET srcSession = nullptr, dstSession = nullptr;
    bool srcOwn = false, dstOwn = false;
    if (srcFtp) {
      srcSession = handed ? handed : FTPHandle(source, 0, FALSE);
      srcOwn = !handed;
      if (!srcSession) {
        DWORD e = GetLastError();
        FtpTraceLeave();
        FtpTraceLine("CopyFileFTP(): QuellSessionHandle == NULL, Error " + Num(e), TRUE);
        SetLastError(e);
        return FALSE;
      }
    }
    if (dstFtp) {
      if (handed && !srcFtp) {
        dstSession = handed;
      } else {
        dstSession = FTPHandle(destination, sameConnection ? 1 : 0, FALSE);
        dstOwn = true;
      }
      if (!dstSession) {
        DWORD e = GetLastError();
        FtpTraceLeave();
        FtpTraceLine("CopyFileFTP(): ZielSessionHandle == NULL, Error " + Num(e), TRUE);
        SetLastError(e);
        return FALSE;
      }
    }

    // 3.
    st.stopRequest = 0;
    if (st.crcSwitch) st.crcResult = 0;
    DWORD running = 0xFFFFFFFFu;
    ULONGLONG size = 0;
    DWORD error = 0;
    bool done = false, stopped = false, dstOpened = false;
    HINTERNET tmpSrc = nullptr, tmpDst = nullptr;
    HINTERNET hSrc = nullptr, hDst = nullptr;
    HINTERNET srcUsed = srcSession;
    HINTERNET dstUsed = dstSession;
    CFile inLocal;
    COutFile outLocal;
    copy_detail::TargetBefore before;

    do {
      // 4. The source.
      if (srcFtp) {
        if (!ListedSize(source, size)) {
          error = GetLastError();
          break;
        }
        Opened o = OpenRemote(srcUsed, source, GENERIC_READ);
        TraceOpen(o, "QuellFileHandle", "");
        if (!o.handle && o.error == ERROR_FTP_TRANSFER_IN_PROGRESS) {
          tmpSrc = GetTemporarySessionHandle(source);
          if (tmpSrc) {
            srcUsed = tmpSrc;
            o = OpenRemote(srcUsed, source, GENERIC_READ);
            TraceOpen(o, "QuellFileHandle", "(Private) ");
          }
        }
        for (int i = 0; !o.handle && i < 3; ++i) {
          WaitMilliseconds(200);
          o = OpenRemote(srcUsed, source, GENERIC_READ);
          TraceOpen(o, "QuellFileHandle", "(Open Retry) ");
        }
        if (!o.handle) {
          error = o.error;
          break;
        }
        hSrc = o.handle;
      } else {
        if (!inLocal.Open(source, CFile::modeRead | CFile::shareDenyNone)) {
          DWORD e = GetLastError();
          error = (e == 0 || e == ERROR_PATH_NOT_FOUND) ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : e;
          break;
        }
        size = inLocal.GetLength();
      }
      // 5.
      st.stepMarker = savedStep + 1;

      // 6. The destination.
      if (dstFtp) {
        Opened o = OpenRemote(dstUsed, destination, GENERIC_WRITE);
        TraceOpen(o, "ZielFileHandle", "");
        if (!o.handle && o.error == ERROR_FTP_TRANSFER_IN_PROGRESS) {
          tmpDst = GetTemporarySessionHandle(destination);
          if (tmpDst) {
            dstUsed = tmpDst;
            o = OpenRemote(dstUsed, destination, GENERIC_WRITE);
            TraceOpen(o, "ZielFileHandle", "(Private) ");
          }
        }
        if (!o.handle) {
          // The directories are made on the thread's primary session; a source read on that
          // session of the same server is set aside meanwhile and opened again.
          bool reopenSource = sameConnection && hSrc && srcUsed == FTPHandle(destination, 0, TRUE);
          if (reopenSource) {
            InternetCloseHandle(hSrc);
            hSrc = nullptr;
          }
          // The folder's success says nothing of the copy: its retry budget runs on.
          const int retries = FtpRetryCounter();
          const int made = FTP_mkdir_R(destination, 0);
          FtpRetryCounter() = retries;
          if (made < 0) {
            o.error = GetLastError() ? GetLastError() : o.error;
            FtpTraceLine("CopyFileFTP(): FTP_mkdir_R() not possible, Error " + Num(o.error), TRUE);
          } else {
            o = OpenRemote(dstUsed, destination, GENERIC_WRITE);
            if (o.handle)
              FtpTraceLine("CopyFileFTP(): FtpOpenFile() after FTP_mkdir_R() OK");
            else
              FtpTraceLine("CopyFileFTP(): FtpOpenFile() after FTP_mkdir_R() not possible, Error " + Num(o.error), TRUE);
          }
          if (reopenSource) {
            Opened s = OpenRemote(srcUsed, source, GENERIC_READ);
            TraceOpen(s, "QuellFileHandle", "");
            if (!s.handle) {
              if (o.handle) {
                InternetCloseHandle(o.handle);
                FtpDeleteFileA(dstUsed, Remote(destination));
              }
              error = s.error;
              break;
            }
            hSrc = s.handle;
          }
        }
        for (int i = 0; !o.handle && i < 3; ++i) {
          WaitMilliseconds(200);
          o = OpenRemote(dstUsed, destination, GENERIC_WRITE);
          if (o.handle)
            FtpTraceLine("CopyFileFTP()... (Open Retry) ZielFileHandle != NULL");
          else
            FtpTraceLine("CopyFileFTP()... (Open Retry) ZielFileHandle == NULL, Error " + Num(o.error), TRUE);
        }
        if (!o.handle) {
          error = o.error;
          break;
        }
        hDst = o.handle;
        dstOpened = true;
        FtpTraceLine("CopyFileFTP(): ZielFileHandle != NULL");
      } else {
        before = copy_detail::NoteTarget(destination);
        if (before.existed) SetFileAttribute(destination, 0, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        if (!outLocal.Init(destination, FALSE, 300000)) {
          DWORD e = GetLastError();
          error = (e == 0 || e == ERROR_FILE_NOT_FOUND) ? static_cast<DWORD>(CXERR_DRIVE_ACCESS) : e;
          outLocal.Abort();
          copy_detail::RemovePartialTarget(destination, before);
          break;
        }
        dstOpened = true;
      }

      // 7. The blocks.
      ULONGLONG remaining = size;
      bool failed = false;
      // A server file ends where its transfer ends: its size may come from a listing made a
      // moment ago, and the file may have grown or shrunk since.
      bool atEnd = !srcFtp;
      while (remaining > 0 || !atEnd) {
        st.stepMarker = savedStep + 2;
        DWORD n = remaining > 0 ? static_cast<DWORD>(std::min<ULONGLONG>(remaining, block)) : block;
        DWORD got = 0;
        BOOL ok;
        SetLastError(0);
        if (srcFtp) {
          ok = InternetReadFile(hSrc, buffer, n, &got);
          if (!ok) {
            error = GetFtpError(0);
            FtpTraceLine("InternetReadFile(): Error " + Num(error), TRUE);
          }
        } else {
          UINT g = 0;
          ok = inLocal.Read(buffer, n, &g);
          got = g;
          if (!ok) error = GetLastError();
        }
        if (ok && srcFtp && got < n) {
          // The transfer ended here (a broken one fails the read): the file is this long.
          atEnd = true;
          size = size - remaining + got;
          remaining = n = got;
          if (got == 0) break;
        } else if (ok && remaining == 0) {  // beyond the listed size
          size += got;
          remaining = got;
        }
        if (!ok || got < n) {
          if (ok) error = 0;
          if (error == 0) error = CXERR_READ;
          failed = true;
          break;
        }
        st.stepMarker = savedStep + 3;
        remaining -= n;
        BOOL written;
        if (dstFtp) {
          DWORD put = 0;
          SetLastError(0);
          written = InternetWriteFile(hDst, buffer, n, &put) && put == n;
          if (!written) {
            error = GetFtpError(0);
            FtpTraceLine("InternetWriteFile(): Error " + Num(error), TRUE);
          }
        } else {
          written = outLocal.Write(buffer, n);
          for (int retry = 0; !written && retry < 2; ++retry) {
            DWORD e = GetLastError();
            if (e != 0 && e != ERROR_FILE_NOT_FOUND) break;
            WaitMilliseconds(10);
            written = outLocal.Write(buffer, n);
          }
          if (!written) error = GetLastError();
        }
        if (!written) {
          if (error == 0 || error == ERROR_FILE_NOT_FOUND) error = CXERR_DRIVE_ACCESS;
          failed = true;
          break;
        }
        if (counter) *counter += n;
        st.activity = 1;
        SetProgress(st, remaining, size);
        if (st.crcSwitch) UpdateCRC(n, running, buffer, table);
        if (st.afterBlock) st.afterBlock(st);
        if (copy_detail::StopWanted(st, generation)) {
          stopped = true;
          break;
        }
      }
      if (failed) break;

      // 8. Close both sides; a destination counts only when it was confirmed complete.
      if (srcFtp) {
        InternetCloseHandle(hSrc);
        hSrc = nullptr;
      } else {
        inLocal.Close();
      }
      if (dstFtp) {
        SetLastError(0);
        BOOL closed = InternetCloseHandle(hDst);
        hDst = nullptr;
        if (!closed && !stopped) {
          error = GetFtpError(0);
          if (error == 0) error = CXERR_DRIVE_ACCESS;
          FtpTraceLine("InternetWriteFile(): Error " + Num(error), TRUE);
          break;
        }
      } else if (stopped) {
        outLocal.Abort();
      } else if (!outLocal.Close()) {
        error = GetLastError() ? GetLastError() : static_cast<DWORD>(CXERR_DRIVE_ACCESS);
        break;
      }
      st.stepMarker = savedStep + 4;
      if (st.crcSwitch) st.crcResult = ~running;
      if (stopped) {
        st.stopRequest = 2;
        error = ERROR_CANCELLED;
      }
      done = true;
    } while (false);

    // 9. End of the pass.
    if (hSrc) InternetCloseHandle(hSrc);
    if (!srcFtp) inLocal.Abort();
    if (hDst) InternetCloseHandle(hDst);
    if (!done || stopped) {
      FtpTraceLine("CopyFileFTP(): Break, Error = " + Num(error));
      if (dstOpened) {
        if (dstFtp) {
          FtpDeleteFileA(dstUsed, Remote(destination));
        } else {
          outLocal.Abort();
          copy_detail::RemovePartialTarget(destination, before);
        }
      }
      if (st.crcSwitch) st.crcResult = 0;
    }
    if (tmpSrc) CloseFTPSessionHandle(tmpSrc);
    if (tmpDst) CloseFTPSessionHandle(tmpDst);
    st.progressTarget = nullptr;

    // 10.
    if (done && !stopped) {
      FtpTraceLeave();
      FtpTraceLine("CopyFileFTP(): OK");
      FtpRetryCounter() = 0;
      SetLastError(0);
      return TRUE;
    }
    if (stopped) {
      // The user's stop is no success: the destination is gone and the caller learns why.
      FtpTraceLeave();
      SetLastError(ERROR_CANCELLED);
      return FALSE;
    }
    if (error == ERROR_FILE_NOT_FOUND) {
      FtpTraceLeave();
      FtpTraceLine("CopyFileFTP(): File not found");
      SetLastError(error);
      return FALSE;
    }
    if (!IsRetryableFtpError(error)) {
      FtpTraceLeave();
      FtpTraceLine("CopyFileFTP(): Error " + Num(error), TRUE);
      SetLastError(error);
      return FALSE;
    }
    if (++FtpRetryCounter() > 3) {
      FtpTraceLeave();
      FtpTraceLine("CopyFileFTP(): Retry Limit Exceeded", TRUE);
      SetLastError(error);
      return FALSE;
    }
    FtpTraceLine("CopyFileFTP(): Error " + Num(error) + " - Retry", TRUE);
    if (srcOwn && srcSession && !CloseFTPSessionHandle(srcSession))
      FtpTraceLine("CopyFileFTP()... Error " + Num(GetLastError()) + " closing Source Session Handle", TRUE);
    if (dstOwn && dstSession && !CloseFTPSessionHandle(dstSession))
      FtpTraceLine("CopyFileFTP()... Error " + Num(GetLastError()) + " closing Dest Session Handle", TRUE);
    // The caller's session may be the broken one: the next pass takes sessions of its own.
    handed = nullptr;
    WaitMilliseconds(100);
  }
}
