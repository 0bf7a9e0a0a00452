#pragma once
// The file the viewer shows: its path as given (drive form or a Linux path) and the reading of
// it. A failed read says why in a message box and leaves the shown text alone.
#include <QString>

#include "base/mycstring.h"

class CWnd;

class ViewerDocument {
 public:
  // The path on the command line; "" for an empty viewer.
  void SetPathName(const MyCString& path) { path_ = path; }
  const MyCString& GetPathName() const { return path_; }
  // The drive form of the path, which the window title is made of.
  MyCString TitlePath() const;

  // Reads the whole file into `text`. FALSE after the message (61701, or 61700 with the reason)
  // was shown over `parent`; `text` is then unchanged.
  BOOL Read(CWnd* parent, QString* text) const;

 private:
  MyCString path_;
};
