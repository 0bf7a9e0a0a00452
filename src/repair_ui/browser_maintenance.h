#pragma once
// The browser's commands that change backups or databases, with their questions as windows:
// "Delete &File" (3878) and the tree's "&Delete" (2337, a whole source path when a source path
// is current), "Delete &Backup" (3877, the date chosen in the version list), "&Repair Data Base"
// (3881) and "S&tatistics" (3880). Each runs as one operation of the browser on its worker
// thread, under its progress dialog, whose cancel button follows the operation's.
#include <atomic>
#include <memory>

#include "browser_ui/backup_browser_window.h"
#include "repair/file_deletion_command.h"
#include "repair/operation_context.h"
#include "repair_ui/window_prompts.h"

class ShellState;

class BrowserMaintenance : public BrowserMaintenanceCommands {
 public:
  explicit BrowserMaintenance(BackupBrowserWindow& browser);
  ~BrowserMaintenance() override;

  bool OnCommand(BackupBrowserWindow& browser, UINT id) override;
  // The configuration whose job list deleting a source path may change (the answer No to
  // "get new backups created ... in future?") and whose main window names the chosen job.
  // Without it no job leaves the configuration.
  void UseConfiguration(ShellState* shell);

  // The file list's choice as the deletion command sees it; `sourcePath`: the tree's command.
  FileDeletionSelection CurrentSelection(bool sourcePath);
  OperationContext& Context() { return ctx_; }
  WindowPrompts& Prompts() { return prompts_; }
  // A command runs (up to its last message; the engines end the browser's operation earlier).
  bool Busy() const { return busy_; }

 private:
  // Starts `work` as browser operation `type` on the browser's worker thread.
  void Run(int type, std::function<void()> work);
  // Takes the job out of the configuration's job list and store (worker thread).
  void RemoveJob(SourcePathRecord* job);

  BackupBrowserWindow& browser_;
  WindowPrompts prompts_;
  OperationContext ctx_;
  std::atomic<bool> busy_{false};
  ShellState* shell_ = nullptr;
};
