#pragma once
// Paths as a person sees and types them. Inside the system a path keeps its drive form
// ("C:\Documents", "\\server\share\dir"); on screen and in texts written for people it is the
// Linux path it leads to ("/home/ann/Documents"). A server path ("FTP01:\dir") keeps its form.
// This is the one translation between the two forms for every window.
//
// A name that is no valid UTF-8 cannot be shown as it is: each byte that starts no valid
// sequence is shown as the private-use character U+F000 + the byte (as the system carries the
// characters a Windows name cannot hold), and turned back when the text is read, so such a name
// survives being shown and taken back.
#include "base/mycstring.h"

// The screen form of a stored path. A drive or share that leads nowhere now (a stick that is
// not plugged in, a share that is not mounted), a server path, a relative path and an empty one
// stay as stored.
MyCString ScreenPathOf(const MyCString& path);
// A stored path in a text for people: a server path with its connection's label in front
// (server_paths.h), any other in its screen form.
MyCString ShownPath(const MyCString& path);
// The folder a drive letter stands for, as shown: 'D' -> "/media/ann/STICK".
MyCString ScreenDriveOf(char letter);
// The screen form of one name of a stored path (a folder in a tree, a file in a list).
MyCString ScreenNameOf(const MyCString& name);

// The screen forms of the paths of a long run of files that come folder by folder, as a report
// names them: a folder's form is looked up once while its files follow each other, and each
// file's name is joined to it. For one run: a drive that moves meanwhile is not followed.
class ScreenFolders {
 public:
  // ScreenPathOf(path).
  std::string PathOf(const std::string& path);
  // The screen form of the folder `path` lies in, with a trailing '/' (the stored folder, with
  // its backslash, when it has no other form); empty when the path names no folder.
  std::string FolderOf(const std::string& path);

 private:
  // The screen form of the stored folder `folder` (with its trailing backslash), remembered.
  const std::string& Folder(const std::string& folder);

  std::string folder_;  // the stored folder last looked up, with its trailing backslash
  std::string shown_;   // its screen form
};

// The stored form of a path shown or typed. `known` is the stored path the text was shown from
// (empty when none): an unchanged text gives it back exactly, and a text that goes on below it
// keeps its root, so a share or a drive that is also reachable below another stays what it was.
// A Linux path becomes its drive form; anything else (a drive form, a share, a server path in
// either form) stays as typed. FALSE with the last error when a Linux path lies on no drive.
BOOL StoredPathOf(const MyCString& shown, MyCString* path, const MyCString& known = MyCString());

// A text written for people (a log line, a message) with every stored path it names between ">"
// and "<" in its screen form. A stored name never holds "<" (the files layer carries it), so the
// first "<" after a ">" ends the path.
MyCString ScreenPathsIn(const MyCString& text);
