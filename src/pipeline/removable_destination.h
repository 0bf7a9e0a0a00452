#pragma once
// After the copy of a job's run or retry: when the job's error shows that its removable
// destination drive went away, nothing of the job is retried in this program run. Its failed
// files leave the run's lists and texts, the run's first error becomes 98 (unless it holds
// another kind of error), and the job is entered into the redo rule so that the scheduler runs
// it when the drive is attached again; the job run withdraws the job's retries and its retry
// list.
//
// Once the drive was found gone, the job's run keeps that answer (JobRunValues::destinationLost)
// and later calls do not look at the drive again.
#include <optional>
#include <vector>

#include "base/date_time.h"
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class CopyApplication;

struct RemovableCheck {
  DWORD error = 0;                            // the job's error of the copy or retry, 0 none
  int jobNumber = -1;
  std::vector<MyCString>* pendingCopyTexts;   // the copy's texts not yet in the message list
  std::vector<MyCString>* messages;           // the run's message list
  TimeValue jobTime;                          // the job's time in this program run; 0: none yet
};

// When the destination was found gone and the job was taken out: the time the job was entered
// into the redo rule under (the job's time, or now when it had none yet; the job run makes it
// the job's). Nothing otherwise.
std::optional<TimeValue> CheckRemovableDestination(CopyApplication& app, const RemovableCheck& check);
