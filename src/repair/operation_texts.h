#pragma once
// The message texts of the browser's repair, deletion and statistics operations, by number.
#include "base/mycstring.h"

// The text of message `id` ("%s" where the caller formats); empty for an unknown number.
MyCString OperationText(int id);
// The text with its one "%s" replaced by `arg`.
MyCString OperationText(int id, const MyCString& arg);
