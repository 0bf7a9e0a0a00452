#pragma once
// The two checks the database repair runs before it writes: the primary-backup entries of the
// repaired jobs recomputed from their date directories (size in KB and the archived share), and
// the external media of the registry compared with the media the versions and the database
// nodes refer to, with the inconsistent ones shown and, when the user marks them, removed.
#include "browser/version_index.h"
#include "repair/operation_context.h"

// TRUE when the node's recomputed list differs from its entries (then it holds the new list).
bool RecomputePrimaryBackupEntries(SourcePathIndexRecord& node);
// For every node without job or with a selected job.
void UpdatePrimaryBackupVolumes(OperationContext& ctx);
// The whole media check; log lines go to the pending lines.
void CheckMediaConsistency(OperationContext& ctx);
