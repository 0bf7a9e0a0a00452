#pragma once
// The browser's numbers shared by its window and its controllers: the supervised operations,
// the window's timers and its children.
#include "platform/errors/wintypes.h"
#include "platform/ui/messages.h"

// Types of the supervised operations.
enum BrowserOperationType : int {
  kOpNone = 0,
  kOpInternalScan = 1,
  kOpExternalScan = 2,
  kOpPreparation = 3,
  kOpRecovery = 4,
  kOpRepair = 7,
  kOpBackupDelete = 8,
  kOpFileDelete = 9,
  kOpPathDelete = 10,
  kOpStatistics = 11,  // the index extended to every part, then the statistics report
};

// Timers of the window.
enum BrowserTimer : UINT {
  kTimerSettle = 1,
  kTimerSupervision = 2,
  kTimerRedraw = 8,
  kTimerRestartScan = 13,
  kTimerHelpKey = 14,
  kTimerScanKey = 15,
  kTimerRecoverKey = 16,
  kTimerCloseKey = 17,
  kTimerApplyWindow = 18,
  kTimerDeleteMedia = 19,
  kTimerStatistics = 20,
  kTimerRecoverForced = 22,
  kTimerFindFiles = 23,
  kTimerRecoverySettings = 24,
  kTimerShowFound = 25,
  kTimerHelpGuard = 27,
  kTimerDayChange = 28,
  kTimerDrivesRescan = 29,
  kTimerClockWatch = 30,  // watches the wall clock for the day change
};

// The window message that delivers the engines' requests from their threads (wParam: the kind).
constexpr UINT kMsgBrowserRequest = WM_USER + 40;

// Child ids.
enum BrowserControl : UINT {
  kIdPathBox = 51,
  kIdTree = 52,
  kIdFileList = 53,
  kIdVersionList = 54,
  kIdScan = 55,
  kIdRecover = 56,
  kIdClose = 57,
  kIdHelpLine = 1155,
  kIdConfiguration = 1256,
  kIdPrimary = 3861,
  kIdExternal = 3862,
  kIdOneDay = 3870,
  kIdFrom = 3854,
  kIdUntil = 3855,
  kIdUntilOneDay = 3863,
  kIdUp = 3977,
  kIdFind = 3980,
  kIdHelp = 57670,
};
