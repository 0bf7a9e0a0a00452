#include "fileio/text_files.h"

#include "platform/files/written_files.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/error_texts.h"
#include "platform/errors/errors.h"
#include "fileio/directories.h"

namespace {

std::atomic<bool> g_diagnostics{false};

void Diagnose(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Diagnose(const char* format, ...) {
  if (!g_diagnostics) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

// Reads `count` bytes from a remote file, in as many calls as it takes; fewer only at its end.
BOOL ReadRemote(FtpRemoteFile* file, BYTE* buffer, DWORD count, DWORD* done) {
  *done = 0;
  while (*done < count) {
    DWORD got = 0;
    if (!file->Read(buffer + *done, count - *done, &got)) return FALSE;
    if (got == 0) break;
    *done += got;
  }
  return TRUE;
}

}  // namespace

void SetStorageDiagnostics(BOOL on) { g_diagnostics = on != FALSE; }
BOOL StorageDiagnosticsOn() { return g_diagnostics ? TRUE : FALSE; }

// ---------------------------------------------------------------- CInFile

CInFile::~CInFile() = default;

BOOL CInFile::FillFromFile(DWORD count) {
  BOOL ok = FALSE;
  if (m_bFTP) {
    DWORD got = 0;
    ok = m_hFtpFile && ReadRemote(m_hFtpFile.get(), m_pBuffer.get(), count, &got);
    m_nInBuffer = got;
  } else {
    UINT got = 0;
    ok = CFile::Read(m_pBuffer.get(), count, &got);
    m_nInBuffer = got;
  }
  // Fewer bytes than the size found at the start: a transfer that broke off (or a file cut
  // meanwhile) is an error, never the end of the file.
  if (ok && m_nInBuffer < count) {
    SetLastError(CXERR_HARD_READ);
    ok = FALSE;
  }
  if (!ok && m_dwReadError == 0) m_dwReadError = GetLastError() ? GetLastError() : static_cast<DWORD>(CXERR_HARD_READ);
  return ok;
}

BOOL CInFile::Init(const MyCString& path) {
  m_bCloseError = FALSE;
  if (m_pBuffer) {
    Diagnose("*** CInFile::Init - Wiederholtes Init\n");
    return SeekToBegin();
  }
  try {
    m_strPath = path;
    m_dwReadError = 0;
    m_nLineCount = 0;
    m_nLongLinePiece = 0;
    m_bLineCut = FALSE;
    m_nPos = 0;
    m_nFileSize = 0;
    m_bAtBegin = TRUE;
    m_bFTP = IsFtpFilePath(path);
    if (!m_bFTP) {
      if (!CFile::Open(path, modeRead | shareDenyWrite) && !CFile::Open(path, modeRead | shareDenyNone)) {
        Abort();
        return FALSE;
      }
      m_nFileSize = GetLength();
      m_nBufferSize = static_cast<DWORD>(std::min<ULONGLONG>(kLocalBufferSize, m_nFileSize));
      m_pBuffer.reset(new BYTE[m_nBufferSize]);
      if (!FillFromFile(m_nBufferSize)) {
        DWORD error = GetLastError();
        if (error == 0) error = CXERR_HARD_READ;
        Abort();
        SetLastError(error);
        return FALSE;
      }
    } else {
      FtpFileAccess* ftp = GetFtpFileAccess();
      ULONGLONG size = 0;
      m_hFtpFile = ftp->OpenRead(path, &size);
      if (!m_hFtpFile) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) Diagnose("*** CInFile::Init: FTP Error %d\n", static_cast<int>(GetLastError()));
        return FALSE;
      }
      m_nFileSize = size;
      m_nBufferSize = static_cast<DWORD>(std::min<ULONGLONG>(kFtpBufferSize, m_nFileSize));
      m_pBuffer.reset(new BYTE[m_nBufferSize]);
      // A failed first read leaves the remote file open until Close.
      if (!FillFromFile(m_nBufferSize)) return FALSE;
    }
    m_nBytesRead = m_nInBuffer;
    m_bEOF = m_nInBuffer == 0;
    return TRUE;
  } catch (const std::bad_alloc&) {
    Abort();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL CInFile::NextFileReadRun() {
  if (!m_pBuffer || m_nBytesRead >= m_nFileSize) {
    m_bEOF = TRUE;
    return FALSE;
  }
  DWORD count = static_cast<DWORD>(std::min<ULONGLONG>(m_nBufferSize, m_nFileSize - m_nBytesRead));
  if (!FillFromFile(count)) {
    m_bEOF = TRUE;
    return FALSE;
  }
  if (m_nInBuffer < count)
    Diagnose("CInFile::NextFileReadRun: %ld statt %ld Bytes gelesen", static_cast<long>(m_nInBuffer), static_cast<long>(count));
  m_nPos = 0;
  m_nBytesRead += m_nInBuffer;
  m_bAtBegin = FALSE;
  m_bEOF = m_nInBuffer == 0;
  return !m_bEOF;
}

void CInFile::ReadLine(MyCString& line) {
  if (m_bEOF) {
    line = "";
    return;
  }
  ++m_nLineCount;
  const size_t kMax = MyCString::kMaxLength;
  std::string out;
  bool cut = false;
  auto scan = [&]() {
    int start = m_nPos;
    const BYTE* buf = m_pBuffer.get();
    while (m_nPos < static_cast<int>(m_nInBuffer) && buf[m_nPos] != 13) ++m_nPos;
    size_t length = static_cast<size_t>(m_nPos - start);
    size_t room = kMax - out.size();
    if (length > room) {
      m_nPos = start + static_cast<int>(room);
      length = room;
      cut = true;
    }
    out.append(reinterpret_cast<const char*>(buf) + start, length);
  };
  scan();
  while (!cut && m_nPos >= static_cast<int>(m_nInBuffer) && NextFileReadRun()) scan();
  if (!cut && m_nPos < static_cast<int>(m_nInBuffer)) {
    ++m_nPos;  // the CR
    if (m_nPos >= static_cast<int>(m_nInBuffer)) NextFileReadRun();
    if (m_nPos < static_cast<int>(m_nInBuffer) && m_pBuffer[m_nPos] == 10) ++m_nPos;
  }
  if (m_nPos >= static_cast<int>(m_nInBuffer)) NextFileReadRun();
  // A piece continues a long line when the one before was cut.
  m_nLongLinePiece = m_bLineCut ? m_nLongLinePiece + 1 : (cut ? 1 : 0);
  m_bLineCut = cut;
  line = MyCString(out);
}

BOOL CInFile::SeekToBegin() {
  if (!m_pBuffer) {
    m_bEOF = TRUE;
    return FALSE;
  }
  if (!m_bAtBegin) {
    DWORD count = static_cast<DWORD>(std::min<ULONGLONG>(m_nFileSize, m_nBufferSize));
    if (m_bFTP) {
      if (m_hFtpFile) m_hFtpFile->Close();
      ULONGLONG size = 0;
      m_hFtpFile = GetFtpFileAccess() ? GetFtpFileAccess()->OpenRead(m_strPath, &size) : nullptr;
      if (!m_hFtpFile || !FillFromFile(count)) {
        m_bEOF = TRUE;
        return FALSE;
      }
    } else if (CFile::Seek(0, begin) != 0 || !FillFromFile(count)) {
      m_bEOF = TRUE;
      return FALSE;
    }
    if (m_nInBuffer < count)
      Diagnose("CInFile::SeekToBegin: %ld statt %ld Bytes gelesen", static_cast<long>(m_nInBuffer), static_cast<long>(count));
    m_nBytesRead = m_nInBuffer;
    m_bAtBegin = TRUE;
  }
  m_nPos = 0;
  m_nLineCount = 0;
  m_nLongLinePiece = 0;
  m_bLineCut = FALSE;
  m_bEOF = m_nInBuffer == 0;
  return TRUE;
}

BOOL CInFile::Close() {
  BOOL ok = TRUE;
  const DWORD readError = m_dwReadError;
  m_dwReadError = 0;
  if (m_bFTP) {
    if (m_hFtpFile) ok = m_hFtpFile->Close();
    m_hFtpFile.reset();
  } else if (m_pBuffer) {
    ok = CFile::Close();
  } else {
    CFile::Abort();
  }
  m_pBuffer.reset();
  m_bCloseError = !ok;
  m_bEOF = TRUE;
  if (readError != 0) {
    SetLastError(readError);
    return FALSE;
  }
  return ok;
}

void CInFile::Abort() {
  if (m_bFTP) {
    if (m_hFtpFile) m_hFtpFile->Close();
    m_hFtpFile.reset();
  } else {
    CFile::Abort();
  }
  m_pBuffer.reset();
  m_bCloseError = FALSE;
  m_bEOF = TRUE;
  m_dwReadError = 0;
}

// ---------------------------------------------------------------- COutFile

COutFile::~COutFile() = default;

BOOL COutFile::Init(const MyCString& path, BOOL append, int bufferSize, BOOL noDirectoryRetry) {
  if (m_bInitialised) {
    Diagnose("*** COutFile::Init - Wiederholtes Init\n");
    return TRUE;
  }
  try {
    m_dwBytesWritten = 0;
    m_bCloseError = FALSE;
    m_strPath = path;
    if (bufferSize > 0 && !m_pBuffer) {
      m_pBuffer.reset(new BYTE[static_cast<size_t>(bufferSize)]);
      m_nBufferSize = static_cast<DWORD>(bufferSize);
      m_nFill = 0;
    }
    m_bFTP = IsFtpFilePath(path);
    m_dwError = 0;
    if (m_bFTP) {
      // Appending appends on the server or fails; a buffered writer opens at its first transfer.
      m_bAppend = append;
      if (!m_pBuffer && !OpenRemote()) return FALSE;
      m_dwError = 0;
    } else {
      UINT mode = modeCreate | modeWrite;
      if (m_bPrivate) mode |= modePrivate;
      if (m_bNewInPlace) mode |= modeNewInPlace;
      if (append) mode |= modeNoTruncate | modeAppend;
      BOOL open = CFile::Open(path, mode | shareDenyWrite) || CFile::Open(path, mode | shareExclusive);
      if (!open && !m_bReplaceOnly) {
        // An existing file that cannot be replaced (its folder is not writable) is written in
        // place; its old tail must not survive a shorter new content.
        open = CFile::Open(path, (append ? (modeWrite | modeAppend) : static_cast<UINT>(modeWrite)) |
                                     (m_bPrivate ? static_cast<UINT>(modePrivate) : 0u));
        if (open && !append && !CFile::SetLength(0)) {
          m_dwError = GetLastError();
          CFile::Abort();
          SetLastError(m_dwError);
          return FALSE;
        }
      }
      if (!open) {
        m_dwError = GetLastError();
        if (!noDirectoryRetry && (m_dwError == ERROR_PATH_NOT_FOUND || m_dwError == ERROR_FILE_NOT_FOUND)) {
          if (!CreateParentDirectory(path)) {
            m_dwError = GetLastError();
            return FALSE;
          }
          return Init(path, append, bufferSize, TRUE);
        }
        SetLastError(m_dwError);
        return FALSE;
      }
      if (append) CFile::SeekToEnd();
    }
    m_dwError = 0;
    m_bInitialised = TRUE;
    SetLastError(m_dwError);
    return TRUE;
  } catch (const std::bad_alloc&) {
    m_dwError = ERROR_NOT_ENOUGH_MEMORY;
    SetLastError(m_dwError);
    return FALSE;
  }
}

BOOL COutFile::OpenRemote() {
  FtpFileAccess* ftp = GetFtpFileAccess();
  m_hFtpFile = !ftp ? nullptr : m_bAppend ? ftp->OpenAppend(m_strPath) : ftp->OpenWrite(m_strPath);
  if (!m_hFtpFile) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) Diagnose("*** COutFile::Init: FTP Error %d\n", static_cast<int>(GetLastError()));
    if (m_dwError == 0) m_dwError = GetLastError() ? GetLastError() : static_cast<DWORD>(CXERR_NO_FTP_ACCESS);
    SetLastError(m_dwError);
    return FALSE;
  }
  return TRUE;
}

