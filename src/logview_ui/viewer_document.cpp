/*
 * Reads the viewer's file into a QString and reports failures to the user, and supplies the path
 * for the window title.
 */
#include "logview_ui/viewer_document.h"

#include "base/error_texts.h"
#include "base/message_box.h"
#include "logview/log_file.h"
#include "platform/afx/message_box_types.h"
#include "platform/volumes/volumes.h"

MyCString ViewerDocument::TitlePath() const {
  std::string windowsPath;
  // Only paths starting with "/" are converted; one with no drive form is returned as it is.
  if (path_.Left(1) == "/" && platform::ToWindowsPath(path_.str(), &windowsPath)) return MyCString(windowsPath);
  return path_;
}

BOOL ViewerDocument::Read(CWnd* parent, QString* text) const {
  // The file is decoded straight into the text; the old text stays until the read succeeded.
  QString shown;
  const LogRead read = ReadLogFile(path_.str(), [&shown](size_t units) {
    // ReadLogFile asks for room through this callback and writes straight into it. The buffer may
    // be larger than the text, so it is cut to read.length afterwards.
    shown = QString(static_cast<qsizetype>(units), Qt::Uninitialized);
    return reinterpret_cast<char16_t*>(shown.data());
  });
  if (read.result == LogReadResult::kRead) {
    shown.truncate(static_cast<qsizetype>(read.length));
    *text = std::move(shown);
    return TRUE;
  }
  MyCString message;
  if (read.result == LogReadResult::kTooLarge) {
    message = LoadStr(kFileTooLargeMessage);
  } else {
    message.Format(LoadStr(61700), static_cast<LPCTSTR>(path_), static_cast<LPCTSTR>(GetErrorText(read.error)));
  }
  ShowMessageBox(parent, message, MB_OK | MB_ICONEXCLAMATION);
  return FALSE;
}
