#pragma once
// The viewer's commands (menu 128) and its accelerator table 128.
#include "platform/errors/wintypes.h"

enum : UINT {
  ID_VIEWER_EXIT = 18,
  ID_VIEWER_CLOSE = 32771,
  ID_VIEWER_FIND = 32773,
  ID_VIEWER_FIND_NEXT = 32774,
  ID_VIEWER_UPDATE = 32775,
  ID_VIEWER_PRINT_SETUP = 57606,
  ID_VIEWER_PRINT = 57607,
  ID_VIEWER_PRINT_DIRECT = 57608,
  ID_VIEWER_PRINT_PREVIEW = 57609,
  ID_VIEWER_COPY = 57634,
  ID_VIEWER_ABOUT = 57664,
  ID_VIEWER_FILE_CLOSE = 57665,
  ID_VIEWER_HELP = 57670,
};

// The command of a key pressed with exactly these modifiers (no Alt), or 0.
UINT ViewerAccelerator(UINT virtualKey, bool control, bool shift);
