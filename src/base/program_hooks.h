#pragma once
// The hooks and services that a library takes from the program running it. Each one is declared
// once, in the file that calls it, with the question whether it is installed now; a program's
// test runs the program's wiring and asks which declared hook is still empty. A program declares
// exactly the hooks of the files it links, so the list follows the hooks, not the wiring.
#include <string>
#include <vector>

class ProgramHook {
 public:
  // `name` names the hook in reports; `installed` answers whether the program installed it.
  ProgramHook(const char* name, bool (*installed)());
  ProgramHook(const ProgramHook&) = delete;
  ProgramHook& operator=(const ProgramHook&) = delete;
};

// Every declared hook, by name.
std::vector<std::string> DeclaredProgramHooks();
// The declared hooks that are not installed now.
std::vector<std::string> UninstalledProgramHooks();
