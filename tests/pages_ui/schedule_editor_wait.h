#pragma once
// The schedule editor is modal: a test acts on it from the event loop once it is up.
#include <functional>

#include "pages_ui/schedule_editor_dialog.h"
#include "ui/gui_test.h"

// Runs `act` on the editor once it is up.
inline void WhenEditorUp(std::function<void(pages::CScheduleEditorDialog&)> act) {
  ui_test::WhenReady([act] {
    pages::CScheduleEditorDialog* editor = pages::CScheduleEditorDialog::Shown();
    if (editor) act(*editor);
    return editor != nullptr;
  });
}
