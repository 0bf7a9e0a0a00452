/*
 * Edits the database part and the control file of one date directory through local work copies, so
 * the stored files stay as they are until all edits are done. Fetch fills one DateDirCopy for
 * each, the block's sub-lines then drive the removals, and an empty name means that this copy
 * takes no part. Only copies marked as changed are written back. Failures travel to the caller
 * through lastError and returnBlock of the app's block.
 */
#include "maintenance/dest_path_maintenance.h"

#include "base/date_texts.h"
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "maintenance/batch_text.h"
#include "maintenance/database_entry_removal.h"
#include "maintenance/maintenance_app.h"
#include "maintenance/work_files.h"
#include "platform/errors/errors.h"
#include "platform/service/service.h"

namespace maintenance {
namespace {

constexpr int kFetchRetries = 6;

// One of the two copies: fetched, maybe changed, copied back.
struct DateDirCopy {
  MyCString remote;
  MyCString name;  // in the work folder; empty when not fetched
  // Has a meaning only while name is empty: it tells an absent file from one that could not be
  // read.
  DWORD fetchError = 0;
  bool changed = false;
};

void Fetch(CCXMaintenanceApp& app, DateDirCopy& copy) {
  MyCString local;
  if (FetchFileToTemp(app, copy.remote, local)) return;
  // The code is taken before Trace runs, since further calls could overwrite it.
  copy.fetchError = GetLastError();
  app.Trace("Cannot fetch file >" + copy.remote + "<", TRUE);
  copy.name.Empty();
}

}  // namespace

void MaintainDestPath(CCXMaintenanceApp& app, const MyCString& dateDirectory) {
  if (app.Block().lines.empty()) return;
  BlockWorkFolder folder(app);
  if (!folder.Ok()) {
    app.Block().lastError = GetLastError();
    app.Block().returnBlock = TRUE;
    return;
  }
  const MyCString dir = GetWithTrailingBackslash(dateDirectory);
  // "D:\Backup\2024-03-05\" gives "2024-03-05": the last backslash is at index 9, so the name
  // starts at 10.
  const MyCString dateName = GetWithoutTrailingBackslash(dateDirectory).Mid(
      GetWithoutTrailingBackslash(dateDirectory).ReverseFind('\\') + 1);
  DateDirCopy db, control;
  db.name = MakeDataBaseFileName(GetDataBasePartIndex(ParseDate(dateName)));
  db.remote = dir + db.name;
  control.name = kControlFileName;
  control.remote = dir + control.name;
  Fetch(app, db);
  Fetch(app, control);

  // Only "not found" means a copy is absent; any other failure leaves both as they are.
  const bool unreadable = (db.name.IsEmpty() && !IsNotFound(db.fetchError)) ||
                          (control.name.IsEmpty() && !IsNotFound(control.fetchError));
  if (unreadable || (db.name.IsEmpty() && control.name.IsEmpty())) {
    const DWORD first = db.name.IsEmpty() && !IsNotFound(db.fetchError) ? db.fetchError : control.fetchError;
    // Two plain file-not-found results mean there is nothing to edit; another code accepted as
    // absent still takes the retry path below.
    if (!unreadable && db.fetchError == ERROR_FILE_NOT_FOUND && control.fetchError == ERROR_FILE_NOT_FOUND) return;
    app.Block().lastError = first;
    // Retry counts 0 to 5 return the block; from 6 on it is dropped, with an event only if a copy
    // was unreadable.
    if (app.Block().retryCount < kFetchRetries) {
      app.Block().returnBlock = TRUE;
    } else if (unreadable) {
      const MyCString failed = db.name.IsEmpty() && !IsNotFound(db.fetchError) ? db.remote : control.remote;
      app.Event(platform::service::EVENTLOG_ERROR_TYPE, EV_COPY,
                {"3", failed, app.Start().tempDir + failed.Mid(failed.ReverseFind('\\') + 1), ErrorText(first)});
      app.Trace("Could not copy file >" + failed + "< (Error " + ErrorText(first) + ")", TRUE);
    }
    return;
  }

  bool reMulDone = false;
  const auto& lines = app.Block().lines;
  for (size_t i = 0; i < lines.size();) {
    const std::string& line = lines[i];
    if (HasKeyword(line, kKeySrcPath) && i + 1 < lines.size()) {
      size_t position = i + 1;
      if (RemoveEntriesInDataBase(app, OperandOf(line).c_str(), position, dateName, db.name, control.name)) {
        db.changed |= !db.name.IsEmpty();
        control.changed |= !control.name.IsEmpty();
      }
      // The call moves position past the sub-lines it used, so the loop must go on from there and
      // not from i + 1.
      i = position;
      continue;
    }
    // Runs at most once per block, however many such lines it has.
    if (HasKeyword(line, kKeyReMulDB) && !reMulDone && !db.name.IsEmpty()) {
      db.changed |= ReMultiplyDataBase(app, db.name) != FALSE;
      reMulDone = true;
    }
    ++i;
  }
  if (!db.changed && !control.changed) return;

  // Copying back is a critical part: a stop waits until both copies are in place.
  app.Stop().safePoint.Set(false);
  app.Stop().abortCopy = 0;
  for (DateDirCopy* copy : {&db, &control}) {
    if (!copy->changed) continue;
    ++app.Loop().processedCount;
    if (SaveOverTarget(app.Start().tempDir + copy->name, copy->remote)) {
      app.Trace("File >" + copy->remote + "< updated");
      app.Block().clearPostponed = TRUE;
    } else {
      // The loop goes on after a failure, so the second copy is still tried.
      app.Block().lastError = GetLastError();
      app.Block().returnBlock = TRUE;
      app.Trace("Cannot update file >" + copy->remote + "<" + app.WillRetrySuffix(), TRUE);
    }
  }
}

}  // namespace maintenance
