/*
 * Wires the command families to the shared work, model and lists. The views are moved in before
 * the families, as views is declared first and each family takes a reference to its view; scans
 * also needs display, built before it.
 */
#include "browser_ui/browser_commands.h"

BrowserCommands::BrowserCommands(BrowserWork& work, BrowserModel& model, BrowserListsView& lists, BrowserPanes& panes,
                                 BrowserHost& host, BrowserCommandViews made)
    : views(std::move(made)),
      find(work.Index(), work.State(), work.Engines().Scanner().BackgroundScan, model, *views.find),
      recover(
          work.Index(), work.State(), [&work](int part) { return work.Engines().Scanner().ScanNextOlderPart(part); },
          model, lists, host, *views.recover),
      display(work.State(), model, *views.display),
      scans(work.State(), work.Engines().Scanner(), model, display, *views.scans),
      media(work.State(), work.Engines().Scanner(), work.Operations(), *views.media),
      headings(panes, *views.headings),
      help(*views.help),
      keys(*views.keys) {}
