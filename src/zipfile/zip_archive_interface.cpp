/*
 * Wraps the CZipArchive library for adding, extracting, deleting, listing and testing, and turns
 * its exceptions into return values, the system's last error and a stored failure. Open resets the
 * stored failure and applies the password. Adding, extracting and testing reopen a closed archive
 * by its remembered path, unless errorRecorded_ is set; a successful Open clears that flag.
 * callFailed_ concerns the current call, while the error fields keep the first failure since the
 * last Open. Several operations can share one open archive, which is closed on request, by the
 * destructor or after an exception.
 */
#include "zipfile/zip_archive_interface.h"

#include <vector>

#include "base/char_tests.h"
#include "base/text_helpers.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"

namespace {

constexpr int kBufferSize = 524288;
constexpr int kSmartLevel = 4;
// MapZipError turns library code 110 into the same 86, so a refused password is reported alike
// whether SetPassword returns false or the library throws.
constexpr int kPasswordRefused = 86;
constexpr int kLibraryBadPassword = 110;
constexpr int kZipGeneralError = 46;


// The directory part of a path, up to (without) its last backslash.
MyCString DirectoryOf(const MyCString& path) {
  // "C:\a\b.txt" gives "C:\a"; a name without a backslash gives an empty text.
  int slash = path.ReverseFind('\\');
  return slash < 0 ? MyCString() : path.Left(slash);
}

}  // namespace

CZipArchiveInterface::CZipArchiveInterface(const MyCString& tempDirectory) {
  // An empty directory leaves the library's own setting for temporary files untouched.
  if (!tempDirectory.IsEmpty()) CZipArchive::SetTempPath(tempDirectory, true);
}

CZipArchiveInterface::~CZipArchiveInterface() {
  if (open_) Close(FALSE);
}

void CZipArchiveInterface::RecordFailure(int step, int systemCode, int libraryCode, const MyCString& object) {
  // These two fields follow the latest failure, the ones below the first. A caller can thus see
  // both that this call failed and where the trouble began.
  callFailed_ = true;
  lastSystemError_ = systemCode;
  if (errorStep_ != 0) return;  // the first failure wins
  errorCode_ = systemCode;
  libraryErrorCode_ = libraryCode;
  errorStep_ = step;
  errorObject_ = object;
}

// Translates library codes into system codes. A code that is not listed becomes 46, the same as
// 100 and 101.
int CZipArchiveInterface::MapZipError(int libraryCode) {
  switch (libraryCode) {
    case 2: return 2;
    case 12: return 8;
    case 13: return 5;
    case 17: return 80;
    case 22: return 160;
    case 28: return 112;
    case 100:
    case 101: return 46;
    case 102: return 23;
    case 109: return 206;
    case 110: return 86;
    case 505: return 8;
    default: return 46;
  }
}

// Returns 0 or a system error code. The path is remembered, so later operations can reopen the
// archive without being given it again.
int CZipArchiveInterface::Open(const MyCString& path, BOOL forUpdate) {
  errorCode_ = 0;
  errorStep_ = 0;
  lastSystemError_ = 0;
  // An archive still open is closed first. If that fails, the new one is not opened and the object
  // counts as closed.
  if (open_) {
    try {
      CZipArchive::Close(false, false);
      open_ = FALSE;
    } catch (...) {
      int code = static_cast<int>(GetLastError());
      RecordFailure(1, code, 0, path);
      errorRecorded_ = TRUE;
      open_ = FALSE;
      return code;
    }
  }
  archivePath_ = path;
  if (forUpdate) {
    // An archive that is to be created needs its directory, so this comes before the library is
    // called.
    BOOL made = FALSE;
    try {
      made = CreateParentDirectory(path);
    } catch (...) {
      made = FALSE;
    }
    if (!made) {
      int code = static_cast<int>(GetLastError());
      RecordFailure(2, code, 0, path);
      errorRecorded_ = TRUE;
      return code;
    }
  }
  // Reading opens an existing archive read-only. Updating opens the file if it exists and creates
  // it otherwise.
  int mode = !forUpdate ? zipOpenReadOnly : (ExistsOnDisk(path, FALSE) ? zipOpen : zipCreate);
  try {
    CZipArchive::Open(path, mode, 0);
    open_ = TRUE;
    errorStep_ = 0;
    errorRecorded_ = FALSE;
    // The password is applied anew after opening, since SetPassword may have been called while the
    // archive was closed. When it is refused, open_ is already TRUE, so the destructor still
    // closes the archive.
    if (!password_.IsEmpty() && !CZipArchive::SetPassword(password_)) {
      lastSystemError_ = kPasswordRefused;
      errorCode_ = kPasswordRefused;
      libraryErrorCode_ = kLibraryBadPassword;
      // The failure's object is a fixed text here, so the password itself does not end up in the
      // error fields.
      errorObject_ = kPasswordPlaceholder;
      errorStep_ = 3;
      errorRecorded_ = TRUE;
      SetLastError(kPasswordRefused);
      return kPasswordRefused;
    }
  } catch (const CZipException& e) {
    // errorStep_ was reset above, so this failure is the first and errorCode_ holds its code when
    // it is returned.
    RecordFailure(4, MapZipError(e.GetCode()), e.GetCode(), MyCString(e.GetFileName()));
    errorRecorded_ = TRUE;
    SetLastError(static_cast<DWORD>(errorCode_));
    return errorCode_;
  } catch (...) {
    int code = static_cast<int>(GetLastError());
    // An exception may leave the last error at 0, which would read as success; 46 is used then.
    RecordFailure(6, code != 0 ? code : kZipGeneralError, 0, archivePath_);
    errorRecorded_ = TRUE;
    SetLastError(static_cast<DWORD>(errorCode_));
    return errorCode_;
  }
  return 0;
}

