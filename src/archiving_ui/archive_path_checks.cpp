/*
 * Keeps the destination path and the disc subdirectory as they are being edited, between the
 * stored settings of the current parameter set and an ArchivePathView. Load fills both, the
 * setters take what the user types, Validate judges the path, and Store or SaveDiscSubdirectory
 * writes back. Store checks nothing itself, so Validate has to accept the path first. The server
 * connection is not a member: it is read and set through ArchiveServer(), so a change made here is
 * seen by other users of that object.
 */
#include "archiving_ui/archive_path_checks.h"

#include "archiving/archiving_options.h"
#include "archiving_ui/archive_drive_identity.h"
#include "base/message_box.h"
#include "fileio/file_queries.h"
#include "fileio/path_checks.h"
#include "fileio/server_connection_edit.h"
#include "fileio/server_paths.h"
#include "pages/job_settings_rules.h"
#include "pages_ui/ftp_destination_choice.h"
#include "settings/app_context.h"
#include "toolkit/ftp_field_helpers.h"

using archiving::DestinationKind;

namespace {

// The archive destination's server connection and local root, kept for the program run.
pages::FtpDestinationChoice& ArchiveServer() { return pages::FtpDestinationChoice::ForArchive(); }

}  // namespace

// Only a stored folder goes through the drive lookup; a backup path used as the fallback, a server
// path or a disc run is taken as stored. The subdirectory is shown from here, but the path is not:
// the caller shows it from Path().
void ArchivePathChecks::Load(unsigned genFlags) {
  const archiving::ArchivingSettings& stored = stored_.Reload(App().parSet);
  subdirectory_ = archiving::DiscSubdirectoryShown(stored.externMediaPath);
  path_ = stored.DestinationOrBackupPath();
  const bool folder = !(genFlags & (archiving::kGenDiskDestination | archiving::kGenFtpDestination));
  if (!stored.archPath.IsEmpty() && folder) path_ = drive_.Resolved(path_);
  // Windows reads a bare "D:" as the current directory of that drive, so it becomes "D:\", the
  // root.
  if (path_.GetLength() == 2 && path_.GetAt(1) == ':') path_ += "\\";
  view_.ShowSubdirectory(subdirectory_);
}

void ArchivePathChecks::ShowPath(const MyCString& path) {
  path_ = path;
  view_.ShowPath(path_);
}

void ArchivePathChecks::ShowSubdirectory(const MyCString& text) {
  subdirectory_ = text;
  view_.ShowSubdirectory(subdirectory_);
}

// ---- Checks

bool ArchivePathChecks::ServerPathUsable() {
  // The label check works on copies and can alter both the path and the connection number. Its
  // changes are taken over and shown before its verdict counts, so they stay even when the path is
  // refused.
  int number = ArchiveServer().connection;
  MyCString checked = path_;
  const BOOL reported = CheckServerLabel(checked, number, LoadStr(kPathName), view_.BoxParent());
  if (number != ArchiveServer().connection) {
    ArchiveServer().connection = number;
    view_.ShowServers();
  }
  if (checked != path_) ShowPath(checked);
  if (reported) return false;
  if (CheckFtpPathBlanks(view_.BoxParent(), path_)) {
    view_.ShowPath(path_);
    return false;
  }
  return true;
}

