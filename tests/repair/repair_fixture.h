#pragma once
// The fixture of the repair and deletion tests: the browser's engines over a version index built
// by hand, jobs of the test's own, a destination folder on disk, the copy log in memory and
// prompts that answer as the test says.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/presence_passes.h"
#include "browser/presence_ranges.h"
#include "browser/reader_support.h"
#include "catalog/database_names.h"
#include "repair/operation_context.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"
#include "fileio/server_sessions.h"
#include "support/drive_form.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"
#include "browser/index_test_support.h"

namespace repairtest {

namespace fs = std::filesystem;
using idxtest::Day;
using idxtest::Min;

class TestHost : public BrowserHost {
 public:
  std::vector<SourcePathRecord*> Jobs() override { return jobs; }
  bool IsCopyRunning() override { return copyRunning; }
  MyCString TempDirPath() override { return temp; }
  void WriteToCopyLog(StringArray& lines) override {
    for (int i = 0; i < lines.GetCount(); ++i) log.push_back(lines.GetAt(i).str());
    lines.RemoveAll();
  }
  bool PortableMode() override { return false; }
  bool StartedAtLogon() override { return false; }
  void ClearStartedAtLogon() override {}

  std::vector<SourcePathRecord*> jobs;
  std::vector<std::string> log;
  MyCString temp;
  bool copyRunning = false;
};

// Answers by message number; unknown questions get their safe answer.
class ScriptedPrompts : public HeadlessPrompts {
 public:
  Answer Ask(int id, const MyCString& text, Answer safe) override {
    lastQuestion = text.str();
    auto it = answers.find(id);
    return it == answers.end() ? HeadlessPrompts::Ask(id, text, safe) : (Note("ask " + std::to_string(id)), it->second);
  }
  std::map<int, Answer> answers;
  std::string lastQuestion;  // the text of the last question asked
  // The three-button question: asked ids and the answer (none set: its safe answer).
  Answer AskAllOrSome(int id, const MyCString& text) override {
    lastQuestion = text.str();
    allOrSomeAsked.push_back(id);
    return allOrSome ? *allOrSome : HeadlessPrompts::AskAllOrSome(id, text);
  }
  std::optional<Answer> allOrSome;
  std::vector<int> allOrSomeAsked;
  // The date choice: the dates as offered; `markDates` keeps the marked ones (none: cancelled).
  bool ChooseDates(std::vector<DayNumber>& dates) override {
    offeredDates = dates;
    if (!markDates) return HeadlessPrompts::ChooseDates(dates);
    markDates(dates);
    return true;
  }
  std::vector<DayNumber> offeredDates;
  std::function<void(std::vector<DayNumber>&)> markDates;
};

// A folder given by its path, with the writing helpers of TempDir.
struct Folder {
  std::string path_;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::string WriteFile(const std::string& name, const std::string& content) const {
    const std::string full = path_ + "/" + name;
    fs::create_directories(fs::path(full).parent_path());
    FILE* f = std::fopen(full.c_str(), "wb");
    if (f) {
      std::fwrite(content.data(), 1, content.size(), f);
      std::fclose(f);
    }
    return full;
  }
};

// Everything a test (or its child process) works on, over the folder `root`.
class RepairWorld {
 public:
  explicit RepairWorld(const std::string& root) : dir_{root} {
    App().parSet = 0;
    state_.FixedToday = Day(2009, 6, 1);
    fs::create_directories(dir_ / "temp");
    host_.temp = DriveForm(dir_ / "temp") + "\\";
    scanner_.FirstScan = false;
  }
  ~RepairWorld() {
    writer_.WaitIdle();
    state_.FixedToday = -1;
  }

