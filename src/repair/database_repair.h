#pragma once
// Rebuilding the backup databases of chosen jobs from the control files of their date
// directories: add the missing entries (the current content stays) or reconstruct (the old
// entries go first). The index is read from the destinations in the scanner's repair mode, the
// primary-backup volumes and the media are checked, every repaired database is written, and the
// removal of emptied date directories is queued for CXMaintenance.
//
// The copy semaphore is held from the command to the end, across a restart in add-missing mode
// as well. Reconstructing never writes a database node without job (its versions were not read
// again). Cancelling ends when the databases are written.
#include "repair/operation_context.h"

// The command: refused during a copy run (5075); the job selection (mode 8; a single job is
// selected without asking; 5076 while none is selected); the mode (safe: add missing entries);
// the semaphore; then the worker on this thread.
void OnRepairDataBase(OperationContext& ctx);
// The worker; `reconstruct` as chosen. The caller holds the semaphore, which the worker releases.
void RepairDBfromCF(OperationContext& ctx, bool reconstruct);