bool ArchivePathChecks::IllegalCharRemoved(int bad, bool messages) {
  if (messages) {
    MyCString allowed;
    allowed.Format(static_cast<LPCTSTR>(LoadStr(kNotAllowed)), "/:*?''<>|");
    const MyCString text = LoadStr(kIllegalChar) + MyCString(path_.GetAt(bad), 1) + LoadStr(kInBackupPath) + allowed +
                           LoadStr(kCancelRemoves);
    // OK keeps the path and selects the bad character, for position 5 the range [5, 6). Cancel
    // goes on to the removal, as does a call without messages.
    if (ShowMessageBox(view_.BoxParent(), text, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDCANCEL) {
      view_.FocusPath(bad, bad + 1);
      return false;
    }
  }
  ShowPath(archiving::RemoveIllegalArchivePathChars(path_));
  return true;
}

bool ArchivePathChecks::Validate(bool save, bool messages) {
  if (path_.IsEmpty()) return !save;
  const DestinationKind kind = view_.Kind();
  if (kind == DestinationKind::Folder && !archiving::HasArchiveDriveForm(path_, !view_.ByLetter())) {
    if (messages) {
      ShowMessageBox(view_.MainWindow(), LoadStr(kNoDriveTerm), MB_OK | MB_ICONEXCLAMATION);
      if (save) view_.FocusPath(-1, -1);
    }
    return false;
  }
  if (kind == DestinationKind::Ftp && view_.OnScreen() && !ServerPathUsable()) return false;
  const int bad = archiving::FindIllegalArchivePathChar(path_);
  // The folder question comes last and only before storing, so a path with a bad form or character
  // does not reach it.
  if (bad < 0) return !save || CheckPathExistsAsk(path_, TRUE, TRUE);
  IllegalCharRemoved(bad, messages);
  return false;
}

bool ArchivePathChecks::SaveDiscSubdirectory(bool ask, const std::string& burner) {
  const MyCString stored = stored_.Reload(App().parSet).externMediaPath;
  MyCString subdirectory = subdirectory_;
  // A subdirectory typed as a full path loses its root: "D:\Runs" becomes "Runs". The letter is
  // chosen separately below.
  if (subdirectory.GetLength() >= 3 && subdirectory.GetAt(1) == ':' && subdirectory.GetAt(2) == '\\')
    subdirectory = subdirectory.Mid(3);
  BOOL cancel = FALSE;
  MyCString checked = subdirectory;
  const bool valid = subdirectory.IsEmpty() || CheckPathInput(checked, LoadStr(kSubdirectoryName), TRUE, cancel,
                                                              view_.BoxParent(), ask ? TRUE : FALSE) != FALSE;
  if (valid && archiving::FindIllegalArchivePathChar(subdirectory) < 0) {
    // A stored drive letter wins over the burner's: with "E:\Old" stored, the new value stays on E
    // whichever burner is passed.
    const char letter = stored.GetLength() >= 2 && stored.GetAt(1) == ':' ? stored.GetAt(0)
                                                                          : archiving::BurnerDriveLetter(burner);
    const MyCString value = archiving::DiscMediaPath(letter, subdirectory);
    if (value != stored) stored_.Save(App().parSet, &archiving::ArchivingSettings::externMediaPath, value);
    return true;
  }
  ShowSubdirectory(archiving::DiscSubdirectoryShown(stored));
  return false;
}

void ArchivePathChecks::Store() {
  if (view_.Kind() == DestinationKind::Ftp)
    stored_.Save(App().parSet, &archiving::ArchivingSettings::archPath,
                 ServerPathPrefix(ArchiveServer().connection) + pages::StripServerLabel(path_));
  else if (path_ != StoredFallback())
    stored_.Save(App().parSet, &archiving::ArchivingSettings::archPath, path_);
}

MyCString ArchivePathChecks::StoredFallback() {
  // A store without a destination shows the backup path (or the default) and is left so; any
  // other path shown is the one a run must take, the default too when another was stored.
  const archiving::ArchivingSettings& stored = stored_.Reload(App().parSet);
  return stored.DestinationOrBackupPath();
}

// ---- Numbering

bool ArchivePathChecks::NumberingPossible() const { return archiving::NumberingPossible(view_.Kind(), path_, subdirectory_); }

void ArchivePathChecks::RememberNumbering(bool checked) {
  numberingRemembered_ = checked;
  numberingKnown_ = false;
}

// Example: the box is on when numbering becomes impossible, so true is remembered and false
// returned. Further calls with the box off leave the memory alone, because numberingKnown_ is set.
// Once numbering is possible again the call returns true and clears numberingKnown_, so the memory
// is used once.
bool ArchivePathChecks::NumberingFollows(bool checked) {
  const bool possible = NumberingPossible();
  if (!possible && (checked || !numberingKnown_)) {
    numberingRemembered_ = checked;
    numberingKnown_ = true;
    return false;
  }
  if (possible && numberingKnown_) {
    numberingKnown_ = false;
    return checked || numberingRemembered_;
  }
  return checked;
}
