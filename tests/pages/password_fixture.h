#pragma once
// The password manager's tests: their own registry files, a clock they set, an empty job list,
// scripted dialogs, a recording message box and a display program stand-in that keeps what it is
// handed the way the real one does.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/message_box.h"
#include "base/password_text.h"
#include "pages/backup_password_manager.h"
#include "interop/display_passwords.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "support/registry_dump.h"
#include "support/temp_dir.h"

namespace pages_test {

using pages::BackupPasswordManager;
using pages::EnterPasswordRequest;

inline MyCString Text(UINT id) {
  MyCString s;
  s.LoadString(id);
  return s;
}

struct Box {
  std::string text;
  UINT type;
  UINT help;
  CWnd* parent = nullptr;  // the window the box opens over
};

class RecordingBoxes : public MessageBoxService {
 public:
  std::vector<Box> shown;
  std::deque<int> answers;  // in order; then the headless answer
  int Show(CWnd* parent, const MyCString& text, UINT type, UINT help, int) override {
    shown.push_back({text.str(), type, help, parent});
    if (answers.empty()) return HeadlessMessageBoxAnswer(type);
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  // A message containing `part` was shown.
  bool Said(const std::string& part) const {
    for (const Box& b : shown)
      if (b.text.find(part) != std::string::npos) return true;
    return false;
  }
};

// One scripted answer of the Enter Password dialog: it may look at the request and the manager
// (as the dialog does) and fills in the results.
using DialogStep = std::function<int(BackupPasswordManager&, EnterPasswordRequest&)>;

inline DialogStep Enter(const char* password, int mode, bool oneMore = false) {
  return [=](BackupPasswordManager&, EnterPasswordRequest& r) {
    r.password = password;
    r.mode = mode;
    r.oneMoreChecked = oneMore;
    return IDOK;
  };
}
inline DialogStep CancelDialog() {
  return [](BackupPasswordManager&, EnterPasswordRequest&) { return IDCANCEL; };
}

class ScriptedQuestions : public pages::PasswordQuestions {
 public:
  std::deque<DialogStep> dialogs;
  std::deque<std::pair<int, std::string>> repeats;
  std::vector<EnterPasswordRequest> seen;  // copies of the requests as the dialog got them
  std::set<UINT> timers;
  int suspended = 0;

  int EnterPassword(BackupPasswordManager& manager, EnterPasswordRequest& request) override {
    seen.emplace_back();
    EnterPasswordRequest& copy = seen.back();
    copy.mode = request.mode;
    copy.changeMode = request.changeMode;
    copy.emptyAllowed = request.emptyAllowed;
    copy.tallIntro = request.tallIntro;
    copy.oneMore = request.oneMore;
    copy.protectionOff = request.protectionOff;
    copy.intro1 = request.intro1;
    copy.intro2 = request.intro2;
    copy.durationHeading = request.durationHeading;
    copy.radio0Text = request.radio0Text;
    copy.helpContext = request.helpContext;
    if (dialogs.empty()) return IDCANCEL;
    DialogStep step = dialogs.front();
    dialogs.pop_front();
    return step(manager, request);
  }
  int RepeatPassword(CWnd*, MyCString& typed) override {
    if (repeats.empty()) return IDCANCEL;
    auto [answer, text] = repeats.front();
    repeats.pop_front();
    typed = text.c_str();
    return answer;
  }
  void SuspendProgress(bool on) override { suspended += on ? 1 : -1; }
  void StartTimer(UINT id, UINT) override { timers.insert(id); }
  void StopTimer(UINT id) override { timers.erase(id); }
};

// Keeps the passwords it is handed, as the display program does.
class FakeDisplay : public pages::DisplayLink {
 public:
  bool present = true;
  bool takes = true;      // takes PtR on 1042
  bool writesBack = true;  // puts its passwords into PfR on 1044 and 1045
  std::vector<UINT> sent;
  std::vector<std::string> kept;
  std::size_t next = 0;

