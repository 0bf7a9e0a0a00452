/*
 * Keeps one shared services object for the settings pages and registers a maker for each of the
 * three page numbers.
 */
#include "pages_ui/program_settings_pages.h"

#include "pages_ui/general_settings_page.h"
#include "pages_ui/logging_page.h"
#include "pages_ui/performance_page.h"
#include "shell_ui/page_frame.h"

ProgramSettingsServices& ProgramPageServices() {
  static ProgramSettingsServices services;
  return services;
}

void RegisterProgramSettingsPages(ProgramSettingsServices services) {
  // Stored before the makers are registered, so a page they create finds its services.
  ProgramPageServices() = std::move(services);
  RegisterPageMaker(kGeneralSettingsPage, [] { return new CGeneralSettingsPage(); });
  RegisterPageMaker(kPerformancePage, [] { return new CPerformancePage(); });
  RegisterPageMaker(kLoggingPage, [] { return new CLoggingPage(); });
}
