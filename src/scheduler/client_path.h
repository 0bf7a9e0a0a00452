#pragma once
// The path under which a client computer reaches a folder of this computer: a local folder
// "X:\rest" is shared as \\<computer>\X$\rest (or \\<computer>\X\rest for a plain share); a
// network path is its own client path.
#include "base/mycstring.h"

MyCString DefaultClientPath(const MyCString& path, const MyCString& computerName, BOOL plainShare);

// Checks `clientPath` against the default of `path`. `changed` on entry: the path was changed;
// an empty client path counts as changed, and so does one equal to the default (case-blind).
// When the path was changed and the client path differs from the default, `setDefault` puts
// the default in; the result is then TRUE when the client path is not empty. FALSE otherwise.
BOOL CheckClientPath(const MyCString& path, MyCString& clientPath, BOOL& changed, BOOL setDefault, BOOL plainShare,
                     const MyCString& computerName);
