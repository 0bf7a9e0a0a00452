#pragma once
// What the stages of one job's run share: the program, the job and its state across passes, the
// settings read when the run starts, the run's database, the places the run works in and what
// the run has decided so far; and the run's log lines, stage codes and busy bits. The stages
// hold their own state; only what several of them read lives here. Worker thread, one Work or
// RetryWork.
#include <memory>

#include "base/date_time.h"
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class BackupPasswordManager;
class CopyApplication;
class CopyRunDatabase;
class JobRunState;
class SourcePathRecord;
struct RunSettings;

// AppBusy bits of the job key.
enum : int {
  kBusyRunning = 0x1,      // the job's run is on
  kBusyCopying = 0x2,      // copies are being made that the database does not list yet
  kBusyMaintenance = 0x4,  // the maintenance program works on the job's database
};

class JobRunContext {
 public:
  JobRunContext(CopyApplication& app, SourcePathRecord& job, JobRunState& state, const RunSettings& settings,
                CopyRunDatabase& db);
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
  JobRunState& state;
  const RunSettings& settings;
  CopyRunDatabase& db;

  MyCString dest;                 // the destination, drive resolved, no trailing backslash
  MyCString dbDir;                // the job's database directory, trailing backslash
  MyCString dbFileName;           // the part read; empty for a new database
  MyCString dateDir;              // "<destination>\yyyy-mm-dd"
  TimeValue now;
  bool ftp = false;               // the destination is an FTP path
  bool seekErrorMode = false;     // the control file is written in the temporary folder
  bool retryMode = false;         // RetryWork runs
  int partRead = -1;
  bool newDatabase = false;
  bool initialCrc = false;
  bool fullBackup = false;
  int errorCode = 0;
  bool brokenOff = false;

 private:
  std::unique_ptr<BackupPasswordManager> passwords_;
};
