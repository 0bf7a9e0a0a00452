/*
 * Copies the program files and help pages into the portable folder of a drive, then writes a
 * configuration export beside them and a launcher script into the drive's root. CreatePortableCopy
 * carries on after a failed step and collects the paths in a report, which PortableCopyReportText
 * turns into one message. For the export it changes shared program state and puts it back right
 * afterwards.
 */
#include "pages/portable_copy.h"

#include "base/error_texts.h"
#include "base/numbers.h"
#include "base/path_strings.h"
#include "config_io/config_file.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/drive_queries.h"
#include "fileio/file_system.h"
#include "fileio/program_paths.h"
#include "fileio/text_files.h"
#include "pages/config_file_commands.h"
#include "platform/errors/errors.h"
#include "settings/app_context.h"

namespace pages {

namespace {

constexpr const char* kFailureIndent = "     ";

// Reads the thread's last error, which is why the copy steps clear it before they start: an older
// code would otherwise be reported. With no code set it takes ERROR_INVALID_FUNCTION, so
// firstError is nonzero once a path is listed. Later failures add their path but keep the first
// code.
void NoteFailure(PortableCopyReport& report, const MyCString& path) {
  if (report.firstError == 0) report.firstError = GetLastError() != 0 ? GetLastError() : ERROR_INVALID_FUNCTION;
  report.failed.push_back(path);
}

// Gives bare names without the folder and skips subfolders, so only the help pages directly in the
// folder are copied. A failed listing gives the same empty result as an empty folder.
std::vector<MyCString> FilesOf(const MyCString& folder) {
  const MyCString pattern = GetWithTrailingBackslash(folder) + "*";
  std::vector<FileStatus> entries;
  std::vector<MyCString> files;
  if (!FileSystemFor(pattern).List(pattern, &entries, kAllEntries)) return files;
  for (const FileStatus& e : entries)
    if (!e.IsFolder()) files.push_back(e.name);
  return files;
}

BOOL WriteLauncher(const MyCString& path, int parSet) {
  const std::string script = PortableLauncherScript(parSet);
  COutFile out;
  if (!out.Init(path, FALSE, 4096)) return FALSE;
  if (!out.Write(script.data(), static_cast<UINT>(script.size()))) {
    out.Abort();
    return FALSE;
  }
  // The answer comes from Close, so an error that shows only there counts as a failed launcher
  // too.
  return out.Close();
}

}  // namespace

const std::vector<const char*>& PortableProgramFiles() {
  static const std::vector<const char*> files = {"Chronoarchive", "ChronoLogView", "FileStatProto_e.html"};
  return files;
}

MyCString PortableLauncherName(int parSet) {
  MyCString name = "Launch CX Pixie";
  // Set 3 gives "Launch CX Pixie 3.sh". The sum makes a single character, so it yields a digit
  // only for sets 1 to 9.
  if (parSet != 0) name += MyCString(" ") + MyCString(static_cast<char>('0' + parSet), 1);
  return name + ".sh";
}

std::string PortableLauncherScript(int parSet) {
  std::string arguments = " /G";
  if (parSet != 0) arguments += std::string(" /") + static_cast<char>('0' + parSet);
  // The empty CDPATH keeps cd from searching other folders and from printing the folder it found,
  // which would end up in `here`. With exec the program takes the shell's place, so its exit
  // status becomes the script's.
  return "#!/bin/sh\n"
         "# Starts the portable Chronoarchive of this drive: sh \"" + std::string(PortableLauncherName(parSet).str()) + "\"\n"
         "here=$(CDPATH= cd -- \"$(dirname -- \"$0\")\" && pwd) || exit 1\n"
         "exec \"$here/" + kPortableFolder + "/Chronoarchive\"" + arguments + "\n";
}

std::vector<MyCString> RemovableDriveRoots() {
  std::vector<MyCString> roots;
  const DWORD drives = GetLogicalDrivesCached();
  for (char letter = 'C'; letter <= 'Y'; ++letter) {
    // Bit 0 of the mask is drive A:, so 'C' tests bit 2 and 'Y' bit 24.
    if (!(drives & (1u << (letter - 'A')))) continue;
    const MyCString root = MyCString(letter, 1) + ":\\";
    if (IsRemovableDrive(root)) roots.push_back(root);
  }
  return roots;
}

PortableCopyReport CreatePortableCopy(ShellState& shell, const MyCString& driveRoot, BOOL passwordsOntoStick,
                                      const MyCString& programFolder) {
  PortableCopyReport report;
  const MyCString target = GetWithTrailingBackslash(driveRoot) + kPortableFolder + "\\";
  const MyCString source = GetWithTrailingBackslash(programFolder);
  const MyCString help = MyCString(kPortableHelpFolder) + "\\";
  if (FileSystemFor(target).MakeDirectories(target + help) < 0) NoteFailure(report, target);
  for (const char* name : PortableProgramFiles()) {
    SetLastError(0);
    if (!CopyFileIfChanged(source + name, target + name)) NoteFailure(report, source + name);
  }
  for (const MyCString& name : FilesOf(source + help)) {
    SetLastError(0);
    if (!CopyFileIfChanged(source + help + name, target + help + name)) NoteFailure(report, source + help + name);
  }
  // On the stick before the user may pull it, and no written program stays open (it could not
  // be started then).
  SetLastError(0);
  if (!FileSystemFor(target).SyncWritten()) NoteFailure(report, target);
  WriteConfigurationToRegistry(shell);
  AppContext& app = App();
  ConfigFileState& state = ConfigFile();
  const char drive = app.portableDrive;
  // Lower-case ASCII letters lie 32 above the capitals: 'e' (101) becomes 'E' (69).
  const char letter = static_cast<char>(driveRoot.GetAt(0) >= 'a' ? driveRoot.GetAt(0) - 32 : driveRoot.GetAt(0));
  app.portableDrive = letter;
  // exchange returns the earlier value, which is put back after the export whether or not it
  // succeeded; the drive letter is treated the same way.
  const int included = state.includePasswords.exchange(passwordsOntoStick ? 1 : 0);
  const bool ownKeyOnly = state.parameterSetOnly.exchange(true);
  report.exportWritten = SaveRegistryConfiguration(target + PortableConfigFileName(app.parSet), FALSE);
  // Fetched before the state is put back, so that nothing in between can replace the code. A
  // failed export sets firstError at most and adds no path, which lets the report text tell it
  // from failed files.
  const DWORD exportError = GetLastError();
  state.parameterSetOnly = ownKeyOnly;
  state.includePasswords = included;
  app.portableDrive = drive;
  if (!report.exportWritten && report.firstError == 0) report.firstError = exportError;
  const MyCString launcher = MyCString(letter, 1) + ":\\" + PortableLauncherName(app.parSet);
  SetLastError(0);
  if (!WriteLauncher(launcher, app.parSet)) NoteFailure(report, launcher);
  return report;
}

MyCString PortableCopyReportText(const PortableCopyReport& report, const MyCString& driveRoot) {
  MyCString text;
  // Failed files take precedence: the text about a failed export appears only when the list is
  // empty.
  if (report.failed.empty()) {
    text.Format(LoadStr(report.exportWritten ? kPortableCreatedText : kPortableExportFailedText), static_cast<LPCTSTR>(driveRoot));
    return text;
  }
  text.Format(LoadStr(kPortableFilesFailedText), static_cast<LPCTSTR>(driveRoot));
  text += "\n";
  for (size_t i = 0; i < report.failed.size(); ++i) text += (i ? "\n" : "") + MyCString(kFailureIndent) + report.failed[i];
  text += "\n" + IntToString(static_cast<int>(report.firstError)) + ": " + GetErrorText(report.firstError);
  return text;
}

}  // namespace pages
