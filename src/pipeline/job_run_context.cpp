/*
 * Gives the stages of a job's run common access to stage codes, log lines, busy bits and
 * passwords. It keeps references only, so the objects passed to the constructor must outlive it.
 */
#include "pipeline/job_run_context.h"

#include "copyrun/backup_password_manager.h"
#include "copyrun/copy_application.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/record_lines.h"
#include "pipeline/run_settings.h"
#include "settings/app_context.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"

namespace {

constexpr int kFirstPassRetries = 999999999;

}  // namespace

JobRunContext::JobRunContext(CopyApplication& app, SourcePathRecord& job, const JobRunState& state,
                             const RunSettings& settings, CopyRunDatabase& db, const RunPlace& place)
    : app(app), job(job), state(state), settings(settings), db(db), place(place) {}

JobRunContext::~JobRunContext() = default;

void JobRunContext::Stage(int code) {
  // Both copies must change together: Message stamps its lines from the program's flags, while the
  // database run carries its own code.
  app.Flags().SetStage(code);
  db.Run().stageCode = code;
}

void JobRunContext::Message(const MyCString& text) {
  app.Messages().push_back(dbformat::LogStamp(app.Flags().Stage()) + "   " + text);
}

MyCString JobRunContext::JobSection() const { return MakePathName(job.JobNumber); }

int JobRunContext::ReadBusy() const {
  if (job.JobNumber < 0) return 0;
  return static_cast<int>(App().GetProfileInt(JobSection(), "AppBusy", 0));
}

// Clearing wins over setting: from 0x1, set 0x2 and clear 0x1 give 0x2. An unchanged value is not
// written.
void JobRunContext::SetBusyBits(int set, int clear) {
  if (job.JobNumber < 0) return;
  const int value = ReadBusy();
  const int next = (value | set) & ~clear;
  if (next != value) App().WriteProfileInt(JobSection(), "AppBusy", next);
}

void JobRunContext::TakeDatabaseMessages() {
  for (MyCString& text : db.Messages()) app.Messages().push_back(text);
  // Emptied after the transfer, since this is called several times in a run and would repeat the
  // lines.
  db.Messages().clear();
  // What the database reader left out of damaged parts: the next write repairs the part, so this
  // is the one place the loss is told.
  for (int i = 0; i < db.FormatErrors().GetCount(); ++i) app.Messages().push_back(db.FormatErrors().GetAt(i));
  db.FormatErrors().RemoveAll();
}

int JobRunContext::RetryPassesLeft() const {
  return app.Result().retryPass ? settings.retryCount : kFirstPassRetries;
}

const BackupPasswordManager* JobRunContext::Passwords() {
  // Built on first use; the pointer stays valid as long as this context.
  if (!passwords_) passwords_ = std::make_unique<BackupPasswordManager>(&app);
  return passwords_.get();
}
