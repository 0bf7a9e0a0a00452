#pragma once
// The index scanner with its writer over an empty index and no window: what the browser's
// controllers that read the scanner's flags are tested with.
#include "browser/browser_state.h"
#include "browser/browser_ui.h"
#include "browser/database_writer.h"
#include "browser/index_scanner.h"
#include "browser/version_index.h"

struct HeadlessScanner {
  HeadlessBrowserUi ui;
  BrowserHost host;
  BrowserState state{host};
  VersionIndex index;
  DatabaseWriter writer{index, state, ui};
  IndexScanner scanner{index, state, ui, writer};
};
