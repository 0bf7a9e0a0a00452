#include "logview_ui/viewer_document.h"

#include "base/error_texts.h"
#include "base/message_box.h"
#include "logview/log_file.h"
#include "platform/afx/message_box_types.h"
#include "platform/volumes/volumes.h"

MyCString ViewerDocument::TitlePath() const {
  std::string windowsPath;
  if (path_.Left(1) == "/" && platform::ToWindowsPath(path_.str(), &windowsPath)) return MyCString(windowsPath);
  return path_;
}

BOOL ViewerDocument::Read(CWnd* parent, QString* text) const {
  LogRead read = ReadLogFile(path_.str());
  if (read.result == LogReadResult::kRead) {
    const std::string shown = ViewerText(read.bytes);
    read.bytes = std::string();  // the bytes go before the text is made: a large log needs the room
    *text = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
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
