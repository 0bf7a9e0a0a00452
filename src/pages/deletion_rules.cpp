#include "pages/deletion_rules.h"

namespace pages {

void TransferDeletionRules(const SourcePathRecord& s, SourcePathRecord& t) {
  t.SimpleMode = s.SimpleMode;
  t.DetailedFullBackupPlan = s.DetailedFullBackupPlan;
  t.FullBackupEvenUnchanged = s.FullBackupEvenUnchanged;
  t.FullBackupNext = s.FullBackupNext;
  t.DeleteEnabled = s.DeleteEnabled;
  t.DeleteOverCount = s.DeleteOverCount;
  t.DeleteOverAge = s.DeleteOverAge;
  t.DeleteOverSpace = s.DeleteOverSpace;
  t.DeleteUnderFreeSpace = s.DeleteUnderFreeSpace;
  t.KeepMinCount = s.KeepMinCount;
  t.KeepMinAge = s.KeepMinAge;
  t.KeepMinFullBackups = s.KeepMinFullBackups;
  t.KeepUnarchived = s.KeepUnarchived;
  t.KeepRecoveryPeriod = s.KeepRecoveryPeriod;
  t.KeepFileVersions = s.KeepFileVersions;
  t.Del_AfterBackups = s.Del_AfterBackups;
  t.Del_AfterDays = s.Del_AfterDays;
  t.Del_AfterMemory = s.Del_AfterMemory;
  t.Del_RestMemory = s.Del_RestMemory;
  t.Keep_Backups = s.Keep_Backups;
  t.Keep_Days = s.Keep_Days;
  t.Keep_FullBackups = s.Keep_FullBackups;
  t.Keep_Zeithorizont = s.Keep_Zeithorizont;
  t.Keep_Einzelfiles = s.Keep_Einzelfiles;
  t.Keep_FilesMaxDays = s.Keep_FilesMaxDays;
}

}  // namespace pages
