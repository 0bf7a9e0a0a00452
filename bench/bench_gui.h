#pragma once
// The Qt application of window benchmarks: offscreen, with the layer's fonts, started once.
#include <QApplication>

#include "platform/ui/fonts.h"

inline void EnsureBenchGui() {
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    auto* a = new QApplication(argc, argv);
    platform::ui::RegisterEmbeddedFonts();
    QApplication::setFont(platform::ui::DefaultFont());
    return a;
  }();
  (void)app;
}
