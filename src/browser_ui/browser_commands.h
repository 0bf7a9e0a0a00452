#pragma once
// The Backup-Browser's command families, each a controller with its own state behind a view that
// the window carries out: Find File, Recover and File Properties, the days and kinds shown, the
// index scans, the external media, the column headings, the help and the keys. The window's
// frame owns them and forwards its messages to them.
#include <memory>

#include "browser/browser_state.h"
#include "browser_ui/browser_display_controller.h"
#include "browser_ui/browser_find_command.h"
#include "browser_ui/browser_headings.h"
#include "browser_ui/browser_help.h"
#include "browser_ui/browser_keys.h"
#include "browser_ui/browser_lists_view.h"
#include "browser_ui/browser_media_controller.h"
#include "browser_ui/browser_model.h"
#include "browser_ui/browser_panes.h"
#include "browser_ui/browser_recover_controller.h"
#include "browser_ui/browser_scan_controller.h"
#include "browser_ui/browser_work.h"

// The window's side of each command family.
struct BrowserCommandViews {
  std::unique_ptr<BrowserFindCommandView> find;
  std::unique_ptr<BrowserRecoverView> recover;
  std::unique_ptr<BrowserDisplayView> display;
  std::unique_ptr<BrowserScanView> scans;
  std::unique_ptr<BrowserMediaView> media;
  std::unique_ptr<BrowserHeadingsView> headings;
  std::unique_ptr<BrowserHelpView> help;
  std::unique_ptr<BrowserKeysView> keys;
};

struct BrowserCommands {
  BrowserCommands(BrowserWork& work, BrowserModel& model, BrowserListsView& lists, BrowserPanes& panes,
                  BrowserHost& host, BrowserCommandViews made);
  BrowserCommands(const BrowserCommands&) = delete;
  BrowserCommands& operator=(const BrowserCommands&) = delete;

  BrowserCommandViews views;
  BrowserFindCommand find;
  // Recover and File Properties.
  BrowserRecoverController recover;
  // The days and kinds shown.
  BrowserDisplayController display;
  // When the index is read again.
  BrowserScanController scans;
  BrowserMediaController media;
  // The column headings, their sort order and the separators' drag.
  BrowserHeadings headings;
  // The help line and the help pages.
  BrowserHelp help;
  BrowserKeys keys;
};
