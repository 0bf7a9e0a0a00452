#pragma once
// The versions a deletion of old backups must leave where they lie. A restore as of a backup
// that stays gives back every file the source held on that day, so a stored version may go
// only when no staying backup needs it: it is needed by every staying date from its own date
// up to (not including) the date of the file's next stored version on which the file was
// present, and the newest stored version of a file the scan still sees is always needed. A
// reference entry of a date the job still holds stands for the copy that lies in an older
// database part and counts like a stored version.
//
// A needed version of a date selected for deletion goes into the kept list of its date or
// ZIP part (list mark LM_KEPT + LM_HELD), so the date is not deleted as a whole and its part
// keeps the entry; its other versions go as usual. The hold is made anew for every pass of
// the deletion processor, against that pass's selection: a date the space rules select later,
// or a copy this run stored, can only make fewer versions needed.
class DeletionRun;

// Releases the holds of the pass before and holds what the selection's staying dates and the
// source need.
void HoldNeededVersions(DeletionRun& run, int selection);
// One copy-log line for each selected date whose held count changed since the last line: how
// many versions were kept back from deletion and why.
void ReportHeldVersions(DeletionRun& run, int selection);