  // A job with its destination folder `dest` (below the temporary folder) and a database node.
  SourcePathRecord* AddJob(const std::string& source, const std::string& dest, int number) {
    auto job = std::make_unique<SourcePathRecord>();
    job->JobNumber = number;
    job->SourcePath = source.c_str();
    job->DestPath = DriveForm(dir_ / dest) + "\\";
    job->Selected = 1;
    fs::create_directories(dir_ / dest);
    MyCString key;
    key.Format("Path%03d", number);
    WriteParSetRegistryString(0, key, "SourcePath", job->SourcePath, FALSE);
    WriteParSetRegistryString(0, key, "DestPath", job->DestPath, FALSE);
    host_.jobs.push_back(job.get());
    jobs_.push_back(std::move(job));
    return jobs_.back().get();
  }
  uint16_t AddNode(SourcePathRecord* job) {
    auto node = std::make_unique<SourcePathIndexRecord>();
    node->Job = job;
    node->SourcePaths.AddTail(job->SourcePath);
    node->DestPath = job->DestPath;
    node->DataBaseDir = GetWithoutTrailing(job->DestPath);
    IndexEditor ed = index_.Edit();
    return ed.AddDataBaseNode(std::move(node));
  }
  static MyCString GetWithoutTrailing(const MyCString& p) {
    std::string s = p.str();
    while (!s.empty() && s.back() == '\\') s.pop_back();
    return MyCString(s.c_str());
  }
  // A file below the job's source path ("sub\\name") with versions (backup day, zip part, medium).
  struct V {
    DayNumber day;
    int zip = -1;
    int medium = 0;
  };
  FileId AddFile(const std::string& source, const std::string& rel, uint16_t node, const std::vector<V>& versions) {
    IndexEditor ed = index_.Edit();
    DirId dir = ed.FindOrCreateRoot(source);
    std::string rest = rel;
    for (size_t bs; (bs = rest.find('\\')) != std::string::npos; rest = rest.substr(bs + 1))
      dir = ed.FindOrCreateDirNode(dir, rest.substr(0, bs));
    const FileId f = ed.FindOrCreateFileNode(dir, rest);
    ed.File(f).SourcePathLength = static_cast<uint16_t>(source.size());  // as the readers set it
    for (const V& v : versions) {
      const VersionSlot s = idxtest::Add(ed, f, v.medium, v.day, v.day * 1440 + 600, v.zip, node);
      ed.InsertVersion(f, s);
      if (v.medium == 0) ed.PropagateVersionDate(dir, v.day);
      if (v.medium > 0) ed.PropagateExternalDate(dir, v.day);
      MergePresenceRange(ed.File(f).PresenceRanges, v.day, v.day);
    }
    return f;
  }
  // Writes a file into the destination folder.
  std::string Put(const std::string& dest, const std::string& rel, const std::string& text = "x") {
    return dir_.WriteFile(dest + "/" + rel, text);
  }
  bool Exists(const std::string& rel) const { return fs::exists(dir_ / rel); }
  std::string Read(const std::string& rel) const {
    return fs::exists(dir_ / rel) ? TempDir::ReadFile(dir_ / rel) : std::string("<missing>");
  }
  std::string Dump() {
    IndexReader view = index_.Read();
    return idxtest::Dump(view);
  }
  // The index is complete: its presence ranges are computed and the window of parts is set.
  void ScannedWindow(DayNumber from, DayNumber to) {
    index_.Edit().Presence().RecomputeAllPresenceRanges();
    state_.ScannedFirstPart = PartOfDay(from);
    state_.ScannedLastPart = PartOfDay(to);
  }

  Folder dir_;
  TestHost host_;
  BrowserState state_{host_};
  VersionIndex index_;
  HeadlessBrowserUi ui_;
  DatabaseWriter writer_{index_, state_, ui_};
  IndexScanner scanner_{index_, state_, ui_, writer_};
  ScriptedPrompts prompts_;
  OperationContext ctx_{index_, state_, scanner_, writer_, ui_, prompts_, 0};
  std::vector<std::unique_ptr<SourcePathRecord>> jobs_;
};

// The test FTP server serving `root` as connection 1 ("FTP01:\\..."), for the life of the object.
class FtpDestination {
 public:
  explicit FtpDestination(const std::string& root, const std::string& drop = "") {
    FtpServer::Options o;
    o.root = root;
    o.drop = drop;
    o.dropCount = -1;
    fs::create_directories(root);
    server_ = std::make_unique<FtpServer>(o);
    started_ = server_->Start();
    InstallFtpFileAccess();
    ClearNoFtpConnections();
    PutTestFtpConnection(1, *server_);
  }
  ~FtpDestination() {
    CloseThreadFTP();
    CloseFTP();
    RemoveTestFtpConnection(1);
    ClearNoFtpConnections();
  }
  bool Started() const { return started_; }
  std::string Error() const { return server_->error(); }

 private:
  std::unique_ptr<FtpServer> server_;
  bool started_ = false;
};

// Isolates the registry and runtime folders before the world touches them.
struct IsolatedFolder {
  IsolatedFolder() { IsolateEnvironment(tmp_); }
  TempDir tmp_;
};

class RepairTest : public ::testing::Test, protected IsolatedFolder, protected RepairWorld {
 protected:
  RepairTest() : RepairWorld(tmp_.path()) {}
};

}  // namespace repairtest