BOOL CZipArchiveInterface::Close(BOOL afterException) {
  if (!open_) return TRUE;
  // Cleared before the attempt, so a failed close is not repeated by the destructor.
  open_ = FALSE;
  try {
    CZipArchive::Close(afterException != FALSE, false);
    return TRUE;
  } catch (...) {
    int code = static_cast<int>(GetLastError());
    callFailed_ = true;
    lastSystemError_ = code;
    // A failure recorded earlier is kept, since it is more likely the cause than the failed close.
    if (errorStep_ == 0) {
      errorStep_ = 30;
      errorCode_ = code;
    }
    return FALSE;
  }
}

BOOL CZipArchiveInterface::SetPassword(const MyCString& password) {
  // Kept for later opens too, because Open passes it to the library again.
  password_ = password;
  // No password is forgotten at once, also by the archive kept for the next open.
  if (password.IsEmpty()) {
    CZipArchive::SetPassword(nullptr);
    return TRUE;
  }
  // With the archive closed there is nothing to check yet, so TRUE does not mean that the password
  // fits; that shows in Open.
  if (!open_) return TRUE;
  if (CZipArchive::SetPassword(password)) return TRUE;
  lastSystemError_ = kPasswordRefused;
  if (errorStep_ == 0 && errorCode_ == 0) {
    errorCode_ = kPasswordRefused;
    libraryErrorCode_ = kLibraryBadPassword;
    errorObject_ = kPasswordPlaceholder;
    errorRecorded_ = TRUE;
  }
  SetLastError(kPasswordRefused);
  return FALSE;
}

// Opens the archive for an operation that finds it closed; never after a recorded failure.
BOOL CZipArchiveInterface::OpenIfClosed(BOOL forUpdate) {
  if (open_) return TRUE;
  if (errorRecorded_) return FALSE;
  return Open(archivePath_, forUpdate) == 0;
}

BOOL CZipArchiveInterface::PrepareDirectory(const MyCString& directory) {
  // The last prepared directory is remembered, so extracting many files to one place creates it
  // once.
  if (directory == preparedDir_) return TRUE;
  MyCString path = directory;
  if (path.IsEmpty() || path[path.GetLength() - 1] != '\\') path += '\\';
  int made = -1;
  try {
    made = FileSystemFor(path).MakeDirectories(path);
  } catch (...) {
    made = -1;
  }
  // Exceptions and negative results both count as failure. The directory is then not remembered,
  // so the next call tries again.
  if (made < 0) return FALSE;
  preparedDir_ = directory;
  return TRUE;
}

MyCString CZipArchiveInterface::EntryNameOf(int index) const {
  CZipFileHeader header;
  if (!GetFileInfo(header, index)) return MyCString();
  return MyCString(header.GetFileName());
}

// ---------------------------------------------------------------------------------------------
// Adding

