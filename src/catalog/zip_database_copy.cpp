/*
 * Extracts database parts from a ZIP copy, opening it in place where the file system allows random
 * access and otherwise through a temporary copy. An archive that opens neither way yields 0.
 */
#include "catalog/zip_database_copy.h"

#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "fileio/crc_copy.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "zipfile/zip_archive_interface.h"

int ExtractFromZipDataBaseCopy(const MyCString& archive, const MyCString& mask, const MyCString& target,
                               const MyCString& copyFolder) {
  CZipArchiveInterface zip(copyFolder);
  MyCString copy;
  bool open = FileSystemFor(archive).Characteristics().randomAccess && zip.OpenReadOnly(archive) == 0;
  if (!open && !copyFolder.IsEmpty()) {
    copy = copyFolder + "Tmp" + kZipDataBaseCopyName;
    if (CopyFileSimple(archive, copy)) open = zip.OpenReadOnly(copy) == 0;
  }
  int extracted = 0;
  if (open) {
    zip.SetFileMask(mask);
    zip.SetExtractDir(GetWithoutTrailingBackslash(target));
    extracted = zip.ExtractFiles(TRUE);
  }
  zip.Close();
  // Runs after Close, since an open file could block the deletion; `copy` is set before copying,
  // so a failed copy's remains go too.
  if (!copy.IsEmpty()) DeleteFile_(copy, 100);
  return extracted;
}
