// The parts of a job's run that differ for ZIP parts and FTP destinations: the destination
// folder made on the server, the ZIP output of the copy loop, and the database copy and control
// file put into ZIP part 000 instead of beside the run's files.
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "fileio/temp_directory.h"
#include "copyrun/backup_password_manager.h"
#include "copyrun/copy_application.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "pipeline/database_to_destination.h"
#include "pipeline/ftp_destination_access.h"
#include "pipeline/job_path_access.h"
#include "pipeline/job_run_copy.h"
#include "pipeline/job_run_steps.h"
#include "platform/errors/errors.h"
#include "settings/job_configuration.h"
#include "settings/source_path_record.h"
#include "zipfile/zip_archive_interface.h"

namespace {
constexpr DWORD kNoCode = 5;
constexpr DWORD kGeneralError = 40;
}  // namespace

bool JobRunCopy::MakeDateDirectory() {
  const bool made = FileSystemFor(dateDir_).MakeDirectories(dateDir_ + "\\") > 0;
  folderNotMade_ = made ? MyCString() : dateDir_;
  return made;
}

void JobRunCopy::PrepareZipOutput() {
  if (!run_.job.ZipPacking || loopRun_.initialCrc) return;
  run_.db.Job().zipJob = TRUE;
  zipRun_ = ZipOutputRun();
  zipRun_.tempDirectory = ProgramTempDirectory();
  zipRun_.destination = run_.place.destination;
  // A part is written in place only on a fixed local drive; elsewhere it is built in the
  // temporary folder and copied over when it is complete.
  zipRun_.staging = !run_.place.destination.randomAccess || IsNetworkPath(dateDir_) || IsRemovableDrive(dateDir_);
  zipRun_.repeatedDate = run_.db.Run().sameDay != FALSE;
  zipRun_.protect = run_.job.ZipPassword != 0;
  zipRun_.retrySwitch = loopRun_.retrySwitch;
  zipRun_.retryPassesLeft = loopRun_.retryPassesLeft;
  // Numbering goes on after the parts of the same date's earlier runs.
  zipRun_.partNumber = run_.db.Run().sameDay ? run_.db.Run().lastZipPart : -1;
  zip_ =
      std::make_unique<ZipOutput>(run_.app, run_.db, retryQueued_, zipRun_, zipRun_.protect ? run_.Passwords() : nullptr);
  loopRun_.zip = zip_.get();
  loopRun_.zipPartsInTemp = zipRun_.staging;
}

void JobRunCopy::AfterZipOutput() {
  if (!zip_) return;
  loopRun_.zip = zip_.get();  // the verify reads the parts through it
  if (!run_.db.Job().zipJob) return;    // the output could not start: the files were copied plainly
  run_.db.Counts().runBytes += zipRun_.bytesWritten;
  if (zipRun_.partNumber > run_.db.Run().lastZipPart || !run_.db.Run().sameDay)
    run_.db.Run().lastZipPart = zipRun_.partNumber;
}

bool DatabaseToDestination::AddToPartZero(const MyCString& file, const MyCString& dateDir) {
  return ZipCopy(run_.app, zipRun_, file, dateDir + "\\" + ZipPartFileName(0)) != FALSE;
}

MyCString DatabaseToDestination::WrittenPartPath(const MyCString& partPath, const MyCString& name) const {
  // A ZIP job's part is written under its own name, which it keeps inside part 000.
  if (run_.db.Job().zipJob && !zipRun_.tempDirectory.IsEmpty())
    return GetWithTrailingBackslash(zipRun_.tempDirectory) + name;
  return partPath + "2";
}

bool DatabaseToDestination::CopyWrittenPartIntoDestination(const MyCString& written, const MyCString& name,
                                                           const MyCString& dateDir) {
  if (!run_.db.Job().zipJob) return CopyFileViaTemp(written, dateDir + "\\" + name) != FALSE;
  run_.Stage(840);
  if (AddToPartZero(written, dateDir)) return true;
  if (GetLastError() == 0) SetLastError(kNoCode);
  return false;
}

bool DatabaseToDestination::MoveBesidePart(MyCString& written, const MyCString& partPath, Step& step) {
  const MyCString beside = partPath + "2";
  if (written == beside) return true;
  if (!CopyFileViaTemp(written, beside)) {
    const DWORD error = GetLastError() != 0 ? GetLastError() : kGeneralError;
    MyCString text;
    text.Format("Error %d copying Data Base File >%s<", static_cast<int>(error), static_cast<LPCTSTR>(written));
    run_.Message(text);
    run_.app.Messages().push_back("              to >" + beside + "<");
    run_.app.ReportError(error, {MyCString("Error copying Data Base File"), written});
    if (step.error == 0) step.error = static_cast<int>(error);
    DeleteFile_(written, 100);
    return false;
  }
  DeleteFile_(written, 100);
  written = beside;
  return true;
}

bool DatabaseToDestination::CopyControlFileIntoDestination(const MyCString& place, Step& step) {
  if (!run_.db.Job().zipJob) return true;
  run_.Stage(893);
  if (AddToPartZero(place, step.dateDir)) return true;
  const DWORD error = GetLastError() != 0 ? GetLastError() : kNoCode;
  MyCString text;
  text.Format("Zipped File Chronoarchive.txt could not be written to >%s< (Error %d)",
              static_cast<LPCTSTR>(step.dateDir + "\\" + ZipPartFileName(0)), static_cast<int>(error));
  run_.Message(text);
  if (step.error == 0) step.error = static_cast<int>(error);
  SetLastError(error);
  return false;
}
