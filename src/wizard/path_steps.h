#pragma once
// What the wizard's first five pages do with the job: the source path and its identifier, the
// subdirectories choice, the destination (a folder, a share, a removable drive found by its
// identifier, or a server), the server connection and the folder on the server. The pages only
// carry the user's input here; a refusal has shown its message and changed nothing.
#include "base/mycstring.h"
#include "wizard/wizard_controller.h"

namespace wizard {

// The user's documents folder (XDG), else the home folder, in its drive form.
MyCString PersonalFolder();
// "FTPnn:\" and the folder on the server (leading backslashes not doubled).
MyCString ServerDestination(int connection, const MyCString& folder);

// ---- The destination checks the pages share: a refusal shows its message over the page.
// The path's form, and that no other job writes there and it is not the source.
bool CheckDestinationInput(WizardController& wizard, MyCString& path);
// Those and that it neither lies in the scanned source nor holds it; a folder that holds
// another job's backups is taken only when the user says so.
bool CheckDestinationPath(WizardController& wizard, MyCString& path);
// A folder on the chosen server: no drive, a valid path, no other job's.
bool CheckFtpSubdirectory(WizardController& wizard, const MyCString& path);

// ---- Source path (state 1)
// The source the page opens with: the Personal folder for the first job of the parameter set.
MyCString InitialSourcePath(WizardController& wizard);
// TRUE: refused (another job has the path and the user said No to the question).
bool IsSourcePathUsedByOtherJob(WizardController& wizard, MyCString text);
bool CheckSourcePath(WizardController& wizard, MyCString& text);
bool SourceNext(WizardController& wizard, MyCString source, const MyCString& identifier);
void SourceFinish(WizardController& wizard, MyCString source, const MyCString& identifier);

// ---- Subdirectories (state 2)
bool SubdirectoriesNext(WizardController& wizard, bool saveSubdirectories, bool reset);
void SubdirectoriesFinish(WizardController& wizard, bool saveSubdirectories, bool reset);

// ---- Destination (state 3)
struct DestinationField {
  MyCString text;
  bool ftp = false;
};
DestinationField DestinationInit(WizardController& wizard);
// The field's text after the FTP box was turned to `ftpOn`.
MyCString DestinationFtpToggle(WizardController& wizard, MyCString text, bool ftpOn);
bool DestinationNext(WizardController& wizard, MyCString text, bool ftp);
void DestinationBack(WizardController& wizard, const MyCString& text, bool ftp);

// ---- Server (state 4)
// Chooses the connection the page starts with (the one in the job's destination, the first
// job's on a server, the first configured); -1 when none is configured.
int FtpServerInitialConnection(WizardController& wizard);
bool FtpServerNext(WizardController& wizard);
void FtpServerBack(WizardController& wizard);

// ---- Folder on the server (state 5)
MyCString FtpPathInit(WizardController& wizard);
bool FtpPathNext(WizardController& wizard, MyCString text);
void FtpPathBack(WizardController& wizard, const MyCString& text);

}  // namespace wizard