void CZipArchiveInterface::AddMatchingFiles(const MyCString& mask, int& count) {
  // Resolves one part of the mask per call and recurses with the result. For "C:\a*\x\*.txt" the
  // first call lists "C:\a*", finds for example the folder "ab" and calls itself with
  // "C:\ab\x\*.txt"; the second lists that mask and calls itself with "C:\ab\x\1.txt", which has
  // no star left and is added.
  int star = mask.Find('*');
  if (star < 0) {
    // The recursion ends here with a single file. A file that cannot be added is recorded as a
    // failure, but the remaining ones are still tried.
    if (CZipArchive::AddNewFile(mask, level_, false, kSmartLevel, keepPaths_, kBufferSize))
      ++count;
    else
      RecordFailure(14, static_cast<int>(GetLastError()), 0, mask);
    return;
  }
  int lastSlash = mask.ReverseFind('\\');
  int slashAfterStar = mask.Find('\\', star);
  int slashBeforeStar = -1;
  // Finds the backslash in front of the star, which separates the fixed parent from the directory
  // pattern: in "C:\a*\x" it is at 2 and the parent is "C:".
  for (int i = star - 1; i >= 0; --i)
    if (mask[i] == '\\') {
      slashBeforeStar = i;
      break;
    }
  MyCString parent = slashBeforeStar < 0 ? MyCString() : mask.Left(slashBeforeStar);

  auto list = [](const MyCString& what) {
    std::vector<FileStatus> entries;
    FileSystemFor(what).List(what, &entries, kAllEntries);
    return entries;
  };
  if (slashAfterStar >= 0) {
    // The pattern is in a directory part: walk every directory it matches.
    MyCString rest = mask.Mid(slashAfterStar);
    for (const FileStatus& e : list(mask.Left(slashAfterStar)))
      if (e.IsFolder()) AddMatchingFiles(parent + "\\" + e.name + rest, count);
    return;
  }

  MyCString directory = lastSlash < 0 ? MyCString() : mask.Left(lastSlash);
  MyCString pattern = mask.Mid(lastSlash + 1);
  // Folders that match the file pattern are passed over here; the recursive part below takes care
  // of them.
  for (const FileStatus& e : list(mask))
    if (!e.IsFolder()) AddMatchingFiles(directory + "\\" + e.name, count);
  if (!recursive_) return;
  // Subfolders are listed with "*" because their names need not match the file pattern. From
  // "C:\d\*.txt" the folder "sub" leads to "C:\d\sub\*.txt".
  for (const FileStatus& e : list(directory + "\\*"))
    if (e.IsFolder()) AddMatchingFiles(directory + "\\" + e.name + "\\" + pattern, count);
}

int CZipArchiveInterface::AddFiles(BOOL closeAfterwards) {
  callFailed_ = false;
  // -1 comes back at once after a recorded failure, without another attempt to open the archive.
  if (!open_ && (errorRecorded_ || Open(archivePath_, TRUE) != 0)) return -1;
  int count = 0;
  bool exception = false;
  try {
    MyCString root = rootPath_;
    // Without a root path, names in the archive start after the last backslash before the first
    // star: "C:\data\*.txt" has its star at 8 and that backslash at 7, so the root is "C:\data\".
    // For a mask without a star the search starts at its end.
    if (root.IsEmpty()) {
      int star = fileMask_.Find('*');
      int end = star < 0 ? fileMask_.GetLength() : star;
      int slash = -1;
      for (int i = end - 1; i >= 0; --i)
        if (fileMask_[i] == '\\') {
          slash = i;
          break;
        }
      if (slash >= 0) root = fileMask_.Left(slash) + "\\";
    }
    CZipArchive::SetRootPath(root);
    AddMatchingFiles(fileMask_, count);
  } catch (const CZipException& e) {
    RecordFailure(10, MapZipError(e.GetCode()), e.GetCode(), MyCString(e.GetFileName()));
    exception = true;
  } catch (...) {
    RecordFailure(12, static_cast<int>(GetLastError()), 0, fileMask_);
    exception = true;
  }
  bool written = !exception;
  // After an exception the archive is closed even if the caller wanted it kept open, and the
  // library is told of the exception.
  if (closeAfterwards || exception) {
    open_ = FALSE;
    try {
      CZipArchive::Close(exception, false);
    } catch (...) {
      RecordFailure(13, static_cast<int>(GetLastError()), 0, MyCString());
      errorRecorded_ = TRUE;
      written = false;
    }
  }
  // Files count as added only once the archive holding them could be written.
  if (written && (!callFailed_ || count > 0)) return count;
  if (GetLastError() == 0) SetLastError(static_cast<DWORD>(errorCode_ != 0 ? errorCode_ : kZipGeneralError));
  return -1;
}

