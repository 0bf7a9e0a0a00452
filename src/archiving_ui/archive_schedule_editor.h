#pragma once
// The archiving plans edited in the program's schedule editor (template 467): the Archive Size
// page's Plan buttons reach it through this adapter, which the program's wiring installs.
#include "archiving_ui/archive_size_page.h"

class ScheduleEditorForArchiving : public ArchiveScheduleEditor {
 public:
  // Opens the editor over `parent` for the parameter set's records of `kind`; the date and time
  // fields report through the page frame's notice table when the parent is a page.
  bool Edit(CWnd* parent, int kind, int helpContext) override;
};

// The program's one such adapter (it keeps no state of its own), for the wiring to install.
ArchiveScheduleEditor& ProgramArchiveScheduleEditor();
