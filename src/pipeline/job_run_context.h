#pragma once
// What the stages of one job's run share: the program, the job and its state across passes (read
// only: the run alone writes the job's state, from what the stages return), the
// settings read when the run starts, the run's database and where and when the run works; and
// the run's log lines, stage codes and busy bits. It holds no decision: each stage returns what
// it decides (job_run_decisions.h) and the run hands it on. Worker thread, one Work or RetryWork.
#include <memory>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class BackupPasswordManager;
class CopyApplication;
class CopyRunDatabase;
class JobRunState;
class SourcePathRecord;
struct RunPlace;
struct RunSettings;

// AppBusy bits of the job key.
enum : int {
  kBusyRunning = 0x1,      // the job's run is on
  kBusyCopying = 0x2,      // copies are being made that the database does not list yet
  kBusyMaintenance = 0x4,  // the maintenance program works on the job's database
};

class JobRunContext {
 public:
  JobRunContext(CopyApplication& app, SourcePathRecord& job, const JobRunState& state, const RunSettings& settings,
                CopyRunDatabase& db, const RunPlace& place);
  ~JobRunContext();
  JobRunContext(const JobRunContext&) = delete;
  JobRunContext& operator=(const JobRunContext&) = delete;

  void Stage(int code);
  // "<time> <stage>   <text>" into the run's message list.
  void Message(const MyCString& text);
  // The database's messages and format errors into the run's message list.
  void TakeDatabaseMessages();
  MyCString JobSection() const;
  int ReadBusy() const;
  void SetBusyBits(int set, int clear);
  // The retry passes still to come: the first pass counts as unlimited.
  int RetryPassesLeft() const;
  // The job's ZIP passwords, asked for once per run.
  const BackupPasswordManager* Passwords();

  CopyApplication& app;
  SourcePathRecord& job;
  const JobRunState& state;
  const RunSettings& settings;
  CopyRunDatabase& db;
  const RunPlace& place;  // the run fills it in when it starts

 private:
  std::unique_ptr<BackupPasswordManager> passwords_;
};
