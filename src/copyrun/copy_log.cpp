/*
 * Writes the lines of a copy run to a text log and cuts that log to a size limit at the end.
 * WriteEntry and WriteMessageList follow one path: leave when the log is off, open for appending,
 * put the separator in front if this run has not written it, write, close. WriteError only builds
 * a line and hands it to WriteEntry. The separator flag they share also tells LimitSize whether
 * this run opened the log at all.
 */
#include "copyrun/copy_log.h"

#include <memory>

#include "base/date_time.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/screen_paths.h"
#include "platform/files/files.h"

const char* const kLogContinuation = "                          ";

namespace {

constexpr UINT kCopyPieceBytes = 2000000;
constexpr int kLogBufferBytes = 10000;

MyCString SeparatorText() { return "\r\n" + MyCString('=', 67) + "\r\n"; }

BOOL WriteText(COutFile& out, const MyCString& text) {
  return out.Write(text.str().data(), static_cast<UINT>(text.GetLength()));
}

}  // namespace

// Going from the end means that an erase moves only characters already looked at. "a\n\nb" first
// loses its second LF, then the remaining one, which follows "a", becomes a blank: "a b". In
// "a\r\n\nb" the second LF goes and the CR LF stays.
MyCString TidyLineBreaks(const MyCString& text) {
  std::string s = text.str();
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i] != '\n') continue;
    if (i > 0 && s[i - 1] == '\n') {
      s.erase(i, 1);
    } else if (i == 0 || s[i - 1] != '\r') {
      s[i] = ' ';
    }
  }
  return MyCString(s);
}

BOOL CopyLog::OpenForAppend(COutFile& out, BOOL createFolder) const {
  if (createFolder) CreateParentDirectory(path_);
  return out.Init(path_, TRUE, kLogBufferBytes);
}

void CopyLog::WriteSeparatorIfDue(COutFile& out) {
  if (separatorWritten_) return;
  WriteText(out, SeparatorText());
  separatorWritten_ = true;
}

void CopyLog::WriteEntry(const MyCString& text, BOOL withTime, BOOL withStage) {
  if (Off()) return;
  COutFile out;
  if (!OpenForAppend(out, TRUE)) return;
  WriteSeparatorIfDue(out);
  MyCString line;
  if (withTime) {
    line = GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S") + " ";
    if (withStage) {
      MyCString stage;
      stage.Format("%03d   ", flags_.Stage());
      line += stage;
    } else {
      line += "      ";
    }
  } else if (withStage) {
    line = kLogContinuation;
  }
  WriteText(out, line + ScreenPathsIn(text) + "\r\n");
  // The reply is cleared once it is written, so it stands under one entry only. When the log is
  // off or cannot be opened, the method has returned before this point and the reply waits for a
  // later entry.
  if (!ftpReply_.IsEmpty()) {
    WriteText(out, "Error message from FTP Server:\r\n" + ftpReply_);
    ftpReply_.Empty();
  }
  out.Close();
}

void CopyLog::WriteMessageList(std::vector<MyCString>& list) {
  if (Off()) return;
  COutFile out;
  if (!OpenForAppend(out, TRUE)) return;
  WriteSeparatorIfDue(out);
  for (const MyCString& text : list) WriteText(out, ScreenPathsIn(TidyLineBreaks(text)) + "\r\n");
  out.Flush();
  out.Close();
  list.clear();
}

void CopyLog::WriteError(DWORD code, const std::vector<MyCString>& texts) {
  MyCString line;
  line.Format("Error %lu", static_cast<unsigned long>(code));
  for (const MyCString& text : texts) {
    if (!text.IsEmpty()) line += " - " + ScreenPathOf(text);  // a text that is a path is named as shown
  }
  WriteEntry(line, TRUE, TRUE);
}

BOOL CopyLog::LimitSize(ULONGLONG limitBytes) {
  // Without a separator this run added nothing, so there is nothing to cut, and that counts as
  // success.
  if (Off() || !separatorWritten_) return TRUE;
  ULONGLONG length = 0;
  std::unique_ptr<FileHandle> in = FileSystemFor(path_).OpenRead(path_, ReadPurpose::kPlain, &length).Take<FileHandle>();
  if (!in) return FALSE;
  if (length <= limitBytes) return TRUE;
  // With a length of 1,500,000 and a limit of 1,000,000, reading starts at byte 500,000, most
  // likely in the middle of a line.
  if (in->Seek(static_cast<LONGLONG>(length - limitBytes), CFile::begin) < 0) return FALSE;

  // The kept part goes to a sibling first; only a complete sibling replaces the log.
  MyCString tmpPath = path_ + ".TMP";
  BOOL ok = TRUE;
  {
    std::unique_ptr<FileHandle> tmp = FileSystemFor(tmpPath).OpenWrite(tmpPath).Take<FileHandle>();
    ok = tmp != nullptr;
    std::unique_ptr<char[]> buffer(new char[kCopyPieceBytes]);
    bool first = true;
    while (ok) {
      DWORD done = 0;
      if (!in->Read(buffer.get(), kCopyPieceBytes, &done)) ok = FALSE;
      if (!ok || done == 0) break;
      DWORD skip = 0;
      if (first) {
        // The kept part starts after the first line feed, with a whole line.
        while (skip < done && buffer[skip] != '\n') ++skip;
        // For a first piece "abc\ndef" the scan stops at 3, skip becomes 4, and "def" is the first
        // text written.
        skip = skip < done ? skip + 1 : done;
        first = false;
      }
      DWORD written = 0;
      ok = tmp->Write(buffer.get() + skip, done - skip, &written);
    }
    if (ok) {
      // The result of Close counts too: a sibling that could not be completed must not replace the
      // log.
      ok = tmp->Close();
    } else if (tmp) {
      tmp->Abort();
    }
  }
  in->Close();
  if (ok) {
    SetFileAttribute(path_, 0, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    ok = FileSystemFor(tmpPath).Rename(tmpPath, path_, TRUE);
  }
  if (!ok) DeleteFile_(tmpPath, 0);
  return ok;
}
