#pragma once
// The name the operating system gives a path, for what leaves the system: a program started
// with it, a page opened in the desktop's browser, a medium's input handed to the burner, a
// path shown in a console line. Inside the system paths keep their drive form.
#include <string>

#include "base/mycstring.h"

// FALSE with the last error when the path lies on no known drive or share.
BOOL SystemPathOf(const MyCString& path, std::string* systemPath);
