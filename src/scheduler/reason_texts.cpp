// The reason a schedule record started its action, as the scheduler log shows it.
#include "scheduler/reason_texts.h"
#include "settings/program_settings.h"

#include "settings/registry_access.h"

#include "base/numbers.h"

namespace {

// Each text starts with a space because it is appended straight to the headline; an unknown
// DaySelection adds nothing. WeekDays is printed as the stored number, so Separation 2 with
// WeekDays 5 gives " every 2 weeks (5)".
MyCString DayRuleText(const ScheduleRecord& r) {
  const MyCString separation = IntToString(r.Separation);
  switch (r.DaySelection) {
    case 0: return " once";
    case 1: return " daily";
    case 2: return " day interval from " + r.NextDate.Format(0) + " every " + separation + " days";
    case 3: return " backup interval every " + separation + " backups";
    case 4:
      if (r.Separation == 1) return " weekly (" + IntToString(r.WeekDays) + ")";
      return " every " + separation + " weeks (" + IntToString(r.WeekDays) + ")";
    case 5:
      if (r.Separation == 1) return " monthly on the " + IntToString(r.DayInMonth) + ".";
      return " every " + separation + " months on the " + IntToString(r.DayInMonth) + ".";
    case 6: return " Arch Volume ";
    case 7: return " " + separation + " days after last archiving";
    default: return MyCString();
  }
}

}  // namespace

MyCString GetReasonText(const ScheduleRecord* record, int parSet, ArchiveVolume& archiveVolume) {
  if (!record) return ".";
  const ScheduleRecord& r = *record;
  MyCString text;
  switch (r.Target) {
    case TARGET_COPY: text = "Reason for Backup Run:"; break;
    case TARGET_ARCHIVE: text = "Reason for Archiving:"; break;
    case TARGET_ARCHIVE_MESSAGE: text = "Reason for Archiving Message Box:"; break;
    default: break;
  }
  // Recognises the record that Scheduler::LoadParSet adds for a lost shutdown copy by the same
  // stored values, not by a mark on the record. The values are read now, so the text has to be
  // made while ShutdownCopyPending is still set; afterwards the same record would read " once on
  // the first boot".
  const bool catchUp = r.TimeSelection == TIME_EVERY_START &&
                       GetParSetRegistryInt(parSet, "DynData", "ShutdownCopyPending", 0) != 0 &&
                       // missing counts as 0, as the schedule loader stores it
                       (!ExistsProgramSetting(&ProgramSettings::noRepeatShutdownCopy, parSet) ||
                        ReadProgramSetting(&ProgramSettings::noRepeatShutdownCopy, parSet) == 0);
  // The catch-up record carries DaySelection 0, whose " once" would say nothing about the real
  // reason.
  if (!catchUp) text += DayRuleText(r);
  switch (r.TimeSelection) {
    case TIME_EVERY_START:
      text += catchUp ? " catching up last shutdown copy" : r.OncePerDay ? " on the first boot" : " on every boot";
      break;
    case TIME_CLOCK: text += " at clock time " + r.Time.Format("%H:%M:%S"); break;
    case TIME_SHUTDOWN: text += " at shutdown"; break;
    case TIME_AFTER_BACKUP: text += " after creation of primary backups"; break;
    case TIME_DRIVE: text += " at Drive activation"; break;
    case TIME_KEPT_APART: text += " at Drive activation (redo)"; break;
    default: break;
  }
  if (r.DaySelection == 6) {
    // ArchState is shown as stored, while Scheduler::ArchiveVolumeReached multiplies it by 1024
    // before comparing: an ArchLimit of 500 is met from a volume of 512000.
    text += "\r\n" + MyCString(std::string(65, ' ')) + "ArchLimit: " + IntToString(r.ArchState) + " MB   " +
            "ArchVolume: " + IntToString(archiveVolume.GetWithoutToday(parSet)) + "   ";
    // The value names must match ArchRefName in next_start.cpp; a missing reference shows as 0,
    // and a copy rule shows none.
    if (r.Target == TARGET_ARCHIVE_MESSAGE)
      text += "ArchRefVolume: " + IntToString(GetParSetRegistryInt(parSet, "DynData", "ArchRefVolume", 0));
    else if (r.Target == TARGET_ARCHIVE)
      text += "ArchRefVolume2: " + IntToString(GetParSetRegistryInt(parSet, "DynData", "ArchRefVolume2", 0));
  }
  return text;
}
