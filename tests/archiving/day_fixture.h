#pragma once
// One day of one job and a medium folder for the tests of a day's steps alone: the run holds
// only the options, the jobs and the ports; the medium is a folder with its room.
#include <memory>
#include <string>

#include "archiving/day_paths.h"
#include "archiving/medium_state.h"
#include "archiving/run_context.h"
#include "archiving_fixture.h"

namespace archtest {

class DayTest : public ArchivingTest {
 protected:
  // The run of a day of the job "Projects" (a.txt and sub\b.txt of 100 bytes) onto "medium".
  std::unique_ptr<archiving::RunContext> DayRun() {
    AddJob("Projects", {kThreeDays[0]}, {"a.txt", "sub\\b.txt"});
    auto run = std::make_unique<archiving::RunContext>(options_, Jobs(), ui_, browser_);
    run->dest = DriveForm(dir_ / "medium") + "\\";
    run->buffer.reset(new BYTE[archiving::kRunBufferSize]);
    day_ = archiving::DayPathsOf(MyCString("Projects*") + DriveForm(dir_ / "dest/Projects/2008-11-10"), run->dest);
    archiving::FindDayDatabase(day_);
    fs::create_directories(dir_ / "medium/Projects/2008-11-10");
    return run;
  }
  // A medium with `remaining` bytes of room that holds a day already.
  static archiving::MediumState Medium(long long remaining) {
    archiving::MediumState medium;
    medium.room.capacity = 1000000;
    medium.room.remaining = remaining;
    medium.room.remainingVerified = true;
    medium.room.firstEntry = false;
    medium.daysOnMedium = 1;
    medium.jobDirNames = {"Projects"};
    return medium;
  }

  archiving::DayPaths day_;
};

}  // namespace archtest
