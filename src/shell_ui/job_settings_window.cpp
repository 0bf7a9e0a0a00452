/*
 * Frees the schedule records that a job settings window owns.
 */
#include "shell_ui/job_settings_window.h"

#include "settings/job_configuration.h"

JobSettingsWindow::~JobSettingsWindow() {
  JobConfig().ReleaseScheduleRecords(loadedSchedules);
  JobConfig().ReleaseScheduleRecords(editedSchedules);
}
