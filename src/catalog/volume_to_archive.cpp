#include "catalog/volume_to_archive.h"

#include <cmath>
#include <memory>

#include "base/char_tests.h"
#include "base/numbers.h"
#include "base/arrays.h"
#include "fileio/trace.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/inet/wininet.h"
#include "fileio/file_queries.h"
#include "fileio/ftp/ftp_files.h"
#include "fileio/ftp/ftp_paths.h"
#include "fileio/text_files.h"

namespace {


ULONGLONG SizeOf(const WIN32_FIND_DATAA& d) {
  return (static_cast<ULONGLONG>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

bool Counts(const CHashStringList* archived, const MyCString& path) { return !archived || !archived->Exists(path); }

}  // namespace

int GetVolumeToArchive(const MyCString& directoryIn, BOOL& hasList) {
  hasList = FALSE;
  MyCString directory = directoryIn;
  AppendBackslashIfMissing(directory);
  DoSpecialTrace(kTraceFtp, "GetVolumeToArchive(" + directory + ")");
  SetTraceIndent(kTraceFtp, TRUE);

  std::unique_ptr<CHashStringList> archived;
  CInFile in;
  if (ExistsOnDisk(directory + kArchivedFilesName, FALSE) && in.Init(directory + kArchivedFilesName)) {
    const ULONGLONG size = in.GetSize();
    if (size > 0) hasList = TRUE;
    const long long units = static_cast<long long>(size / 500);
    const int buckets = static_cast<int>(std::sqrt(static_cast<double>(units))) + 1;
    archived = std::make_unique<CHashStringList>(buckets);
    MyCString line;
    while (!in.m_bEOF) {
      in.ReadLine(line);
      if (!line.IsEmpty()) archived->Add(line);
    }
    in.Close();
  }

  ULONGLONG total = 0;
  GetVolumeToArchive_Reku(directory, archived.get(), total);
  archived.reset();
  const int kb = static_cast<int>((total + 512) / 1024);
  // The level entered above is left also when the trace is off, so the indentation never drifts.
  SetTraceIndent(kTraceFtp, FALSE);
  DoSpecialTrace(kTraceFtp, "GetVolumeToArchive() == " + IntToString(kb) + " kB");
  return kb;
}

void GetVolumeToArchive_Reku(const MyCString& directory, const CHashStringList* archived, ULONGLONG& total) {
  WIN32_FIND_DATAA d;
  if (!IsFTPPath(directory)) {
    HANDLE h = FindFirstFileA(directory + "*", &d);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
      if (IsDots(d.cFileName)) continue;
      const MyCString path = directory + d.cFileName;
      if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        GetVolumeToArchive_Reku(path + "\\", archived, total);
      else if (Counts(archived, path))
        total += SizeOf(d);
    } while (FindNextFileA(h, &d));
    FindClose(h);
    return;
  }
  DoSpecialTrace(kTraceFtp, "GetVolumeToArchive_Reku(" + directory + ")");
  SetTraceIndent(kTraceFtp, TRUE);
  StringArray subdirectories(10);
  HINTERNET find = FtpFindFirst(directory + "*", d, INTERNET_FLAG_RELOAD);
  if (find) {
    do {
      if (IsDots(d.cFileName)) continue;
      const MyCString path = directory + d.cFileName;
      if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        subdirectories.Add(path + "\\");
      else if (Counts(archived, path))
        total += SizeOf(d);
    } while (InternetFindNextFileA(find, &d));
    FtpFindClose(find);
  }
  // The listing is closed before the next one opens on the same session.
  for (int i = 0; i < subdirectories.GetCount(); ++i) GetVolumeToArchive_Reku(subdirectories.GetAt(i), archived, total);
  SetTraceIndent(kTraceFtp, FALSE);
  DoSpecialTrace(kTraceFtp, "GetVolumeToArchive_Reku(): OK");
}

void SplitLines(const MyCString& text, CStringList& lines) {
  lines.RemoveAll();
  int pos = 0;
  const int n = text.GetLength();
  while (pos < n) {
    int cr = text.Find('\r', pos);
    const int end = cr < 0 ? n : cr;
    MyCString piece = text.Mid(pos, end - pos);
    piece.TrimLeft();
    piece.TrimRight();
    if (!piece.IsEmpty()) lines.AddTail(piece);
    if (cr < 0) break;
    pos = cr + 1;
    if (pos < n && text.GetAt(pos) == '\n') ++pos;
  }
}
