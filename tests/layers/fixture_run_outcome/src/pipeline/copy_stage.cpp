int CopyStage::Check() {
  if (run_.state.lastError == 0 && run_.state.retryState != 0) access_.retryState |= 0x2;
  run_.state.retryState |= 0x1;
  return 0;
}