  bool Ensure() override { return present; }
  bool Known() override { return present; }
  LRESULT Send(UINT msg) override {
    if (!present) return kSendWindowNotValid;
    sent.push_back(msg);
    switch (msg) {
      case kDisplayTakePassword: {
        if (!takes) return 0;
        MyCString text = GetParSetRegistryString(0, "DynData", "PtR", "");
        DeleteParSetRegistryValue(0, "DynData", "PtR", FALSE);
        MyCString p;
        if (!DecodeStoredPassword(p, text, FALSE)) return kPasswordRefuse;
        if (std::find(kept.begin(), kept.end(), p.str()) == kept.end()) kept.push_back(p.str());
        return kPasswordAcknowledge;
      }
      case kDisplayForgetPasswords:
        kept.clear();
        return kPasswordAcknowledge;
      case kDisplayFirstPassword:
        next = 0;
        [[fallthrough]];
      case kDisplayNextPassword:
        if (next >= kept.size()) return kPasswordRefuse;
        if (!writesBack) return kPasswordAcknowledge;
        WriteParSetRegistryString(0, "DynData", "PfR", EncodeStoredPassword(kept[next++].c_str(), FALSE), FALSE);
        return kPasswordAcknowledge;
    }
    return 0;
  }
};

class PasswordTest : public ::testing::Test {
 public:
  PasswordTest() {
    IsolateEnvironment(dir_);
    ResetConfig();
    now_ = TimeValue(2026, 6, 15, 12, 0, 0, -1).GetTime();
    SetClockSource([this] { return now_; });
    SetMessageBoxService(&boxes_);
  }
  ~PasswordTest() override {
    pages::ForgetLogInPasswords();
    SetMessageBoxService(nullptr);
    SetClockSource({});
    ResetConfig();
  }
  static void ResetConfig() {
    JobConfig().DeleteJobs();
    JobConfig().SetGenFlagOptions(0);
    App().parSet = 0;
    App().portable = false;
    App().profileName = "Chronoarchive";
    App().configurationChanged = nullptr;
  }

  // An empty store for the next case of a table.
  static void FreshStore() {
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software");
    DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, "Software");
  }
  // Values below the application key of parameter set 0.
  static std::string Get(const char* section, const char* name) {
    return App().GetProfileString(section, name, "<none>").str();
  }
  static bool Has(const char* section, const char* name) { return Get(section, name) != "<none>"; }
  static void Put(const char* section, const char* name, const std::string& v) {
    ASSERT_TRUE(App().WriteProfileString(section, name, v.c_str()));
  }
  static void PutInt(const char* section, const char* name, int v) {
    ASSERT_TRUE(App().WriteProfileInt(section, name, v));
  }
  static void StoreBackupPassword(const char* p) { Put("Settings", "VP", EncodeStoredPassword(p, TRUE).str()); }
  static void StoreKept(const std::vector<std::string>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      char name[16];
      snprintf(name, sizeof name, "EP%02d", static_cast<int>(i));
      Put("Settings", name, EncodeStoredPassword(list[i].c_str(), FALSE).str());
    }
  }
  // The kept passwords EP00 ... decoded, up to the first that does not decode.
  static std::vector<std::string> Kept() {
    std::vector<std::string> out;
    for (int i = 0;; ++i) {
      char name[16];
      snprintf(name, sizeof name, "EP%02d", i);
      MyCString p;
      if (!DecodeStoredPassword(p, App().GetProfileString("Settings", name, ""), FALSE)) break;
      out.push_back(p.str());
    }
    return out;
  }
  static std::string BackupPassword() {
    MyCString p;
    DecodeStoredPassword(p, App().GetProfileString("Settings", "VP", ""), TRUE);
    return p.str();
  }
  static SourcePathRecord* AddJob(int zip, int protect) {
    auto* job = new SourcePathRecord;
    job->SourcePath = "C:\\data";
    job->DestPath = "C:\\backup";
    job->ZipPacking = zip;
    job->ZipPassword = protect;
    JobConfig().Lock().AddJob(job);
    return job;
  }
  // Every password the restore would try now, without asking.
  static std::vector<std::string> Active(BackupPasswordManager& m) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < m.ActiveCount(); ++i) out.push_back(m.GetNextRecoveryPassword(i == 0).str());
    return out;
  }
  bool Shown(UINT id) const {
    const std::string t = Text(id).str();
    for (const Box& b : boxes_.shown)
      if (b.text.find(t) != std::string::npos) return true;
    return false;
  }
  // Runs the main window's timer `id` until its handler stops it (at most `ticks` times); the
  // ticks it ran.
  int RunTimer(BackupPasswordManager& m, UINT id, int ticks = 20) {
    int ran = 0;
    for (; ran < ticks && questions_.timers.count(id); ++ran) {
      bool goOn = id == pages::kFetchPasswordTimer ? m.FetchPasswordFromDisplay() : m.HandOverNextPassword();
      if (!goOn) questions_.StopTimer(id);
    }
    return ran;
  }

  TempDir dir_;
  time_t now_;
  RecordingBoxes boxes_;
  ScriptedQuestions questions_;
  FakeDisplay display_;
};

}  // namespace pages_test
