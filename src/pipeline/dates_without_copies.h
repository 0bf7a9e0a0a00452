#pragma once
// Backup dates that hold no copy. A run that failed before it stored anything (a full disk, a
// destination it could not write, a server that went) made no backup: its date must not count
// as one for the deletion rules, or a rule that keeps the newest backups would count failed
// runs and take the only copies of files the user deleted meanwhile. Such a date is not entered
// at the finish, and one an earlier program entered is left out when the run can tell (its
// database part was read whole).
#include "base/date_time.h"

class CopyRunDatabase;

// Whether a stored version of the run's records lies under `date`.
bool DateHoldsCopies(const CopyRunDatabase& db, const DateValue& date);
// Removes the run's own date when the run stored nothing under it and no earlier run of the day
// did; TRUE when it went. Its date directory goes too when it is empty.
bool DropRunDateWithoutCopies(CopyRunDatabase& db, const MyCString& dateDirectory);
// Removes the listed dates of database part `part` (read whole) other than the run's own that
// hold no stored version and no more than the volume of an empty run (1 KB); their number.
int DropEmptyDatesOfPart(CopyRunDatabase& db, int part);
