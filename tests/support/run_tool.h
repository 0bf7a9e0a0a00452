#pragma once
// Runs an outside program (unzip, zip, python3) for a test, with an argument list and no shell.
#include <string>
#include <vector>

// Runs `args` in `dir` (the current folder when empty); its exit code (-1 when it could not be
// waited for), standard output and error together in `out`.
int RunTool(const std::vector<std::string>& args, const std::string& dir = "", std::string* out = nullptr);

// The texts as the null-ended pointer list exec and posix_spawn take (valid while `texts` lives).
std::vector<char*> ExecPointers(std::vector<std::string>& texts);

// Whether a program of that name is on the PATH.
bool HasTool(const char* name);
