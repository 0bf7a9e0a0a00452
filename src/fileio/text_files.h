#pragma once
// Buffered text files on local, network and FTP paths: CInFile reads line by line, COutFile
// writes through a buffer. Both work on the file-system implementation of their path
// (fileio/file_system.h). No operation throws; failures answer FALSE (or set the end flag) and
// leave the Win32 code as the thread's last error.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"
#include "platform/files/files.h"
#include "fileio/file_system.h"
#include "fileio/storage_diagnostics.h"

class CInFile : public CFile {
 public:
  static constexpr DWORD kLocalBufferSize = 300000;
  static constexpr DWORD kFtpBufferSize = 100000;

  CInFile() = default;
  ~CInFile() override;

  // Opens the file and reads its first run. On an open reader it only rewinds and ignores
  // the path.
  BOOL Init(const MyCString& path);
  // The next line without its end (CR LF or CR); "" once the end flag is set. The end flag is
  // set by the call that returns the last line.
  void ReadLine(MyCString& line);
  BOOL NextFileReadRun();
  BOOL SeekToBegin();
  // Closes the file and releases the buffer; FALSE when closing failed or when a read delivered
  // less than the size found at the start (a transfer that broke off), with that error.
  BOOL Close() override;
  void Abort() override;
  // The size of the open file, taken when it was opened.
  ULONGLONG GetSize() const { return m_nFileSize; }

  std::unique_ptr<BYTE[]> m_pBuffer;
  DWORD m_nBufferSize = 0;
  ULONGLONG m_nFileSize = 0;
  ULONGLONG m_nBytesRead = 0;
  BOOL m_bAtBegin = FALSE;
  BOOL m_bFTP = FALSE;  // the path lies on a server
  std::unique_ptr<FileHandle> m_file;  // a remote one owns a private session when it needed one
  int m_nPos = 0;
  DWORD m_nInBuffer = 0;
  MyCString m_strPath;
  BOOL m_bCloseError = FALSE;
  BOOL m_bEOF = TRUE;
  int m_nLineCount = 0;
  // 0 for a whole line; for a line longer than the string maximum, which ReadLine hands out in
  // pieces, the number of the piece just read (1, 2, ...), so that a reader of a format can
  // refuse the line instead of taking its pieces for lines of their own.
  int m_nLongLinePiece = 0;

 private:
  BOOL m_bLineCut = FALSE;  // the last line read was cut at the string maximum
  DWORD m_dwReadError = 0;  // the first failed or short read since Init
  BOOL FillFromFile(DWORD count);
};

class COutFile : public CFile {
 public:
  COutFile() = default;
  ~COutFile() override;

  // Opens or creates the file for writing; `bufferSize` <= 0 writes unbuffered. A missing
  // directory is created once unless `noDirectoryRetry`. Without `append` the file is rewritten:
  // the old one stays until Close has the new content on the disk.
  BOOL Init(const MyCString& path, BOOL append, int bufferSize, BOOL noDirectoryRetry = FALSE);
  BOOL Write(const void* data, UINT length) override;
  BOOL WriteLine(const MyCString& text);
  BOOL Flush() override;
  // Flushes and closes. TRUE only when every byte reached the file and the close succeeded;
  // otherwise the stored error is the last error (a local rewrite then leaves the old file).
  BOOL Close() override;
  // Drops the file: a rewrite leaves the old file as it was.
  void Abort() override;
  // The position in a local file (after Flush, the buffer holds nothing); -1 for a remote one.
  LONGLONG Seek(LONGLONG offset, UINT from) override;
  // Overwrites `length` bytes at `offset` in place, past the buffer (Flush first); the
  // position is left after them.
  BOOL OverwriteAt(LONGLONG offset, const void* data, UINT length);
  // A local file that did not exist and is written where it stands (m_bNewInPlace).
  BOOL CreatedInPlace() const { return m_file && m_file->CreatedInPlace(); }

  // Set before Init: a local file is made readable and writable by its owner only (0600).
  BOOL m_bPrivate = FALSE;
  // Set before Init: a local file that does not exist yet is written in place, without a flush
  // of its own; FileSystem::SyncWritten (fileio/file_system.h) makes it durable with the others.
  BOOL m_bNewInPlace = FALSE;
  // Set before Init: before any of its text goes to the file, the files written in place are
  // made durable (FileSystem::SyncWritten), so that a list of copies never reaches the disk ahead of
  // the copies it names (the run's control file). While such files wait for their sync, a full
  // buffer grows (up to 2 MiB) instead of syncing them for every buffer of text. A file written
  // under a name of its own until Close (a rewrite through a sibling) takes its text at once and
  // syncs them at Close, before it takes its name.
  BOOL m_bAfterWrittenFiles = FALSE;
  // Set before Init: a rewrite that cannot go through a sibling (a folder without write access)
  // fails instead of rewriting the old file in place, so the file stays old or wholly new.
  BOOL m_bReplaceOnly = FALSE;
  // Set before Init: a local file the text is compared with (the file rewritten, or the one the
  // written file is to replace). While the text is the same, nothing is opened or written; once
  // it differs, the file is written as without it, what matched copied from the old one. A
  // close that found all of it the same writes nothing (KeptSame): a run that changed nothing
  // leaves its files as they are.
  MyCString m_strKeepIfSame;
  // A line that alone does not make the text differ (the time it was written); it keeps its
  // length, and reaches the file whenever anything else differs.
  BOOL WriteLineThatMayDiffer(const MyCString& text);
  // Closed without writing: the text was that of m_strKeepIfSame.
  BOOL KeptSame() const { return m_bKeptSame; }
  BOOL m_bInitialised = FALSE;
  DWORD m_nBufferSize = 0;
  std::unique_ptr<BYTE[]> m_pBuffer;
  DWORD m_nFill = 0;
  DWORD m_nHeldFrom = 0;  // the buffer's size before it grew to hold a list; 0 when it did not
  MyCString m_strPath;
  BOOL m_bFTP = FALSE;  // the path lies on a server
  std::unique_ptr<FileHandle> m_file;  // a remote one owns a private session when it needed one
  BOOL m_bCloseError = FALSE;
  DWORD m_dwBytesWritten = 0;
  DWORD m_dwError = 0;

 private:
  BOOL m_bAppend = FALSE;  // an FTP writer appends (APPE) instead of writing anew
  std::unique_ptr<FileHandle> m_same;  // the file compared with, while the text matches it
  ULONGLONG m_nSame = 0;               // bytes of text found the same
  std::vector<std::pair<ULONGLONG, std::string>> m_mayDiffer;  // where, and the new text
  BOOL m_bKeptSame = FALSE;
  BOOL OpenLocal(BOOL noDirectoryRetry);
  BOOL StillSame(const void* data, DWORD length);
  BOOL StopComparing();
  BOOL OpenRemote();
  BOOL WriteThrough(const void* data, DWORD length);
  BOOL SyncWrittenFirst();
  // Text written now shows under the file's name (not a sibling that takes it at Close).
  BOOL TextShowsNow() const;
  BOOL HoldWhileUnsynced(UINT length);
};

// Writes each string of `list` as a line; with `indent` a non-empty string that does not begin
// with '.' gets one blank in front. FALSE when a write failed (the last error tells why).
BOOL WriteStringList(COutFile& out, const CStringList& list, BOOL indent);
