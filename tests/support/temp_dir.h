#pragma once
// A temporary folder for one test, removed with everything in it at the end.
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes `content` to path()/name (folders created as needed) and returns the full path.
  std::string WriteFile(const std::string& name, const std::string& content) const;
  static std::string ReadFile(const std::string& fullPath);
  // An executable script `name` that appends its first argument as a line to `record`. The
  // record only ever appears whole (written beside it, then renamed), so a test waiting for the
  // file never reads a line half written.
  std::string WriteRecorder(const std::string& name, const std::string& record) const;

 private:
  std::string path_;
};

// Points the process at its own home and XDG folders inside `dir` (HOME, XDG_*): what every test
// program does before its first test.
void IsolateHome(const TempDir& dir);
// Points the process at its own registry files, runtime and XDG folders inside `dir`
// (TALVO_HKCU_DB, TALVO_HKLM_DB, XDG_*), so a test never touches the user's real ones; the
// event log goes to events.log there (TALVO_EVENT_LOG).
void IsolateEnvironment(const TempDir& dir);
