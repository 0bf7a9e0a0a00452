/*
 * Finds the English text of an error number by halving a sorted table, and assigns error numbers
 * to classes through fixed lists. The two are independent: 82, 121, 275 and 1006 belong to classes
 * but have no row, so their text is the general one. The classes overlap, and two of them are
 * built from others, so a caller that asks several gets a result that depends on the order of its
 * questions. The lists use bare numbers; a changed CXERR_ value in the header has to be changed
 * here as well.
 */
#include "base/error_texts.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace {

struct ErrorText {
  DWORD code;
  const char* text;
};

// Sorted by code.
constexpr ErrorText kTexts[] = {
    {0, "Incorrect function"},
    {2, "File not found"},
    {3, "Path error"},
    {5, "Access is denied"},
    {6, "Handle is in an invalid state"},
    {9, "The storage control block address is invalid"},
    {13, "The data is invalid"},
    {15, "The system cannot find the drive specified"},
    {19, "The media is write protected"},
    {20, "The system cannot find the device specified"},
    {21, "The device is not ready"},
    {23, "Wrong File Content (CRC Data error)"},
    {25, "The drive cannot locate a specific area or track on the disk"},
    {27, "The drive cannot find the sector requested"},
    {30, "The system cannot read from the specified device"},
    {32, "No access to file because it is used by another process"},
    {33, "No access to file because another process has locked a portion of the file"},
    {40, "Drive access error (No access allowed, disk error, disk full)"},
    {41, "Not enough space in temp directory"},
    {42, "The file is too big to compress it into a ZIP file"},
    {43, "The file is too big to process it with a 16 bit system"},
    {44, "General Read error"},
    {45, "File name must not start with dot"},
    {46, "General Error in ZIP Archive"},
    {47, "Unable to create directory because there is a file with same name"},
    {48, "No Internet connection possible"},
    {49, "No access to FTP Server"},
    {50, "Invalid path specification"},
    {51, "The remote computer is not available"},
    {53, "The network path was not found"},
    {55, "The specified storage resource or device is no longer available"},
    {59, "An unexpected network error occurred"},
    {64, "The specified network name is no longer available"},
    {65, "Network access is denied"},
    {67, "Required network connection not present"},
    {86, "Password is wrong or missing"},
    {88, "A write fault occurred on the network"},
    {90, "Maximum number of FTP connections exceeded"},
    {91, "Cannot rename file to different location"},
    {92, "Error opening FTP data connection"},
    {94, "Hard Error Reading File"},
    {98, "Removable Drive has been disabled"},
    {110, "The system cannot open the device or file specified"},
    {112, "Not enough space on the disk"},
    {123, "Invalid File Name"},
    {132, "The file pointer cannot be set on the specified device or file"},
    {145, "The directory is not empty"},
    {160, "One or more arguments are not correct"},
    {180, "The system detected a segment number that was not correct"},
    {206, "The file path is too long"},
    {267, "The directory name is invalid"},
    {276, "The extended attribute file on the mounted file system is corrupt"},
    {681, "A folder below the destination is a symbolic link (not followed)"},
    {1053, "The service did not respond to the start or control request in a timely fashion"},
    {1057, "User name or password ist wrong"},
    {1058, "The service is disabled\r\nThe system must be rebooted"},
    {1060, "The service does is not installed"},
    {1069, "User name or password ist wrong"},
    {1072, "The service has been marked for deletion"},
    {1073, "The service already exists"},
    {1203, "No network provider accepted the given network path"},
    {1223, "Break by User"},
    {1231, "The remote network is not reachable by the transport"},
    {1326, "Unknown user name or bad password"},
    {1392, "The file or directory is corrupted and unreadable"},
    {1789, "The information from the selected domain is not available"},
    {1920, "The stored entry is a symbolic link or special file (not restored)"},
    {12002, "FTP: Timeout error"},
    {12003, "General FTP error"},
    {12005, "FTP: Invalid URL"},
    {12007, "No server with this name found"},
    {12013, "FTP Login: User Name wrong"},
    {12014, "No FTP Login possible with these connection data"},
    {12015, "FTP: Login error"},
    {12029, "Cannot connect to internet"},
    {12030, "Internet Connection aborted 30"},
    {12031, "Internet Connection aborted 31"},
    {12045, "FTP: The server's certificate is not trusted"},
    {12111, "The server dropped the FTP connection"},
    {12157, "FTP: The encrypted connection failed"},
    {12300, "FTP: The server or a machine on the way refused TLS encryption; nothing was sent, no password"},
};

