/*
 * Builds the dialogs one after another on the stack from fixed sample data and hands each to
 * `visit` without showing it, so the callback decides whether to run it or only look at it. A
 * dialog and its data last just for that call, so `visit` must not keep a reference. The names
 * differ from one call to the next, so a caller can use them as map keys.
 */
#pragma once
// Every dialog of the restore once in each of its forms, over `parent`, for the tests that look
// at all of them (their pictures, their layout). `visit` gets each dialog and its picture name.
#include <functional>
#include <string>
#include <vector>

#include "recovery_ui/media_list_dialog.h"
#include "recovery_ui/media_request_dialog.h"
#include "recovery_ui/overwrite_query_dialog.h"
#include "recovery_ui/recovery_settings_dialog.h"

namespace recovery_ui_test {

inline void ForEveryRecoveryDialog(CWnd& parent, const char* settingsHeader,
                                   const std::function<void(CDialog&, const std::string&)>& visit) {
  // Declared outside the loop because each question holds pointers to these lists, not copies.
  const std::vector<std::string> older = {"C:\\Data\\old.txt"}, newer = {"C:\\Data\\new.txt"};
  for (int mode : {0, 1, 2}) {
    RecoverySettingsQuestion q;
    q.HeaderText = settingsHeader;
    q.OriginalPath = "C:\\Data";
    q.ListMode = mode;
    q.OlderOnly = &older;
    // Only mode 2 has a second list; modes 0 and 1 pass null here, though the second caption is
    // set in each mode.
    q.NewerOnly = mode == 2 ? &newer : nullptr;
    q.FirstListCaption = mode == 2 ? "The files listed below have been created later than the selected date."
                                   : "The files listed below did no longer exist at the selected date.";
    q.SecondListCaption = "The files listed below did no longer exist at the selected date.";
    RecoverySettingsDialog settings(q, &parent);
    visit(settings, "recovery_settings_list" + std::to_string(mode));
  }
  OverwriteQueryDialog overwrite(&parent);
  overwrite.MessageText = "File >C:\\Restored\\docs\\b.txt<\r\nalready exists.";
  visit(overwrite, "recovery_overwrite");
  for (const bool note : {false, true}) {
    RequestedMedium medium{3, TimeValue(2024, 5, 25, 10, 0, 0, -1), "stick", "E:\\Arch"};
    MediaRequestDialog request(medium, &parent);
    request.WrongFilesFound = note;
    // A blank stands for no drive; the letter is set only together with the note.
    request.FoundDrive = note ? 'F' : ' ';
    visit(request, note ? "recovery_media_request_note" : "recovery_media_request");
  }
  for (int mode : {1, 2, 3}) {
    MediaListDialog list(&parent);
    list.Mode = mode;
    list.FoundDrive = mode == 3 ? 'G' : ' ';
    list.PathText = "E:\\Arch";
    // Columns are separated by tabs: a mode 1 row has five, the third and fourth empty, so "label
    // missing" lands in the fifth; the other modes fill four.
    list.Rows = mode == 1 ? std::vector<MyCString>{"1\t2024-05-25\t\t\tlabel missing", "2\t2024-05-26\t\t\tdates differ"}
                          : std::vector<MyCString>{"1\t2024-05-25\t10:00\tstick", "2\t2024-05-26\t11:00\tdisc"};
    visit(list, "recovery_media_list_mode" + std::to_string(mode));
  }
}

}  // namespace recovery_ui_test
