/*
 * Looks a key press up in a fixed table and gives the command of the first matching row.
 */
#include "logview/viewer_commands.h"

namespace {

struct Accelerator {
  UINT key;
  bool control;
  UINT command;
};

constexpr UINT kF3 = 0x72, kF4 = 0x73, kF5 = 0x74, kInsert = 0x2D;

constexpr Accelerator kAccelerators[] = {
    {'C', true, ID_VIEWER_COPY},      {'F', true, ID_VIEWER_FIND},        {'P', true, ID_VIEWER_PRINT},
    {kF3, false, ID_VIEWER_FIND},     {kF3, true, ID_VIEWER_FIND_NEXT},   {kF4, true, ID_VIEWER_CLOSE},
    {kF5, false, ID_VIEWER_UPDATE},   {kInsert, true, ID_VIEWER_COPY},
};

}  // namespace

UINT ViewerAccelerator(UINT virtualKey, bool control, bool shift) {
  if (shift) return 0;
  for (const Accelerator& a : kAccelerators) {
    // Ctrl must agree both ways: F3 alone gives ID_VIEWER_FIND, with Ctrl ID_VIEWER_FIND_NEXT.
    if (a.key == virtualKey && a.control == control) return a.command;
  }
  return 0;
}