BOOL COutFile::WriteRemote(const void* data, DWORD length) {
  if (!m_hFtpFile && !OpenRemote()) return FALSE;
  DWORD done = 0;
  SetLastError(0);
  if (!m_hFtpFile->Write(data, length, &done) || done != length) {
    DWORD error = GetLastError();
    if (error == 0 || error == ERROR_FILE_NOT_FOUND) error = CXERR_DRIVE_ACCESS;
    m_hFtpFile->Close();
    m_hFtpFile.reset();
    m_dwError = error;
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL COutFile::Write(const void* data, UINT length) {
  if (!m_bInitialised) return FALSE;
  if (m_dwError != 0) {
    SetLastError(m_dwError);
    return FALSE;
  }
  if (m_pBuffer) {
    if (m_nFill + static_cast<ULONGLONG>(length) > m_nBufferSize && !Flush()) return FALSE;
    if (length < m_nBufferSize) {
      std::memcpy(m_pBuffer.get() + m_nFill, data, length);
      m_nFill += length;
      m_dwBytesWritten += length;
      return TRUE;
    }
  }
  if (m_bFTP) {
    if (!WriteRemote(data, length)) return FALSE;
  } else if (!SyncWrittenFirst()) {
    return FALSE;
  } else if (!CFile::Write(data, length)) {
    m_dwError = GetLastError();
    return FALSE;
  }
  m_dwBytesWritten += length;
  return TRUE;
}

BOOL COutFile::WriteLine(const MyCString& text) {
  if (!Write(static_cast<LPCTSTR>(text), static_cast<UINT>(text.GetLength()))) return FALSE;
  return Write("\r\n", 2);
}

BOOL WriteStringList(COutFile& out, const CStringList& list, BOOL indent) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    const MyCString text = list.GetNext(pos);
    const bool blank = indent && !text.IsEmpty() && text[0] != '.';
    if (!out.WriteLine(blank ? MyCString(" ") + text : text)) return FALSE;
  }
  return TRUE;
}

