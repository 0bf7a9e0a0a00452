#pragma once
// The shipped programs as an ordinary user starts them. Tests run as root on CI, where every
// folder is writable and every check of rights passes; a newcomer's road (the wizard on its
// proposals, the first backup, a restore, the sample scripts) runs here as the normal user of
// support/normal_user.h instead ("nobody" under root, else the caller), with a home of its own
// that lies in a folder the user cannot write:
//
//   <root>/home/<name>          the user's home (its own), HOME; XDG_CONFIG_HOME, XDG_DATA_HOME,
//                               XDG_STATE_HOME and XDG_CACHE_HOME are the usual folders in it
//                               (not made: a fresh account has none of them)
//   <root>/home                 not writable by the user (root's; the caller's at mode 0555)
//   <root>/home/<name>/.config/talvo/registry.db   TALVO_HKCU_DB
//   <root>/machine/registry.db  TALVO_HKLM_DB, which the user may only read (as on a real machine)
//   <root>/run/<uid>            XDG_RUNTIME_DIR (mode 0700, the user's)
//   <root>/log/events.log       TALVO_EVENT_LOG (the user's)
//   <root>/tmp                  TMPDIR (mode 0700, the user's): what the scripts keep there
//
// This test process is pointed at the same registry files and event log while the fixture lives,
// so a test prepares settings and reads what the programs stored as the user does. Every program
// starts in a forked child that drops its rights, joins a session keyring of its own and runs in
// its own process group; the fixture ends those still running (and the companions they started on
// the user's store) when it goes, so declare it after an XvfbSession the programs show on.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

class OrdinaryUser {
 public:
  OrdinaryUser();
  ~OrdinaryUser();
  OrdinaryUser(const OrdinaryUser&) = delete;
  OrdinaryUser& operator=(const OrdinaryUser&) = delete;

  // Whether the programs can run as that user; otherwise Why() says why (a test skips with it).
  bool Ready() const { return why_.empty(); }
  const std::string& Why() const { return why_; }

  const std::string& Name() const { return name_; }
  unsigned Uid() const { return uid_; }
  const std::string& Root() const { return dir_.path(); }
  const std::string& Home() const { return home_; }
  // The user's TMPDIR.
  std::string Temp() const { return Root() + "/tmp"; }
  // Home() + "/" + rest.
  std::string InHome(const std::string& rest) const { return home_ + "/" + rest; }

  // The programs started afterwards open their windows on this X display (Qt on xcb).
  void ShowOn(const std::string& display) { display_ = display; }
  // The environment the user's programs get: this process's, with the user's own folders, stores,
  // name and display in place of the caller's.
  std::vector<std::string> Environment() const;

  // Gives what this test put into the user's folders (as root) to the user; the machine store
  // stays the caller's and only readable to others. Start and Run do this first.
  bool HandOver() const;
  // Starts `args` (a program path, or a name on the PATH) as the user, in its home, with
  // `extraEnvironment` (NAME=value) added; -1 when it could not start. Wait with WaitForChild.
  pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment = {});
  // Runs `args` as the user to its end (killed after `limitMs`): its exit code (128 + signal when
  // it was killed, -1 when it did not start), standard output and error together in `out`.
  int Run(const std::vector<std::string>& args, std::string* out = nullptr,
          const std::vector<std::string>& extraEnvironment = {}, int limitMs = 300000);

 private:
  pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment, int outputFd);
  bool Prepare();

  TempDir dir_;
  std::string why_;
  std::string name_;
  unsigned uid_ = 0;
  unsigned gid_ = 0;
  std::string home_;
  std::string display_;
  std::vector<pid_t> started_;
  // The caller's values of what this fixture points elsewhere, given back at the end.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
