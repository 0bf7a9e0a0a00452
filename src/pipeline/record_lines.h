#pragma once
// Between the copy run's records and the database line format of the catalog.
#include "catalog/database_format.h"
#include "catalog/database_lines.h"
#include "catalog/database_names.h"
#include "pipeline/records.h"

namespace dbformat {

// "yyyy-mm-dd hh:mm:ss" of now followed by the stage code as three digits.
MyCString LogStamp(int stageCode);

VersionEntry ToVersionEntry(const VersionRecord& v);
PrimaryBackupLine ToPrimaryBackupLine(const BackupDateRecord& r);

}  // namespace dbformat
