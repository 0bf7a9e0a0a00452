#pragma once
// The scheduler's working copy of the schedule rules of every parameter set: the stored records
// as loaded in the current pass plus the records that exist only in memory (the default daily
// copy and the catch-up of a lost shutdown copy, Position -1).
#include <memory>
#include <vector>

#include "settings/schedule_records.h"

class ScheduleRecord : public TargetRecord {
 public:
  ScheduleRecord(int kind, int parSet) : TargetRecord(kind, parSet) {}
  // A missed start is made up (TargetRecord keeps it as CatchUp, stored inverted as NotRedo).
  int& Redo() { return CatchUp; }
  int Redo() const { return CatchUp; }
  // The every-start occasion counts only for the first start of a day.
  int OncePerDay = 0;
};

using ScheduleList = std::vector<std::unique_ptr<ScheduleRecord>>;
