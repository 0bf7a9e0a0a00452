/*
 * Takes a recovery from the request to its totals. RecoverFolder chooses the versions and stops
 * early when there are none; RunRecovery builds a RecoveryRun over that selection and calls Run.
 * Run fills the counts, starts the report and makes the destination, then takes the index view and
 * restores in one of two media orders before Finish ends the work. A destination that fails ends
 * the run before the index view is taken.
 */
#include "recovery/recovery_run.h"

#include "base/error_texts.h"
#include "base/path_strings.h"
#include "fileio/directories.h"
#include "fileio/file_system.h"
#include "fileio/log_files.h"
#include "fileio/program_paths.h"
#include "fileio/system_paths.h"
#include "platform/errors/errors.h"
#include "recovery/recovery_run_steps.h"

// A code not listed, 0 included, answers false and so leaves the way open to another stored copy.
bool IsFileDataError(uint32_t code) {
  switch (code) {
    case 23: case 32: case 33: case 46: case 82: case 206: case 267: case 275:
    case ERROR_CANT_ACCESS_FILE:  // a stored link: no other version stands in for it
      return true;
    default:
      return false;
  }
}

namespace {

constexpr size_t kRunBufferSize = 1000000;
// Caps only the room reserved ahead, not the report: above 256 MiB the string grows as text comes
// in.
constexpr uint64_t kMostReportRoom = 256ull << 20;

}  // namespace

RecoveryRun::RecoveryRun(RecoveryEnvironment& env, const RecoveryRequest& request, RecoverySelection& selection)
    : env_(env), request_(request), sel_(selection), settings_(ReportSettings::Load()) {
  primary_.Index = 0;
  passwords_ = request_.ZipPasswords;
}

RecoveryOutcome RecoveryRun::Run() {
  out_.Selected = sel_.SelectedFileCount;
  out_.NotRestored = static_cast<int>(sel_.OlderOnlyFiles.size() + sel_.NewerOnlyFiles.size());
  reportPath_ = env_.ReportPath.IsEmpty() ? GetRecoveryLogPath() : env_.ReportPath;
  folder_ = GetWithoutTrailingBackslash(request_.Folder).str();
  destination_ = GetWithoutTrailingBackslash(request_.Destination);
  if (settings_.Enabled) OpenReport();
  trimReport_ = FileSystemFor(reportPath_).Characteristics().cheapReadBack;
  if (settings_.Enabled) report_ = FormatReportHeader(Header());
  // Room for the kept tail at once: a growing report would double its memory on every step.
  if (settings_.Enabled && trimReport_ && 2 * KeptReportBytes() <= kMostReportRoom)
    report_.reserve(2 * KeptReportBytes());
  if (!OpenDestination()) return out_;
  buffer_.resize(kRunBufferSize);
  view_.emplace(env_.Index.Read());
  if (request_.OldestMedia)
    OldestMediaOrder();
  else
    DefaultOrder();
  Finish();
  return out_;
}

bool RecoveryRun::OpenDestination() {
  std::string linux;
  // An empty destination fails without a call to SystemPathOf. Where no last error is set, a code
  // of 0 would read as success, so path-not-found takes its place.
  if (destination_.IsEmpty() || !SystemPathOf(destination_, &linux)) {
    const DWORD code = GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND;
    return DestinationFailed("*** Destination Access Error (" + ReportedPath(destination_.str()) + ")\r\n     " +
                                 GetErrorText(code).str() + "\r\n\r\n",
                             code, "The path for the recovery destination\n>" + ReportedPath(destination_.str()) +
                                       "<\ncan not be accessed.\n\n");
  }
  // A result of 0 or less is a failure. Both ways to fail, creating the folder and opening its
  // writer, end in an empty dest_, so one test below covers them.
  if (CreateDirectoryPath(destination_ + "\\") <= 0) dest_.reset();
  else dest_ = FileSystemFor(destination_).OpenFolderWriter(destination_);
  if (!dest_) {
    const DWORD code = GetLastError() ? GetLastError() : 40;
    return DestinationFailed("*** Directory creation error: " + GetErrorText(code).str() + "\r\n\r\n", code,
                             "The recovery directory could not be created.\n\n");
  }
  return true;
}

// Returns false so that OpenDestination can hand it straight on. Run then returns without Finish,
// which is why the report is written here.
bool RecoveryRun::DestinationFailed(const std::string& line, DWORD code, const std::string& message) {
  out_.Result = kRecoveryDestinationFailed;
  out_.LastError = code;
  if (settings_.Enabled) {
    report_ += line;
    WriteReport();
  }
  env_.Ui.ShowMessage(MyCString(message) + GetErrorText(code, TRUE), true);
  return false;
}

// Medium 0 is the primary disks, whose record the run holds itself. An unknown number gives null,
// so callers must be ready for it.
ArchiveMediumRecord* RecoveryRun::Record(int medium) {
  if (medium == 0) return &primary_;
  auto it = env_.Media.find(medium);
  return it == env_.Media.end() ? nullptr : it->second;
}

RecoveryOutcome RunRecovery(RecoveryEnvironment& env, const RecoveryRequest& request, RecoverySelection& selection) {
  return RecoveryRun(env, request, selection).Run();
}

RecoveryOutcome RecoverFolder(RecoveryEnvironment& env, const RecoveryRequest& request) {
  RecoverySelection selection = SelectRecoveryVersions(env.Index, request, env.Media, env.UserStop, env.ScanOlder);
  const MyCString inconsistent =
      "The external archive media information in the data base is inconsistent.\n\nThe recovery is not possible "
      "or can be done only in parts.\n\nPlease use the data base repair function.";
  // Tested before the inconsistency alone, so the user sees one message: the inconsistency if
  // there is one, else the empty selection. With files selected, the inconsistency is only a
  // warning and the run goes on.
  if (selection.SelectedFileCount == 0) {
    env.Ui.ShowMessage(selection.MediaInfoInconsistent ? inconsistent
                                                       : MyCString("The given selection does not contain any file."),
                       true);
    RecoveryOutcome out;
    out.Result = kRecoveryNothingSelected;
    out.NotRestored = static_cast<int>(selection.OlderOnlyFiles.size() + selection.NewerOnlyFiles.size());
    return out;
  }
  if (selection.MediaInfoInconsistent) env.Ui.ShowMessage(inconsistent, true);
  return RunRecovery(env, request, selection);
}
