/*
 * Counts each beep atomically, then has Qt sound it.
 */
#include "toolkit/message_beep.h"

#include <QApplication>
#include <atomic>

namespace {
std::atomic<int> g_beeps{0};
}  // namespace

void MessageBeep(UINT) {
  ++g_beeps;
  QApplication::beep();
}

int MessageBeepCount() { return g_beeps.load(); }
