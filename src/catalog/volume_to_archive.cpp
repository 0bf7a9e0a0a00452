/*
 * Adds up the sizes of the files below a backup destination that its archived-files list does not
 * name, and separately cuts multi-line texts into trimmed lines. The list is loaded into a hash
 * set first, then a recursive walk looks up each file's full path in it and adds to one running
 * total.
 */
#include "catalog/volume_to_archive.h"

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "base/char_tests.h"
#include "base/numbers.h"
#include "base/arrays.h"
#include "catalog/destination_files.h"
#include "fileio/file_system.h"
#include "fileio/trace.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/inet/wininet.h"
#include "fileio/file_queries.h"
#include "fileio/text_files.h"

namespace {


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
  // When the list is missing or cannot be opened, `archived` stays null and every file counts.
  if (ExistsOnDisk(directory + kArchivedFilesName, FALSE) && in.Init(directory + kArchivedFilesName)) {
    const ULONGLONG size = in.GetSize();
    if (size > 0) hasList = TRUE;
    const long long units = static_cast<long long>(size / 500);
    // The bucket count grows with the root of the file size: 2,000,000 bytes give 4000 units and
    // 64 buckets. The added 1 keeps it above zero for a tiny list.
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
  // Adding half a kB first rounds to the nearest: 1536 bytes give 2, 1535 give 1.
  const int kb = static_cast<int>((total + 512) / 1024);
  // The level entered above is left also when the trace is off, so the indentation never drifts.
  SetTraceIndent(kTraceFtp, FALSE);
  DoSpecialTrace(kTraceFtp, "GetVolumeToArchive() == " + IntToString(kb) + " kB");
  return kb;
}

void GetVolumeToArchive_Reku(const MyCString& directory, const CHashStringList* archived, ULONGLONG& total) {
  FileSystem& fs = FileSystemFor(directory);
  const bool traced = fs.Characteristics().ownTrace;
  if (traced) DoSpecialTrace(kTraceFtp, "GetVolumeToArchive_Reku(" + directory + ")");
  {
    std::optional<TraceIndentScope> indent;
    if (traced) indent.emplace(kTraceFtp);
    // The listing is taken whole before the next one opens (a server's session carries one).
    std::vector<FileStatus> entries;
    fs.List(directory + "*", &entries, kAllEntries);
    for (const FileStatus& d : entries) {
      const MyCString path = directory + d.name;
      if (d.IsFolder())
        GetVolumeToArchive_Reku(path + "\\", archived, total);
      else if (Counts(archived, path))
        total += d.size;
    }
  }
  if (traced) DoSpecialTrace(kTraceFtp, "GetVolumeToArchive_Reku(): OK");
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
    // Skipping the LF keeps it out of the next piece. "a\r\n\r\nb" gives "a" and "b", the empty
    // piece between being dropped; an LF without a CR does not split.
    if (pos < n && text.GetAt(pos) == '\n') ++pos;
  }
}