BOOL CZipArchiveInterface::AddFile(const MyCString& filePath, const MyCString& nameInArchive) {
  callFailed_ = false;
  lastSystemError_ = 0;
  MyCString name = nameInArchive.IsEmpty() ? filePath : nameInArchive;
  // The root is cut off regardless of case: with root "C:\data", "C:\data\x\a.txt" becomes
  // "\x\a.txt" and then, without the leading backslash, "x\a.txt".
  if (!rootPath_.IsEmpty() && StartsWithNoCase(name, rootPath_)) {
    name = name.Mid(rootPath_.GetLength());
    if (!name.IsEmpty() && name[0] == '\\') name = name.Mid(1);
  }
  if (!OpenIfClosed(TRUE)) return FALSE;
  try {
    // The archive stays open after success, so further files can follow; the caller closes it when
    // done.
    if (CZipArchive::AddNewFile(filePath, name, level_, kSmartLevel, kBufferSize)) return TRUE;
    RecordFailure(60, static_cast<int>(GetLastError()), 0, filePath);
  } catch (const CZipException& e) {
    RecordFailure(61, static_cast<int>(GetLastError()), e.GetCode(), filePath);
  } catch (...) {
    RecordFailure(61, static_cast<int>(GetLastError()), 0, filePath);
  }
  // A caller that asks for the last error after FALSE is given a code other than 0.
  if (GetLastError() == 0) SetLastError(static_cast<DWORD>(lastSystemError_ != 0 ? lastSystemError_ : kZipGeneralError));
  return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Extracting

int CZipArchiveInterface::ExtractFiles(BOOL closeAfterwards) {
  callFailed_ = false;
  if (fileMask_.IsEmpty()) return -1;
  if (!OpenIfClosed(FALSE)) return -1;
  int count = 0;
  bool aborted = false;
  if (!PrepareDirectory(extractDir_)) {
    RecordFailure(20, static_cast<int>(GetLastError()), 0, extractDir_);
  } else {
    // Remembers the entry in progress, so the handlers can name it. While it is -1 the search
    // itself failed and the mask is named instead.
    int current = -1;
    try {
      std::vector<int> indexes;
      FindMatches(fileMask_, indexes, true);
      for (int index : indexes) {
        current = index;
        if (CZipArchive::ExtractFile(index, extractDir_, keepPaths_, nullptr, kBufferSize)) {
          ++count;
        } else {
          // The code is saved at once and set again afterwards, because looking up the entry's
          // name and recording the failure may change the last error.
          DWORD code = GetLastError();
          RecordFailure(21, static_cast<int>(code), 0, EntryNameOf(index));
          SetLastError(code);
        }
      }
    } catch (const CZipException& e) {
      DWORD code = GetLastError();
      RecordFailure(22, static_cast<int>(code), e.GetCode(), current >= 0 ? EntryNameOf(current) : fileMask_);
      // open_ is cleared before the library closes, so the Close(FALSE) further down finds nothing
      // left to do.
      open_ = FALSE;
      CZipArchive::Close(true);
      SetLastError(code);
      aborted = true;
    } catch (...) {
      DWORD code = GetLastError();
      RecordFailure(22, static_cast<int>(code), 0, current >= 0 ? EntryNameOf(current) : fileMask_);
      open_ = FALSE;
      CZipArchive::Close(true);
      SetLastError(code);
      aborted = true;
    }
  }
  if (closeAfterwards) Close(FALSE);
  // Entries that fail do not stop the loop: with five matches and two failures the result is 3. If
  // all five fail it is -1, and with no match it is 0.
  if (!aborted && (!callFailed_ || count > 0)) return count;
  if (GetLastError() == 0) SetLastError(static_cast<DWORD>(errorCode_ != 0 ? errorCode_ : kZipGeneralError));
  return -1;
}

BOOL CZipArchiveInterface::ExtractFile(const MyCString& pattern, const MyCString& targetPath) {
  callFailed_ = false;
  if (!OpenIfClosed(FALSE)) return FALSE;
  // A target path brings its own directory; otherwise the usual extraction directory is used.
  MyCString directory = targetPath.IsEmpty() ? extractDir_ : DirectoryOf(targetPath);
  if (!PrepareDirectory(directory)) {
    RecordFailure(65, static_cast<int>(GetLastError()), 0, directory);
    if (GetLastError() == 0) SetLastError(static_cast<DWORD>(errorCode_));
    return FALSE;
  }
  std::vector<int> indexes;
  try {
    FindMatches(pattern, indexes, true);
  } catch (...) {
    // A search that throws is treated like one without a match and ends in "file not found".
    indexes.clear();
  }
  if (indexes.empty()) {
    lastSystemError_ = ERROR_FILE_NOT_FOUND;
    RecordFailure(66, ERROR_FILE_NOT_FOUND, 0, pattern);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }

  // Under another name: the target is the whole path, whatever the usual settings say.
  const bool named = !targetPath.IsEmpty();
  // Both settings are saved because they are changed for this one extraction.
  const BYTE savedOption = GetOptionByte(0);
  const bool savedKeepPaths = keepPaths_;
  if (named) {
    SetOptionByte(0, 0);
    keepPaths_ = true;
  }
  BOOL ok = FALSE;
  try {
    // If the pattern matches several entries, the first one found is extracted.
    ok = CZipArchive::ExtractFile(indexes[0], named ? "" : static_cast<LPCTSTR>(directory), keepPaths_,
                                  named ? static_cast<LPCTSTR>(targetPath) : nullptr, kBufferSize);
    if (!ok) {
      DWORD code = GetLastError();
      RecordFailure(67, static_cast<int>(code), 0, pattern);
      SetLastError(code);
    }
  } catch (const CZipException& e) {
    int code = MapZipError(e.GetCode());
    RecordFailure(68, code, e.GetCode(), EntryNameOf(indexes[0]));
    open_ = FALSE;
    // After an exception the archive is closed; the next operation opens it again by its
    // remembered path.
    CZipArchive::Close(true);
    SetLastError(static_cast<DWORD>(code));
  } catch (...) {
    DWORD code = GetLastError();
    RecordFailure(68, static_cast<int>(code), 0, EntryNameOf(indexes[0]));
    open_ = FALSE;
    CZipArchive::Close(true);
    SetLastError(code);
  }
  // The handlers above also continue here, so the settings are restored after a failure too.
  if (named) {
    SetOptionByte(0, savedOption);
    keepPaths_ = savedKeepPaths;
  }
  if (!ok && GetLastError() == 0) SetLastError(static_cast<DWORD>(errorCode_ != 0 ? errorCode_ : kZipGeneralError));
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Deleting and testing

void CZipArchiveInterface::AddFileToDelete(const MyCString& name) {
  // Names are collected until DeleteFiles, which removes them in one pass; empty ones are ignored.
  if (!name.IsEmpty()) namesToDelete_.Add(name);
}

// Unlike adding and extracting, this does not open a closed archive, so the caller has to open it
// for updating first.
int CZipArchiveInterface::DeleteFiles(BOOL closeAfterwards) {
  callFailed_ = false;
  int deleted = 0;
  int code = 0;
  bool exception = false;
  try {
    std::vector<CString> names;
    for (int i = 0; i < namesToDelete_.GetCount(); ++i) names.push_back(namesToDelete_.GetAt(i));
    deleted = CZipArchive::DeleteFiles(names);
  } catch (const CZipException& e) {
    deleted = 0;
    code = static_cast<int>(GetLastError());
    if (code == 0) code = MapZipError(e.GetCode());
    RecordFailure(40, code, e.GetCode(), MyCString());
    exception = true;
  } catch (...) {
    deleted = 0;
    code = static_cast<int>(GetLastError());
    if (code == 0) code = kZipGeneralError;
    RecordFailure(40, code, 0, MyCString());
    exception = true;
  }
  // The list is emptied after a failure as well, so another attempt has to collect the names anew.
  namesToDelete_.RemoveAll();
  // The error of a failed close is taken over only when the deletion itself left no code.
  if (closeAfterwards && !Close(exception ? TRUE : FALSE) && code == 0) code = static_cast<int>(GetLastError());
  SetLastError(static_cast<DWORD>(code));
  if (deleted != 0) return deleted;
  // 0 means that nothing was deleted and nothing failed; -1 that an error prevented it.
  return code != 0 ? -1 : 0;
}

BOOL CZipArchiveInterface::ListZipFileNames(StringArray& names, const MyCString& path) {
  // Remembers whether this call opens the archive, because only then does it close it again. With
  // an archive already open, path is not used and the open one is listed.
  const bool opened = !open_;
  if (opened) {
    if (path.IsEmpty()) {
      RecordFailure(1, ERROR_INVALID_PARAMETER, 0, path);
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (Open(path, FALSE) != 0) return FALSE;
  }
  BOOL ok = TRUE;
  try {
    CZipFileHeader header;
    for (int index = 0; index < GetCount(); ++index)
      if (GetFileInfo(header, index)) names.Add(header.GetFileName());
  } catch (const CZipException& e) {
    RecordFailure(3, MapZipError(e.GetCode()), e.GetCode(), archivePath_);
    ok = FALSE;
  } catch (...) {
    RecordFailure(3, kZipGeneralError, 0, archivePath_);
    ok = FALSE;
  }
  if (opened) Close(!ok);
  // Closing may have changed the last error, so it is set again from the recorded failure.
  if (!ok) SetLastError(static_cast<DWORD>(lastSystemError_));
  return ok;
}

// Returns 0 for an intact entry, otherwise a system code, which is also set as the last error.
int CZipArchiveInterface::TestFile(const MyCString& name, BOOL closeAfterwards) {
  callFailed_ = false;
  if (!open_) {
    if (errorRecorded_) {
      SetLastError(kZipGeneralError);
      return kZipGeneralError;
    }
    int opened = Open(archivePath_, FALSE);
    if (opened != 0) return opened;
  }
  int code = 0;
  bool forceClose = false;
  try {
    // The name must agree in upper and lower case.
    int index = FindFile(name, ffCaseSensitive, false);
    if (index < 0) {
      code = ERROR_FILE_NOT_FOUND;
      RecordFailure(50, code, 0, MyCString());
    } else if (!GetMyCRC(index)) {
      code = static_cast<int>(GetLastError());
      if (code == 0) code = ERROR_CRC;
      RecordFailure(51, code, 0, name);
    }
  } catch (const CZipException& e) {
    code = static_cast<int>(GetLastError());
    if (code == 0) code = MapZipError(e.GetCode());
    RecordFailure(52, code, e.GetCode(), name);
    forceClose = true;
  } catch (...) {
    code = static_cast<int>(GetLastError());
    if (code == 0) code = kZipGeneralError;
    RecordFailure(52, code, 0, name);
    forceClose = true;
  }
  // An exception closes the archive even if the caller wanted it kept open. An error from closing
  // counts only when the test itself found none.
  if ((closeAfterwards || forceClose) && !Close(forceClose ? TRUE : FALSE) && code == 0)
    code = static_cast<int>(GetLastError());
  SetLastError(static_cast<DWORD>(code));
  return code;
}

// ---------------------------------------------------------------------------------------------

MyCString CheckZipLibraryVersion(LPCTSTR found) {
  static const char kRequired[] = "1.1.0.0";
  // Only the characters before this position are compared, here "1.1"; the later parts of the
  // version may differ.
  const int secondDot = 3;  // position of the second '.' in kRequired
  MyCString have = found ? found : "";
  bool mismatch = false;
  int k = 0;
  for (; k < secondDot; ++k) {
    // "1" therefore agrees, and so does an empty or null version.
    if (k >= have.GetLength()) break;  // a shorter version agrees when its characters do
    if (have[k] != kRequired[k]) mismatch = true;
  }
  // Keeps "1.10" from passing as "1.1": its first three characters agree, but the fourth is "0"
  // and not a dot.
  if (!mismatch && k == secondDot && have.GetLength() > secondDot && have[secondDot] != '.') mismatch = true;
  if (!mismatch) return MyCString();
  MyCString message = "Zip libraries: ";
  message += have;
  message += ", required: ";
  message += MyCString(kRequired).Left(k < 6 ? k : 6);
  return message;
}

MyCString CheckZipLibraryVersion() { return CheckZipLibraryVersion(CZipArchive::GetVersion()); }
