#pragma once
// What a library does when the program forgot to install a hook it needs: it says so loudly, on
// standard error and to the handler a program may set (its log), once per hook, then fails or
// keeps what is stored. It never quietly takes a default that loses or hides data.
#include <functional>
#include <string>

// Reports that hook `name` is missing and what happens because of it.
void ReportMissingHook(const char* name, const char* consequence);
// Receives each report's line besides standard error (null: standard error only).
void SetMissingHookHandler(std::function<void(const std::string& line)> handler);
// Forgets which hooks were reported (tests).
void ResetMissingHookReports();
