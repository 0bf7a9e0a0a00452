#pragma once
// The Archive Media page's paths, without a window: the destination path (a folder on a drive
// found by letter or volume, or a path on an FTP server) and the disc's subdirectory, as loaded,
// checked and stored; and whether numbering the destination is possible, with the user's
// numbering choice remembered while it is not. The page shows and asks through ArchivePathView.
#include <string>

#include "archiving/archive_destination.h"
#include "archiving/archiving_settings.h"
#include "base/mycstring.h"

class ArchiveDriveIdentity;
class CWnd;

class ArchivePathView {
 public:
  virtual ~ArchivePathView() = default;
  virtual archiving::DestinationKind Kind() const = 0;
  // The drive is found by its letter (not by the serial number or label of its volume).
  virtual bool ByLetter() const = 0;
  // The page is the one on screen: the server checks ask only then.
  virtual bool OnScreen() const = 0;
  // The windows the boxes show over: the page, and the main window (the drive question).
  virtual CWnd* BoxParent() = 0;
  virtual CWnd* MainWindow() = 0;
  virtual void ShowPath(const MyCString& path) = 0;
  virtual void ShowSubdirectory(const MyCString& text) = 0;
  // The server list shows the archive's connection again.
  virtual void ShowServers() = 0;
  // The path field takes the focus, the characters [from, to) selected when from >= 0.
  virtual void FocusPath(int from, int to) = 0;
};

class ArchivePathChecks {
 public:
  enum : UINT {
    kNoDriveTerm = 2145, kIllegalChar = 2146, kInBackupPath = 2147, kNotAllowed = 2205, kCancelRemoves = 3055,
    kSubdirectoryName = 7320, kPathName = 7321,
  };
  static constexpr const char* kDefaultPath = "C:\\CX_Arch";

  ArchivePathChecks(ArchivePathView& view, ArchiveDriveIdentity& drive) : view_(view), drive_(drive) {}

  // The stored paths: the destination (a folder on the drive that carries its volume now) and
  // the disc's subdirectory, which is shown.
  void Load(unsigned genFlags);
  const MyCString& Path() const { return path_; }
  void SetPath(const MyCString& path) { path_ = path; }
  // Sets the path and shows it.
  void ShowPath(const MyCString& path);
  const MyCString& Subdirectory() const { return subdirectory_; }
  void SetSubdirectory(const MyCString& text) { subdirectory_ = text; }
  void ShowSubdirectory(const MyCString& text);

  // The path can be used: a folder needs a drive term, a server path a known server and no
  // blanks at its ends, and no path a character a path cannot hold (the user may have them
  // removed). `save`: the path is about to be stored (an empty one is refused, a missing folder
  // asked for); `messages`: the user is told what is wrong.
  bool Validate(bool save, bool messages);
  // Stores the disc's subdirectory when it is valid (`ask`: the user is asked about a missing
  // one), with the drive letter of `burner` when none is stored; FALSE shows the stored one again.
  bool SaveDiscSubdirectory(bool ask, const std::string& burner);
  // Stores the destination path (a server path with its server's prefix) unless the store
  // gives that path already.
  void Store();

  // Numbering needs a directory to number: the check box is enabled when it is possible, and
  // the checked state a call returns is what the box then shows; the user's choice comes back
  // when numbering is possible again.
  bool NumberingPossible() const;
  bool NumberingFollows(bool checked);
  // The user set the choice while the page opened.
  void RememberNumbering(bool checked);

  archiving::EditedArchivingSettings& Settings() { return stored_; }

 private:
  bool ServerPathUsable();
  // The path a run takes from the store as it is.
  MyCString StoredFallback();
  bool IllegalCharRemoved(int bad, bool messages);

  ArchivePathView& view_;
  ArchiveDriveIdentity& drive_;
  MyCString path_, subdirectory_;
  archiving::EditedArchivingSettings stored_;  // read again each time the page looks at it
  bool numberingRemembered_ = false;
  bool numberingKnown_ = false;
};
