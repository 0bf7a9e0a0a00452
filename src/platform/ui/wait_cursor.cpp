/*
 * Pushes Qt's override cursor once and pops it once; shown_ keeps a repeated Restore from popping
 * an outer one.
 */
#include "platform/ui/wait_cursor.h"

#include <QApplication>

CWaitCursor::CWaitCursor() {
  if (QApplication::instance()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    shown_ = true;
  }
}

CWaitCursor::~CWaitCursor() { Restore(); }

void CWaitCursor::Restore() {
  if (shown_) QApplication::restoreOverrideCursor();
  shown_ = false;
}