// Runs at compile time. The comparison is strict, so a code entered twice stops the build just as
// a misplaced one does: 31 put after 32 fails because 32 >= 31.
constexpr bool IsSorted() {
  for (size_t i = 1; i < std::size(kTexts); ++i) {
    if (kTexts[i - 1].code >= kTexts[i].code) return false;
  }
  return true;
}
static_assert(IsSorted(), "the text table is searched by halving");

bool In(DWORD code, std::initializer_list<DWORD> set) {
  return std::find(set.begin(), set.end(), code) != set.end();
}

}  // namespace

// The table comes first, the number ranges after it, so a row overrides the general text of its
// range: 1053 has its own text, while 1052 gives "General Service Error 1052".
MyCString GetErrorText(DWORD code, BOOL withCode) {
  const auto* end = std::end(kTexts);
  const auto* it = std::lower_bound(std::begin(kTexts), end, code,
                                    [](const ErrorText& e, DWORD c) { return e.code < c; });
  MyCString text;
  // The search stops at the first row whose code is not below the one wanted. Code 4 stops at the
  // row of 5, and a code above 12300 at the end, so both tests are needed before the row is used.
  if (it != end && it->code == code) {
    if (withCode) text.Format("%u:  %s", code, it->text);
    else text = it->text;
  } else if (code == CXERR_SILENT) {
    // Without the number the text stays empty, which tells the caller that there is nothing to
    // show; with it the result is just "93".
    if (withCode) text.Format("%u", code);
  } else if (code >= 12000) {
    // Negative program codes arrive here as large unsigned numbers and keep their sign.
    text.Format("General internet communication error %d", static_cast<int>(code));
  } else if (code >= 1051 && code <= 1243) {
    text.Format("General Service Error %u", code);
  } else {
    // The number is already part of the general texts, so withCode makes no difference here: 4
    // gives "General Error 4" either way.
    text.Format("General Error %u", code);
  }
  return text;
}

// A code in this list can be in other classes too: 3 also counts as a removable drive gone, 1231
// as an unavailable path, 15 and 41 as destination errors.
BOOL IsFileError(DWORD code) {
  return In(code, {2, 3, 5, 9, 13, 15, 20, 23, 25, 27, 30, 32, 33, 41, 42, 43, 44, 45, 86, 123, 132, 180,
                   206, 267, 275, 276, 1231, 1392});
}

// Derived from IsFileError by exclusion, so a code added there counts as a single-file error too
// unless it is also excluded here.
BOOL IsSingleFileError(DWORD code) { return IsFileError(code) && !In(code, {41, 86, 1231}); }

// 82 is the one code here that IsFileError does not accept, so neither test can stand in for the
// other.
BOOL IsSkippableFileError(DWORD code) { return In(code, {23, 32, 33, 82, 206, 267, 275}); }

// Mixes platform network codes with the system's own FTP and connection codes 49, 51, 90 and 92.
// An addition here also becomes a destination error.
BOOL IsPathUnavailableError(DWORD code) {
  return In(code, {21, 49, 51, 53, 59, 64, 65, 67, 90, 92, 121, 1203, 1231});
}

// Only 40 is also a destination error. 3, 55, 98 and 1006 are not, so code that handles removable
// destinations has to ask both functions.
BOOL IsRemovableDriveGoneError(DWORD code) { return In(code, {3, 40, 55, 98, 1006}); }

// Adds drive conditions to the unreachable paths: missing drive, write protection, access error,
// and no space in the temporary folder or on the disk. 41 counts although it concerns the
// temporary folder, not the destination itself.
BOOL IsDestinationError(DWORD code) {
  return IsPathUnavailableError(code) || In(code, {15, 19, 40, 41, 112});
}
