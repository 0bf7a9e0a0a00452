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

// Reads `count` bytes, in as many calls as it takes (a remote file delivers what has arrived);
// fewer only at its end.
BOOL ReadFully(FileHandle* file, BYTE* buffer, DWORD count, DWORD* done) {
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
  DWORD got = 0;
  BOOL ok = m_file && ReadFully(m_file.get(), m_pBuffer.get(), count, &got);
  m_nInBuffer = got;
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
    FileSystem& fs = FileSystemFor(path);
    m_bFTP = !fs.Characteristics().systemPaths;
    ULONGLONG size = 0;
    m_file = fs.OpenRead(path, ReadPurpose::kPlain, &size).Take<FileHandle>();
    if (!m_file) {
      if (m_bFTP && GetLastError() != ERROR_FILE_NOT_FOUND)
        Diagnose("*** CInFile::Init: FTP Error %d\n", static_cast<int>(GetLastError()));
      return FALSE;
    }
    m_nFileSize = size;
    m_nBufferSize = static_cast<DWORD>(std::min<ULONGLONG>(m_bFTP ? kFtpBufferSize : kLocalBufferSize, m_nFileSize));
    m_pBuffer.reset(new BYTE[m_nBufferSize]);
    if (!FillFromFile(m_nBufferSize)) {
      // A failed first read leaves a remote file open until Close.
      if (m_bFTP) return FALSE;
      LastErrorKeeper keep;
      Abort();
      return FALSE;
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
  // Read into the line's own buffer: a reader of millions of lines keeps one allocation.
  std::string& out = line.str();
  out.clear();
  bool cut = false;
  auto scan = [&]() {
    int start = m_nPos;
    const BYTE* buf = m_pBuffer.get();
    const void* cr = m_nPos < static_cast<int>(m_nInBuffer)
                         ? std::memchr(buf + m_nPos, 13, m_nInBuffer - static_cast<DWORD>(m_nPos))
                         : nullptr;
    m_nPos = cr ? static_cast<int>(static_cast<const BYTE*>(cr) - buf) : std::max(m_nPos, static_cast<int>(m_nInBuffer));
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
}

BOOL CInFile::SeekToBegin() {
  if (!m_pBuffer) {
    m_bEOF = TRUE;
    return FALSE;
  }
  if (!m_bAtBegin) {
    DWORD count = static_cast<DWORD>(std::min<ULONGLONG>(m_nFileSize, m_nBufferSize));
    // The file is opened anew: a transfer cannot go back.
    if (m_file) m_file->Close();
    ULONGLONG size = 0;
    m_file = FileSystemFor(m_strPath).OpenRead(m_strPath, ReadPurpose::kPlain, &size).Take<FileHandle>();
    if (!m_file || !FillFromFile(count)) {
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
  if (m_file) ok = m_file->Close();
  m_file.reset();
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
  if (m_file) m_file->Abort();
  m_file.reset();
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
    FileSystem& fs = FileSystemFor(path);
    m_bFTP = !fs.Characteristics().systemPaths;
    m_dwError = 0;
    m_bAppend = append;
    if (m_bFTP) {
      // Appending appends on the server or fails; a buffered writer opens at its first transfer.
      if (!m_pBuffer && !OpenRemote()) return FALSE;
      m_dwError = 0;
    } else {
      m_bKeptSame = FALSE;
      m_mayDiffer.clear();
      m_nSame = 0;
      ULONGLONG size = 0;
      if (!append && !m_strKeepIfSame.IsEmpty() && FileSystemFor(m_strKeepIfSame).Characteristics().cheapReadBack)
        m_same = FileSystemFor(m_strKeepIfSame).OpenRead(m_strKeepIfSame, ReadPurpose::kPlain, &size).Take<FileHandle>();
      if (!m_same && !OpenLocal(noDirectoryRetry)) return FALSE;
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

BOOL COutFile::OpenLocal(BOOL noDirectoryRetry) {
  FileSystem& fs = FileSystemFor(m_strPath);
  WriteOptions options;
  options.append = m_bAppend != FALSE;
  options.privateFile = m_bPrivate != FALSE;
  options.newInPlace = m_bNewInPlace != FALSE;
  options.replaceOnly = m_bReplaceOnly != FALSE;
  m_file = fs.OpenWrite(m_strPath, options).Take<FileHandle>();
  if (m_file) return TRUE;
  m_dwError = GetLastError();
  if (!noDirectoryRetry && (m_dwError == ERROR_PATH_NOT_FOUND || m_dwError == ERROR_FILE_NOT_FOUND)) {
    if (!CreateParentDirectory(m_strPath)) {
      m_dwError = GetLastError();
      return FALSE;
    }
    return OpenLocal(TRUE);
  }
  SetLastError(m_dwError);
  return FALSE;
}

BOOL COutFile::WriteLineThatMayDiffer(const MyCString& text) {
  if (m_same) m_mayDiffer.emplace_back(m_dwBytesWritten, text.str());
  return WriteLine(text);
}

BOOL COutFile::StillSame(const void* data, DWORD length) {
  std::vector<BYTE> old(length);
  DWORD got = 0;
  while (got < length) {
    DWORD n = 0;
    if (!m_same->Read(old.data() + got, length - got, &n) || n == 0) return FALSE;
    got += n;
  }
  // The lines that may differ are left out of the comparison.
  for (const auto& [at, text] : m_mayDiffer) {
    const ULONGLONG end = at + text.size();
    for (ULONGLONG i = std::max(at, m_nSame); i < std::min(end, m_nSame + length); ++i) old[i - m_nSame] = static_cast<const BYTE*>(data)[i - m_nSame];
  }
  if (std::memcmp(old.data(), data, length) != 0) return FALSE;
  m_nSame += length;
  return TRUE;
}

BOOL COutFile::StopComparing() {
  std::unique_ptr<FileHandle> old = std::move(m_same);
  // A file rewritten where it stands goes first, as without the comparison; its bytes stay
  // readable through the open handle.
  if (m_bNewInPlace && m_strKeepIfSame == m_strPath) FileSystemFor(m_strPath).Delete(m_strPath);
  if (!OpenLocal(FALSE)) {
    old->Close();
    return FALSE;
  }
  if (TextShowsNow() && !SyncWrittenFirst()) {
    old->Close();
    return FALSE;
  }
  // What matched is the old text, with the new form of the lines that may differ.
  std::vector<BYTE> block(64 * 1024);
  BOOL ok = old->Seek(0, CFile::begin) == 0;
  for (ULONGLONG at = 0; ok && at < m_nSame;) {
    const DWORD want = static_cast<DWORD>(std::min<ULONGLONG>(block.size(), m_nSame - at));
    DWORD got = 0;
    ok = old->Read(block.data(), want, &got) && got == want;
    if (!ok) break;
    for (const auto& [start, text] : m_mayDiffer) {
      const ULONGLONG end = start + text.size();
      for (ULONGLONG i = std::max(start, at); i < std::min(end, at + want); ++i) block[i - at] = static_cast<BYTE>(text[i - start]);
    }
    DWORD done = 0;
    ok = m_file->Write(block.data(), want, &done) && done == want;
    at += want;
  }
  DWORD error = ok ? 0 : (GetLastError() ? GetLastError() : static_cast<DWORD>(CXERR_DRIVE_ACCESS));
  old->Close();
  m_mayDiffer.clear();
  if (error != 0) {
    m_dwError = error;
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL COutFile::OpenRemote() {
  FileSystem& fs = FileSystemFor(m_strPath);
  m_file = fs.OpenWrite(m_strPath, m_bAppend ? WriteOptions::Appending() : WriteOptions()).Take<FileHandle>();
  if (!m_file) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) Diagnose("*** COutFile::Init: FTP Error %d\n", static_cast<int>(GetLastError()));
    if (m_dwError == 0) m_dwError = GetLastError() ? GetLastError() : static_cast<DWORD>(CXERR_NO_FTP_ACCESS);
    SetLastError(m_dwError);
    return FALSE;
  }
  return TRUE;
}

BOOL COutFile::WriteThrough(const void* data, DWORD length) {
  if (m_same) {
    if (StillSame(data, length)) return TRUE;
    if (!StopComparing()) return FALSE;
  }
  if (TextShowsNow() && !SyncWrittenFirst()) return FALSE;
  if (m_bFTP && !m_file && !OpenRemote()) return FALSE;
  DWORD done = 0;
  SetLastError(0);
  if (m_file && m_file->Write(data, length, &done) && done == length) return TRUE;
  DWORD error = GetLastError();
  if (m_bFTP) {
    // A broken transfer is dropped at once; its session may serve the next one.
    if (error == 0 || error == ERROR_FILE_NOT_FOUND) error = CXERR_DRIVE_ACCESS;
    m_file->Close();
    m_file.reset();
  }
  m_dwError = error;
  SetLastError(error);
  return FALSE;
}

BOOL COutFile::Write(const void* data, UINT length) {
  if (!m_bInitialised) return FALSE;
  if (m_dwError != 0) {
    SetLastError(m_dwError);
    return FALSE;
  }
  if (m_pBuffer) {
    if (m_nFill + static_cast<ULONGLONG>(length) > m_nBufferSize && !HoldWhileUnsynced(length) && !Flush())
      return FALSE;
    if (length < m_nBufferSize) {
      std::memcpy(m_pBuffer.get() + m_nFill, data, length);
      m_nFill += length;
      m_dwBytesWritten += length;
      return TRUE;
    }
  }
  if (!WriteThrough(data, length)) return FALSE;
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

BOOL COutFile::HoldWhileUnsynced(UINT length) {
  // A list of copies waits in memory while the copies are not durable yet, rather than syncing
  // their file systems every time its buffer fills; up to a limit, then it syncs and writes.
  // The limit keeps a run of a million copies from holding megabytes of its list beside its
  // records, where its memory peaks (the room stays with the process once filled); a sync it
  // asks for finds little left, since the copies' file systems are synced ahead every few
  // megabytes written. The room is taken whole at once, so the text is copied once, never held
  // twice while a buffer doubles. Nothing is held while the text is compared (nothing is
  // written) or goes to a file shown at Close (it shows after the sync).
  constexpr ULONGLONG kMostHeld = 2u << 20;
  const ULONGLONG need = static_cast<ULONGLONG>(m_nFill) + length;
  if (!m_bAfterWrittenFiles || m_bFTP || need > kMostHeld || m_nBufferSize >= kMostHeld ||
      m_same || !TextShowsNow() || platform::UnsyncedFileSystems() == 0)
    return FALSE;
  const DWORD grown = static_cast<DWORD>(kMostHeld);
  std::unique_ptr<BYTE[]> bigger(new (std::nothrow) BYTE[grown]);
  if (!bigger) return FALSE;
  std::memcpy(bigger.get(), m_pBuffer.get(), m_nFill);
  m_pBuffer = std::move(bigger);
  m_nHeldFrom = m_nBufferSize;
  m_nBufferSize = grown;
  return TRUE;
}

BOOL COutFile::SyncWrittenFirst() {
  if (!m_bAfterWrittenFiles || FileSystemFor(m_strPath).SyncWritten()) return TRUE;
  m_dwError = GetLastError();
  return FALSE;
}

BOOL COutFile::TextShowsNow() const { return m_bFTP || !m_file || !m_file->ShownAtClose(); }

BOOL COutFile::Flush() {
  // A writer that failed keeps saying so, also when nothing waits in the buffer.
  if (m_bInitialised && m_dwError != 0) {
    SetLastError(m_dwError);
    return FALSE;
  }
  if (!m_pBuffer || m_nFill == 0) return TRUE;
  if (!m_bInitialised) return FALSE;
  if (!WriteThrough(m_pBuffer.get(), m_nFill)) {
    // A local buffer is given up with the failed write; a remote one stays for the error.
    if (!m_bFTP) m_nFill = 0;
    return FALSE;
  }
  m_nFill = 0;
  // The held list is on the disk: the buffer goes back to its own size, and a full one is
  // written again as soon as nothing waits for a sync.
  if (m_nHeldFrom > 0) {
    if (std::unique_ptr<BYTE[]> own{new (std::nothrow) BYTE[m_nHeldFrom]}) {
      m_pBuffer = std::move(own);
      m_nBufferSize = m_nHeldFrom;
    }
    m_nHeldFrom = 0;
  }
  return TRUE;
}

BOOL COutFile::Close() {
  bool hadSomething = m_bInitialised || m_pBuffer || m_file;
  if (!hadSomething) return m_dwError == 0;
  if (m_pBuffer) {
    Flush();
    m_pBuffer.reset();
    m_nFill = 0;
  }
  if (m_same && m_dwError == 0) {
    // Everything matched: the same file only when the old one ends here too.
    BYTE more = 0;
    DWORD got = 0;
    if (m_same->Read(&more, 1, &got) && got == 0) {
      m_same->Close();
      m_same.reset();
      m_bKeptSame = TRUE;
      m_bInitialised = FALSE;
      m_bCloseError = FALSE;
      SetLastError(0);
      return TRUE;
    }
    StopComparing();
  }
  m_same.reset();
  if (m_file) {
    // A file shown at Close takes its name only after the files it lists are durable.
    if (!m_bFTP && m_bInitialised && m_dwError == 0 && !TextShowsNow()) SyncWrittenFirst();
    SetLastError(0);
    // A remote file is always closed: only the server's confirmation tells it is complete.
    if (m_bFTP || (m_bInitialised && m_dwError == 0)) {
      if (!m_file->Close() && m_dwError == 0)
        m_dwError = GetLastError() ? GetLastError() : static_cast<DWORD>(CXERR_DRIVE_ACCESS);
    } else {
      m_file->Abort();
    }
    m_file.reset();
  }
  m_bInitialised = FALSE;
  m_bCloseError = FALSE;
  if (m_dwError != 0) {
    SetLastError(m_dwError);
    return FALSE;
  }
  return TRUE;
}

void COutFile::Abort() {
  if (m_same) m_same->Close();
  m_same.reset();
  if (m_file) m_file->Abort();
  m_file.reset();
  m_pBuffer.reset();
  m_nFill = 0;
  m_bInitialised = FALSE;
  m_bCloseError = FALSE;
}

LONGLONG COutFile::Seek(LONGLONG offset, UINT from) {
  // While comparing, the position is in the text (all of it compared after a Flush).
  if (m_same) return from == CFile::end ? static_cast<LONGLONG>(m_nSame) + offset : from == CFile::begin ? offset : -1;
  if (!m_file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  return m_file->Seek(offset, from);
}

BOOL COutFile::OverwriteAt(LONGLONG offset, const void* data, UINT length) {
  if (m_same && offset >= 0 && static_cast<ULONGLONG>(offset) + length <= m_nSame) {
    // A patch that writes what stands there already keeps the comparison going.
    std::vector<BYTE> old(length);
    DWORD got = 0;
    const bool same = m_same->Seek(offset, CFile::begin) == offset && m_same->Read(old.data(), length, &got) &&
                      got == length && std::memcmp(old.data(), data, length) == 0;
    if (m_same->Seek(static_cast<LONGLONG>(m_nSame), CFile::begin) == static_cast<LONGLONG>(m_nSame) && same) return TRUE;
  }
  if (m_same && !StopComparing()) return FALSE;
  if (Seek(offset, begin) != offset) return FALSE;
  DWORD done = 0;
  return m_file->Write(data, length, &done) && done == length;
}
