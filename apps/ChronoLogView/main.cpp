// ChronoLogView: shows one log or text file read-only, at its end, and re-reads it or ends on
// the requests of the configuration program.
//   ChronoLogView "<file>" [<help topic>] [/<parameter set>]
#include <string>
#include <vector>

#include "logview_ui/viewer_app.h"
#include "wiring.h"

int main(int argc, char** argv) {
  WireLogViewer();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  CViewerApp app(arguments);
  return app.Main(argc, argv);
}
