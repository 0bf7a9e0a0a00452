// Tests retryState before setting bit 0x1 in it, since afterwards it is never 0.
int CopyStage::Check() {
  if (run_.state.lastError == 0 && run_.state.retryState != 0) access_.retryState |= 0x2;
  run_.state.retryState |= 0x1;
  if (run_.db.Run().backupDate == date_) run_.db.Run().SetBackupDate(date_);
  return 0;
}
