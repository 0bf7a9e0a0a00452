/*
 * Saves what the user must learn from a run as typed lines in a text file, and turns such lines
 * back into readable text. Record opens the file anew the first time and appends after that,
 * reading back the failed files already listed so that they are not repeated. FailedFileText
 * builds the text of a failed file and ShownCopyMessageLine takes the same layout apart, so the
 * two must change together. Once opening the file for writing fails, Fail switches recording off
 * for the rest of the run.
 */
#include "copyrun/copy_messages_file.h"

#include <set>
#include <string>
#include <vector>

#include "base/date_texts.h"
#include "base/error_texts.h"
#include "copyrun/copy_messages.h"
#include "fileio/file_queries.h"
#include "fileio/screen_paths.h"
#include "fileio/text_files.h"
#include "interop/system_services.h"
#include "platform/errors/errors.h"
#include "platform/service/service.h"

namespace {

constexpr int kBufferBytes = 10000;

// Cut at each LF (at each CR when no LF is left); a CR before the cut and an LF after it go.
std::vector<MyCString> SplitMessageLines(const std::string& text) {
  std::vector<MyCString> lines;
  std::string rest = text;
  while (!rest.empty()) {
    // "a\r\nb" is cut at 2; the CR is taken off the line, which leaves "a", and "b" is the rest.
    // For "a\n\nb" the second LF is dropped with the first, so no empty line comes out between
    // them.
    size_t cut = rest.find('\n');
    if (cut == std::string::npos) cut = rest.find('\r');
    if (cut == std::string::npos) {
      lines.emplace_back(rest);
      break;
    }
    std::string line = rest.substr(0, cut);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rest.erase(0, cut + 1);
    if (!rest.empty() && rest[0] == '\n') rest.erase(0, 1);
    lines.emplace_back(line);
  }
  return lines;
}

}  // namespace

MyCString ShownCopyMessageLine(const MyCString& line) {
  const std::string& l = line.str();
  if (l.rfind("HI ", 0) == 0) return MyCString();
  if (l.size() < 3 || l[2] != ' ') return line;
  const std::string rest = l.substr(3);
  const size_t bar = rest.find('|');
  if (l.compare(0, 2, "FE") != 0 || bar == std::string::npos) return MyCString(rest);
  // "code [error] path|place[|second path]": the numbers stand before the path.
  size_t start = 0;
  // In "-1 5 C:\a.txt|1" both numbers are passed and start ends at 5, where the path begins. The
  // error number may be absent: in "3 C:\my file|1" the second round meets "C" before the blank
  // and stops, so the path keeps its own blank.
  for (int number = 0; number < 2; ++number) {
    const size_t blank = rest.find(' ', start);
    if (blank == std::string::npos || blank > bar || blank == start ||
        rest.find_first_not_of("-0123456789", start) < blank)
      break;
    start = blank + 1;
  }
  std::string shown = rest.substr(0, start) + ScreenPathOf(MyCString(rest.substr(start, bar - start))).str();
  const size_t second = rest.find('|', bar + 1);
  if (second == std::string::npos) return MyCString(shown + rest.substr(bar));
  return MyCString(shown + rest.substr(bar, second + 1 - bar) + ScreenPathOf(MyCString(rest.substr(second + 1))).str());
}

MyCString FailedFileText(const CopyMessage& entry) {
  int code = entry.code;
  // Code -1 is written as it is. Otherwise a flagged entry becomes -3, and an error that does not
  // concern a single file becomes -2; a code still 0 after that is replaced by the job number. So
  // a single-file copy failure of job 3 starts with "3 ".
  if (code != -1) {
    if (entry.flag) {
      code = -3;
    } else if (!IsSingleFileError(entry.error)) {
      code = -2;
    }
    if (code == 0) code = entry.number;
  }
  MyCString text;
  text.Format("%d ", code);
  if (entry.error != 0) {
    MyCString error;
    error.Format("%lu ", static_cast<unsigned long>(entry.error));
    text += error;
  }
  text += entry.path + "|" + MyCString(static_cast<TCHAR>('0' + entry.location), 1);
  if (!entry.secondPath.IsEmpty()) text += "|" + entry.secondPath;
  return text;
}

