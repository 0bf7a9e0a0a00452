/*
 * Fills the job record from the source, subdirectories, destination and server pages and then
 * moves the wizard on. Input is checked before the wizard advances, so a refusal returns false
 * with the page still open. DestPath carries the destination between pages in changing forms: a
 * drive or share path, a server path with a six-character prefix, or a bare folder, which the
 * Init, toggle and convert functions translate. The chosen connection is held outside the wizard,
 * in SelectedFtpConnection(), and the folder page builds its path from it. The Finish functions
 * take the proposed destination and then run their page's Next function.
 */
#include "wizard/path_steps.h"

#include <cstdlib>
#include <string>

#include "base/message_box.h"
#include "base/path_strings.h"
#include "platform/user_folders/user_folders.h"
#include "fileio/file_queries.h"
#include "fileio/path_checks.h"
#include "fileio/screen_paths.h"
#include "fileio/server_connection_edit.h"
#include "fileio/text_files.h"
#include "pages/job_settings_rules.h"
#include "platform/volumes/volumes.h"
#include "settings/job_configuration.h"

namespace wizard {

namespace {

enum : UINT {
  kSourceLabel = 2041,
  kDuplicateSource = 2040,
  kRemovableQuestion = 5072,
  kDestinationLabel = 2042,
  kPathLabel = 2043,
  kSubdirectoryWithDrive = 2857,
};

// TRUE after the message of a refusal.
bool Refused(WizardController& wizard, UINT refusal) {
  // The rule checks answer with a message id, and 0 means there is no objection.
  if (refusal == 0) return false;
  ShowMessageBox(wizard.Host().MessageParent(), LoadStr(refusal), MB_OK | MB_ICONSTOP);
  return true;
}

// The path goes in by reference, so callers go on with whatever the check leaves in it. The cancel
// flag is not evaluated; only the return value decides.
bool IsPathInput(WizardController& wizard, MyCString& path, UINT label) {
  BOOL cancel = FALSE;
  return CheckPathInput(path, LoadStr(label), FALSE, cancel, wizard.Host().MessageParent()) != FALSE;
}

// Looks the documents folder up in user-dirs.dirs and returns it as a Linux path. The result is
// empty when the file can't be mapped or opened, or names no absolute path; PersonalFolder then
// falls back to the home folder. With home "/home/u", the value "$HOME/Docs" (quotes included)
// becomes "/home/u/Docs".
std::string DocumentsFolder(const std::string& home) {
  const std::string config = platform::UserConfigHome().empty() ? home + "/.config" : platform::UserConfigHome();
  std::string dirsFile;
  if (!platform::ToWindowsPath(config + "/user-dirs.dirs", &dirsFile)) return {};
  CInFile in;
  if (!ExistsOnDisk(dirsFile.c_str(), FALSE) || !in.Init(dirsFile.c_str())) return {};
  std::string found;
  do {
    MyCString line;
    in.ReadLine(line);
    std::string l = line.str();
    if (l.rfind("XDG_DOCUMENTS_DIR=", 0) == 0) {
      // 18 is the length of "XDG_DOCUMENTS_DIR=", and the 5 below is the length of "$HOME".
      std::string value = l.substr(18);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
      // A relative or empty value is passed over. The loop does not stop at a match, so the last
      // valid entry in the file wins.
      if (!value.empty() && value[0] == '/') found = value;
    }
  } while (!in.m_bEOF);
  in.Close();
  return found;
}

// Works on a copy because RemoveRootPath cuts the root off its argument and returns how many
// characters went. "D:\Data" gives 3; 0 means the text has no root.
int RootLength(const MyCString& path) {
  MyCString copy = path;
  return RemoveRootPath(copy);
}

// A drive root for a text without one: the remembered letter's, else the default prefix's.
MyCString DriveRoot(const WizardController& wizard) {
  // A blank letter means none is remembered yet. DestinationFtpToggle and DestinationNext fill it
  // from paths with a colon in second place.
  if (wizard.Job().destinationDriveLetter == ' ') return pages::DefaultDestinationPrefix(wizard.Job().ParSet()).Left(3);
  return MyCString(wizard.Job().destinationDriveLetter) + ":\\";
}

// Takes its own copy, so the caller's text stays as it was. A text of backslashes alone ends up
// empty.
MyCString WithoutLeadingBackslashes(MyCString text) {
  while (!text.IsEmpty() && text.GetAt(0) == '\\') text = text.Mid(1);
  return text;
}

}  // namespace

// Tries the documents folder, then the home folder, then "C:\". The documents folder must also
// exist on disk, as the entry can name one that was removed; the home folder only needs a drive
// form.
MyCString PersonalFolder() {
  const std::string home = platform::UserHomeFolder().empty() ? "/" : platform::UserHomeFolder();
  std::string folder = DocumentsFolder(home);
  std::string drive;
  if (!folder.empty() && platform::ToWindowsPath(folder, &drive) && ExistsOnDisk(drive.c_str(), TRUE)) return drive.c_str();
  if (platform::ToWindowsPath(home, &drive)) return drive.c_str();
  return "C:\\";
}

// "data" and "\data" both give "FTPnn:\data". The prefix with its colon is six characters, which
// is why Mid(6) elsewhere cuts it off and leaves the backslash in front of the folder.
MyCString ServerDestination(int connection, const MyCString& folder) {
  return ServerPathPrefix(connection) + "\\" + WithoutLeadingBackslashes(folder);
}

// ---- Source path

MyCString InitialSourcePath(WizardController& wizard) {
  // The proposal is written to the record at once, but only while the record has no source and no
  // job is configured, so a path entered earlier is not replaced.
  if (wizard.Job().record.SourcePath.IsEmpty() && JobConfig().GetJobCount() == 0) wizard.Job().record.SourcePath = PersonalFolder();
  return wizard.Job().record.SourcePath;
}

// Returns true to refuse. The default button is No, and anything except Yes counts as a refusal.
bool IsSourcePathUsedByOtherJob(WizardController& wizard, MyCString text) {
  // Callers pass the path without its trailing backslash, so a bare drive arrives as "C:" and is
  // compared as "C:\".
  if (text.GetLength() == 2) text += "\\";
  if (!pages::IsSourceUsedElsewhere(text, -1)) return false;
  // Named as the Linux path the user typed: names differ by case here, so it is not capitalised.
  MyCString message;
  message.Format(LoadStr(kDuplicateSource), static_cast<LPCTSTR>(ScreenPathOf(text)));
  return ShowMessageBox(wizard.Host().MessageParent(), message, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES;
}

bool CheckSourcePath(WizardController& wizard, MyCString& text) {
  BOOL cancel = FALSE;
  if (!CheckPathInput(text, LoadStr(kSourceLabel), FALSE, cancel, wizard.Host().MessageParent())) return false;
  return !IsSourcePathUsedByOtherJob(wizard, GetWithoutTrailingBackslash(text));
}

// Runs the form check, the duplicate question and the existence check before it touches the
// record, so a false return leaves the job unchanged.
bool SourceNext(WizardController& wizard, MyCString source, const MyCString& identifier) {
  if (!CheckSourcePath(wizard, source)) return false;
  if (!CheckPathExistsAsk(source, FALSE, TRUE)) return false;
  // The typed form is kept before the backslash goes, so that an identifier which merely repeats
  // the path is recognised either way. For the source "D:\Data\", both "D:\Data\" and "D:\Data"
  // are stored as an empty identifier.
  const MyCString typed = source;
  RemoveTrailingBackslash(source);
  wizard.Job().record.Bezeichnung = identifier == typed || identifier == source ? MyCString() : identifier;
  // A bare drive keeps its backslash, as every other job's source has it.
  AppendBackslashToDrive(source);
  wizard.Job().record.SourcePath = source;
  wizard.BaseNext();
  // The Personal folder is saved with its subdirectories without asking: BaseNext goes from state
  // 1 to 2, and Skip(1) passes that page to reach the destination, state 3. Both sides are trimmed
  // so that a trailing backslash makes no difference.
  if (GetWithoutTrailingBackslash(wizard.Job().record.SourcePath) == GetWithoutTrailingBackslash(PersonalFolder())) {
    wizard.Job().record.WithSubdirectories = 1;
    wizard.Skip(1);
  }
  return true;
}

// Finishes from the first page with the proposed destination. The new source goes into the record
// provisionally, because the proposal and the destination checks are asked of the job; the saved
// copy is put back on each path that refuses.
void SourceFinish(WizardController& wizard, MyCString source, const MyCString& identifier) {
  BOOL cancel = FALSE;
  if (!CheckPathInput(source, LoadStr(kSourceLabel), FALSE, cancel, wizard.Host().MessageParent())) return;
  const SourcePathRecord before = wizard.Job().record;
  MyCString trimmed = GetWithoutTrailingBackslash(source);
  wizard.Job().record.SourcePath = trimmed;
  MyCString destination = wizard.Job().Destination().Proposed();
  // No folder to propose: the pages that follow ask for one.
  if (destination.IsEmpty()) {
    // The provisional source is taken out again so that SourceNext starts from the old record and
    // works as a plain Next.
    wizard.Job().record = before;
    SourceNext(wizard, source, identifier);
    return;
  }
  if (!CheckDestinationPath(wizard, destination)) {
    wizard.Job().record = before;
    return;
  }
  wizard.Job().record.DestPath = destination;
  // SourceNext still has the duplicate question and the existence check to run. If it refuses, the
  // restore below also removes the destination stored just above.
  const bool left = SourceNext(wizard, source, identifier);
  if (!left) wizard.Job().record = before;
  wizard.BaseFinish(left);
}

// ---- Destination checks

bool CheckDestinationInput(WizardController& wizard, MyCString& path) {
  // The form is checked first, so the job's own rules only see a path that passed it.
  return IsPathInput(wizard, path, kDestinationLabel) && !Refused(wizard, wizard.Job().Destination().InputRefusal(path));
}

bool CheckDestinationPath(WizardController& wizard, MyCString& path) {
  if (!IsPathInput(wizard, path, kDestinationLabel) || Refused(wizard, wizard.Job().Destination().Refusal(path))) return false;
  // Remembers the last destination that passed, so the question about a folder with backups is not
  // repeated when the user returns to the page or presses Finish. The form and the job's rules are
  // still checked each time, and another path has to pass the question anew.
  MyCString& accepted = wizard.Job().acceptedDestination;
  if (!accepted.IsEmpty() && IsSamePath(accepted, path)) return true;
  if (!pages::AcceptsDestinationWithBackups(wizard.Host().MessageParent(), path)) return false;
  accepted = path;
  return true;
}

bool CheckFtpSubdirectory(WizardController& wizard, const MyCString& path) {
  // A drive letter is named as such rather than as a character a path may not hold.
  if (path.GetLength() > 1 && path.GetAt(1) == ':') return !Refused(wizard, kSubdirectoryWithDrive);
  const int connection = SelectedFtpConnection();
  // The form check needs a whole path, so the folder gets a server prefix first. With no
  // connection chosen, number 0 serves for this check.
  MyCString full = ServerPathPrefix(connection < 0 ? 0 : connection) + "\\" + path;
  if (!IsPathInput(wizard, full, kPathLabel)) return false;
  return !Refused(wizard, wizard.Job().Destination().UseRefusal(ServerPathPrefix(connection) + "\\" + path));
}

// ---- Subdirectories

bool SubdirectoriesNext(WizardController& wizard, bool saveSubdirectories, bool reset) {
  // A reset starts from a fresh record and carries over only the source path, so it must come
  // before the subdirectories choice is stored, or that choice would be lost.
  if (reset) {
    const MyCString source = wizard.Job().record.SourcePath;
    wizard.Job().record = SourcePathRecord();
    wizard.Job().record.SourcePath = source;
    wizard.Job().destinationPrefix = pages::DefaultDestinationPrefix(wizard.Job().ParSet());
  }
  wizard.Job().record.WithSubdirectories = saveSubdirectories ? 1 : 0;
  return wizard.BaseNext();
}

void SubdirectoriesFinish(WizardController& wizard, bool saveSubdirectories, bool reset) {
  MyCString destination = wizard.Job().Destination().Proposed();
  // No folder to propose: the destination page asks for one.
  if (destination.IsEmpty()) {
    SubdirectoriesNext(wizard, saveSubdirectories, reset);
    return;
  }
  // A refusal returns before the record is touched, so the page stays with its old values.
  if (!CheckDestinationPath(wizard, destination)) return;
  wizard.Job().record.DestPath = destination;
  wizard.BaseFinish(SubdirectoriesNext(wizard, saveSubdirectories, reset));
}

// ---- Destination

DestinationField DestinationInit(WizardController& wizard) {
  DestinationField field;
  field.text = wizard.Job().record.DestPath;
  if (field.text.IsEmpty()) field.text = wizard.Job().Destination().Proposed();
  if (ServerConnectionOfPath(field.text) >= 0) {
    field.ftp = true;
    // Cuts the "FTPnn:" prefix.
    field.text = field.text.Mid(6);
  } else if (!field.text.IsEmpty() && RootLength(field.text) == 0) {
    // A text without a root is shown as a full path: "Backup" with the remembered letter E becomes
    // "E:\Backup".
    field.text = DriveRoot(wizard) + field.text;
  }
  if (field.ftp) {
    // The folder waits in DestPath while the field is shown empty. DestinationFtpToggle fetches it
    // from there when the box is turned off.
    wizard.Job().record.DestPath = field.text;
    field.text.Empty();
  }
  return field;
}

// Swaps the field's text with DestPath. Turning the box on parks the text and remembers its drive
// letter; turning it off ignores the text passed in and rebuilds a drive or share path from the
// parked one.
MyCString DestinationFtpToggle(WizardController& wizard, MyCString text, bool ftpOn) {
  if (ftpOn) {
    if (!text.IsEmpty() && text.GetAt(0) != '\\' && text.GetLength() >= 2 && text.GetAt(1) == ':')
      wizard.Job().destinationDriveLetter = text.GetAt(0);
    wizard.Job().record.DestPath = text;
    return MyCString();
  }
  text = wizard.Job().record.DestPath;
  if (RootLength(text) == 0 && ServerConnectionOfPath(text) < 0) {
    // The root of the default prefix is preferred, whether drive or share; the remembered drive
    // only serves when the prefix has none. A parked "\Data" with a prefix on "D:\" comes back as
    // "D:\Data".
    const int prefixRoot = RootLength(wizard.Job().destinationPrefix);
    text = (prefixRoot > 0 ? wizard.Job().destinationPrefix.Left(prefixRoot) : DriveRoot(wizard)) + WithoutLeadingBackslashes(text);
  } else if (ServerConnectionOfPath(text) >= 0) {
    text = DriveRoot(wizard) + WithoutLeadingBackslashes(text.Mid(6));
  }
  return text;
}

// For a server, nothing is stored here, since DestPath already holds what the toggle or
// DestinationInit parked. For a folder, the path is checked and stored, and the drive is
// identified afresh.
bool DestinationNext(WizardController& wizard, MyCString text, bool ftp) {
  SourcePathRecord& job = wizard.Job().record;
  if (!ftp) {
    if (!CheckDestinationPath(wizard, text)) return false;
    job.DestPath = text;
    if (text.GetLength() >= 2 && text.GetAt(1) == ':') wizard.Job().destinationDriveLetter = text.GetAt(0);
    // What an earlier destination of this run said about its drive does not hold for this one.
    job.LocateBySerial = job.LocateByName = job.RestartWhenDriveReady = 0;
    job.DestDriveLocSNr = 0;
    job.DestDriveLocName.Empty();
    const pages::DriveIdentity drive = pages::IdentifyDestinationDrive(text, wizard.Host().Portable());
    // Serial number and name are recorded for a known removable drive whatever the answer is; the
    // answer only decides whether the drive is later located by one of them.
    if (drive.removable && drive.known) {
      job.RestartWhenDriveReady = 1;
      job.DestDriveLocSNr = static_cast<int>(drive.serial);
      job.DestDriveLocName = drive.name;
      MyCString question;
      const MyCString folder = ScreenDriveOf(drive.letter);
      question.Format(LoadStr(kRemovableQuestion), static_cast<LPCTSTR>(folder), static_cast<LPCTSTR>(folder),
                      static_cast<LPCTSTR>(drive.name));
      SetMessageBoxWidth(350);
      if (ShowMessageBox(wizard.Host().MessageParent(), question, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        // A drive without a label can only be found by its serial number.
        if (drive.name.IsEmpty()) job.LocateBySerial = 1;
        else job.LocateByName = 1;
      }
    }
  }
  // From state 3 BaseNext reaches 4, and for a folder Skip(2) passes both server pages to land on
  // the exclusions, state 6.
  wizard.BaseNext();
  if (!ftp) wizard.Skip(2);
  return true;
}

void DestinationBack(WizardController& wizard, const MyCString& text, bool ftp) {
  // The text is kept unchecked, as Next checks it later. With the FTP box on the field is empty,
  // and storing it would wipe the parked folder.
  if (!ftp) wizard.Job().record.DestPath = text;
  wizard.BaseBack();
}

// ---- Server

int FtpServerInitialConnection(WizardController& wizard) {
  const std::vector<ServerConnection> connections = ServerConnectionsSnapshot();
  if (connections.empty()) return -1;
  // A reference to the shared selection, so each assignment below takes effect for the later pages
  // too. A selection already made is kept; the searches run only while it is negative.
  int& selected = SelectedFtpConnection();
  if (selected < 0) selected = ServerConnectionOfPath(wizard.Job().record.DestPath);
  if (selected < 0) {
    for (const SourcePathRecord& other : JobConfig().JobsSnapshot()) {
      selected = ServerConnectionOfPath(other.DestPath);
      if (selected >= 0) break;
    }
  }
  if (selected < 0) selected = connections.front().number;
  return selected;
}

namespace {

// The job's destination as a server path of the chosen connection: a server path keeps its
// folder, a drive path loses its root, a share its server (and gets no connection).
void ConvertToServerPath(WizardController& wizard) {
  MyCString path = wizard.Job().record.DestPath;
  if (ServerConnectionOfPath(path) >= 0) {
    // The old prefix is dropped because another connection may now be selected. FtpPathNext and
    // FtpPathBack put the selected one in front again.
    wizard.Job().record.DestPath = WithoutLeadingBackslashes(path.Mid(6));
    return;
  }
  const int root = RemoveRootPath(path);
  // A removed root of three characters is a drive root: "D:\Data" becomes "FTPnn:\Data" on the
  // selected connection.
  if (root == 3) path = ServerDestination(SelectedFtpConnection(), path);
  wizard.Job().record.DestPath = path;
}

}  // namespace

bool FtpServerNext(WizardController& wizard) {
  // Without a connection the page stays, and no message is shown.
  if (SelectedFtpConnection() < 0) return false;
  ConvertToServerPath(wizard);
  return wizard.BaseNext();
}

void FtpServerBack(WizardController& wizard) {
  ConvertToServerPath(wizard);
  wizard.BaseBack();
}

// ---- Folder on the server

MyCString FtpPathInit(WizardController& wizard) {
  MyCString text = wizard.Job().record.DestPath;
  if (text.IsEmpty()) text = wizard.Job().Destination().Default();
  if (ServerConnectionOfPath(text) >= 0) {
    text = WithoutLeadingBackslashes(text.Mid(6));
  } else if (text.GetLength() > 2 && (text.GetAt(1) == ':' || text.Left(2) == "\\\\")) {
    // The search starts behind the first two characters, so it finds the backslash after "D:" or
    // after the host name. "D:\Data\Docs" gives "Data\Docs", "\\nas\pub\Docs" gives "pub\Docs",
    // and "\\nas" alone gives an empty text.
    const int slash = text.Find('\\', 2);
    text = slash < 0 ? MyCString() : text.Mid(slash + 1);
  }
  return text;
}

bool FtpPathNext(WizardController& wizard, MyCString text) {
  if (!CheckFtpSubdirectory(wizard, text)) return false;
  wizard.Job().record.DestPath = ServerDestination(SelectedFtpConnection(), text);
  return wizard.BaseNext();
}

void FtpPathBack(WizardController& wizard, const MyCString& text) {
  // Stored without a check, so the text is still there when the user returns; Next checks it
  // before going on.
  wizard.Job().record.DestPath = ServerDestination(SelectedFtpConnection(), text);
  wizard.BaseBack();
}

}  // namespace wizard
