#include "recovery/recovery_run.h"

#include "platform/errors/errors.h"

bool IsFileDataError(uint32_t code) {
  switch (code) {
    case 23: case 32: case 33: case 46: case 82: case 206: case 267: case 275:
    case ERROR_CANT_ACCESS_FILE:  // a stored link: no other version stands in for it
      return true;
    default:
      return false;
  }
}

RecoveryOutcome RecoverFolder(RecoveryEnvironment& env, const RecoveryRequest& request) {
  RecoverySelection selection = SelectRecoveryVersions(env.Index, request, env.Media, env.UserStop, env.ScanOlder);
  const MyCString inconsistent =
      "The external archive media information in the data base is inconsistent.\n\nThe recovery is not possible "
      "or can be done only in parts.\n\nPlease use the data base repair function.";
  if (selection.SelectedFileCount == 0) {
    env.Ui.ShowMessage(selection.MediaInfoInconsistent ? inconsistent
                                                       : MyCString("The given selection does not contain any file."),
                       true);
    RecoveryOutcome out;
    out.Result = kRecoveryNothingSelected;
    out.NotRestored = static_cast<int>(selection.OlderOnlyFiles.size() + selection.NewerOnlyFiles.size());
    return out;
  }
  if (selection.MediaInfoInconsistent) env.Ui.ShowMessage(inconsistent, true);
  return RunRecovery(env, request, selection);
}
