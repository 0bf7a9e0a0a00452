/*
 * Appends lines to the copy log and the recovery log, checking first whether the settings switch
 * that log off. Each call opens the log, writes and closes it again.
 */
#include "shell/log_lines.h"

#include "settings/program_settings.h"
#include "base/date_time.h"
#include "fileio/program_paths.h"
#include "fileio/screen_paths.h"
#include "fileio/text_files.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"

void WriteToCopyLog(StringArray* a, StringArray* b, int kind) {
  const int disabled = ReadProgramSetting(&ProgramSettings::loggingDisabled, App().parSet);
  const int flags = ReadProgramSetting(&ProgramSettings::runLogFlags, App().parSet);
  // A kind of 0 shares no bit with `flags`, so only bit 0 of `disabled` can stop such lines.
  const bool off = (disabled & 1) != 0 || (kind & flags) != 0;
  const bool empty = (!a || a->GetCount() == 0) && (!b || b->GetCount() == 0);
  if (!off && !empty) {
    COutFile out;
    if (!out.Init(GetCopyLogPath(), TRUE, 64 * 1024)) return;
    for (StringArray* list : {a, b})
      if (list)
        for (int i = 0; i < list->GetCount(); ++i) out.WriteLine(ScreenPathsIn(list->GetAt(i)));
    out.Close();
  }
  // Reached also when logging is off, so that the callers' lists do not keep growing with lines
  // nobody will write.
  if (a) a->RemoveAll();
  if (b) b->RemoveAll();
}

void WriteCopyLogLine(const MyCString& line) {
  StringArray lines;
  lines.Add(line);
  WriteToCopyLog(&lines, nullptr, kCopyLogAlways);
}

void AppendRecoveryLogLine(const MyCString& text, bool framed) {
  // Bit 1 belongs to this log and bit 0 to the copy log, so each can be switched off alone.
  if ((ReadProgramSetting(&ProgramSettings::loggingDisabled, App().parSet) & 2) != 0) return;
  const MyCString path = GetRecoveryLogPath();
  if (path.IsEmpty()) return;
  COutFile out;
  if (!out.Init(path, TRUE, 4096)) return;
  if (framed) out.WriteLine(MyCString('=', 67));
  out.WriteLine(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S") + "   " + ScreenPathsIn(text));
  if (framed) out.WriteLine(MyCString());
  out.Close();
}