BOOL COutFile::SyncWrittenFirst() {
  if (!m_bAfterWrittenFiles || platform::SyncWrittenFileSystems()) return TRUE;
  m_dwError = GetLastError();
  return FALSE;
}

BOOL COutFile::Flush() {
  // A writer that failed keeps saying so, also when nothing waits in the buffer.
  if (m_bInitialised && m_dwError != 0) {
    SetLastError(m_dwError);
    return FALSE;
  }
  if (!m_pBuffer || m_nFill == 0) return TRUE;
  if (!m_bInitialised) return FALSE;
  if (m_bFTP) {
    if (!WriteRemote(m_pBuffer.get(), m_nFill)) return FALSE;
    m_nFill = 0;
    return TRUE;
  }
  if (!SyncWrittenFirst()) return FALSE;
  DWORD fill = m_nFill;
  m_nFill = 0;
  if (!CFile::Write(m_pBuffer.get(), fill)) {
    m_dwError = GetLastError();
    return FALSE;
  }
  return TRUE;
}

BOOL COutFile::Close() {
  bool hadSomething = m_bInitialised || m_pBuffer || m_hFtpFile || IsOpen();
  if (!hadSomething) return m_dwError == 0;
  if (m_pBuffer) {
    Flush();
    m_pBuffer.reset();
    m_nFill = 0;
  }
  if (m_bFTP) {
    if (m_hFtpFile) {
      SetLastError(0);
      if (!m_hFtpFile->Close() && m_dwError == 0)
        m_dwError = GetLastError() ? GetLastError() : static_cast<DWORD>(CXERR_DRIVE_ACCESS);
      m_hFtpFile.reset();
    }
  } else if (m_bInitialised && m_dwError == 0) {
    if (!CFile::Close()) m_dwError = GetLastError() ? GetLastError() : static_cast<DWORD>(CXERR_DRIVE_ACCESS);
  } else {
    CFile::Abort();
  }
  m_bInitialised = FALSE;
  m_bCloseError = FALSE;
  if (m_dwError != 0) {
    SetLastError(m_dwError);
    return FALSE;
  }
  return TRUE;
}
