DWORD CastStage::Check() {
  if (run_.state.lastError != 0) return run_.state.lastError;  // a const_cast in a comment is no cast
  const_cast<JobRunState&>(run_.state).lastError = 5;
  run_.app.MutableJobState(0).lastError = 5;
  return run_.app.JobState(0).lastError;
}
