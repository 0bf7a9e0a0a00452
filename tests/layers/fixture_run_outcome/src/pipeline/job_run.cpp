// Clears withdrawn bits before adding asked ones, so a bit in both stays set.
void JobRun::Apply(const RetryRequest& retry) {
  state_.retryState = (state_.retryState & ~retry.withdrawn) | retry.asked;
  state_.lastError = 0;
  db_.Run().SetBackupDate(date);
}