// A log "C:\Logs\x.log" with set 3 gives "C:\Logs\CX_CopyMessages3.txt". Without a backslash
// ReverseFind gives -1, Left(0) is empty and the bare file name remains.
MyCString CopyMessagesFile::PathFor(const MyCString& copyLogPath, int parSet) {
  MyCString path = copyLogPath.Left(copyLogPath.ReverseFind('\\') + 1) + "CX_CopyMessages.txt";
  if (parSet >= 2 && parSet <= 9) {
    int dot = path.ReverseFind('.');
    path = path.Left(dot) + MyCString(static_cast<TCHAR>('0' + parSet), 1) + path.Mid(dot);
  }
  return path;
}

void CopyMessagesFile::Fail(DWORD error) {
  log_.WriteEntry("The copy error messages could not be saved in the file >" + path_ + "<", TRUE, TRUE);
  // The event is reported only while nothing has been recorded yet; the log line is written in
  // either case.
  if (first_) ReportEventLog(platform::service::EVENTLOG_ERROR_TYPE, 303, path_, GetErrorText(error));
  disabled_ = true;
}

void CopyMessagesFile::StartAnewUnlessRecorded() {
  // A file an earlier run already emptied stays as it is: writing it anew would make and sync
  // an empty file in its place on every run that has nothing to say.
  if (!first_ || disabled_ || !IsExistingFile(path_) || GetFileSize_(path_) == 0) return;
  COutFile out;
  if (!out.Init(path_, FALSE, kBufferBytes)) {
    Fail(GetLastError());
    return;
  }
  out.Close();
}

BOOL CopyMessagesFile::Record(const MyCString& text, const PointerArray* failed, const MyCString& type, int number) {
  if (disabled_) return FALSE;
  std::set<std::string> written;
  bool numberSeen = false;
  // The first recording replaces the file, so its old lines must not count as already listed.
  // Mid(3) takes off "FE " and leaves the form that FailedFileText gives, which makes the two
  // comparable.
  if (!first_ && failed) {
    CInFile in;
    if (in.Init(path_)) {
      while (!in.m_bEOF) {
        MyCString line;
        in.ReadLine(line);
        if (line.GetLength() <= 3) continue;
        if (line.Left(2) == "FE") written.insert(line.Mid(3).str());
        if (line.Left(2) == "HI") numberSeen = true;
      }
      in.Close();
    }
  }

  COutFile out;
  if (!out.Init(path_, first_ ? FALSE : TRUE, kBufferBytes)) {
    Fail(GetLastError());
    return FALSE;
  }
  if (number != 0 && !numberSeen) {
    MyCString line;
    line.Format("HI %d", number);
    out.WriteLine(line);
  }
  // This must come before first_ is cleared below, so the header can appear only in the recording
  // that starts the file.
  if (first_ && headerWanted_ && headerWanted_()) {
    out.WriteLine("ME " + LoadStr(3989) + FormatDateTimeForDisplay(GetCurrentDateTime(), " ", FALSE) + ")");
  }
  MyCString lineType = type.IsEmpty() ? MyCString("ME") : type;
  for (const MyCString& line : SplitMessageLines(text.str())) out.WriteLine(lineType + " " + line);
  if (failed) {
    for (int i = 0; i < failed->GetCount(); ++i) {
      MyCString entry = FailedFileText(*static_cast<const CopyMessage*>(failed->GetAt(i)));
      // The set holds the lines read from the file and those written in this call, so a repeat
      // within the list itself is skipped as well.
      if (!written.insert(entry.str()).second) continue;
      out.WriteLine("FE " + entry);
    }
  }
  out.Close();
  first_ = false;
  return TRUE;
}
