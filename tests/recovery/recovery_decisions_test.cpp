// The target and overwrite decisions without a run: the table of taken names, the request's
// choices and the answers that hold for the file or for the names after it.
#include "recovery/recovery_decisions.h"

#include <gtest/gtest.h>

#include "platform/errors/errors.h"
#include "recovery/backup_fixture.h"

using rectest::ScriptedUi;

namespace {

using Decision = RecoveryDecisions::Decision;

// One name asked about: the file, what stands at its place, the answer given if asked (kNo when
// none), and what comes of it.
struct OverwriteStep {
  // Also makes the target name: steps with the same number ask about the same file at the same
  // path, steps with different numbers about different ones.
  FileId file;
  bool exists, readOnly;
  // An empty value is checked as well: the step then fails if any question reaches the user.
  std::optional<RecoveryUi::OverwriteAnswer> answer;  // set: the user is asked
  Decision expected;
};

}  // namespace

// Plays each case's steps in order against one RecoveryDecisions and checks three things per step:
// the decision, whether a question was asked, and the wording of that question. Answers that hold
// for later names show up as later steps that expect a decision with no answer queued.
TEST(RecoveryDecisions, TheOverwriteTable) {
  const auto ask = [](RecoveryUi::OverwriteAnswer a) { return std::optional<RecoveryUi::OverwriteAnswer>(a); };
  // Nothing stands at this name. As the last step after a "no to all" it shows that the answer
  // skips taken names only and a free one is still written.
  const OverwriteStep freeName{1, false, false, {}, Decision::kCopy};
  struct Case {
    const char* name;
    bool overwriteAll, overwriteProtected;
    // The order matters, since an earlier answer decides whether a later step asks.
    std::vector<OverwriteStep> steps;
  } cases[] = {
      {"a free name is written without a question", false, false, {freeName, freeName}},
      {"yes holds for its file only", false, false,
       {{1, true, false, ask(RecoveryUi::kYes), Decision::kCopy}, {1, true, true, {}, Decision::kCopy},
        {2, true, false, ask(RecoveryUi::kNo), Decision::kSkip}}},
      {"yes to all on a plain file leaves the protected ones asked", false, false,
       {{1, true, false, ask(RecoveryUi::kYesToAll), Decision::kCopy}, {2, true, false, {}, Decision::kCopy},
        {3, true, true, ask(RecoveryUi::kNo), Decision::kSkip}}},
      {"yes to all on a protected file ends the questions", false, false,
       {{1, true, true, ask(RecoveryUi::kYesToAll), Decision::kCopy}, {2, true, true, {}, Decision::kCopy},
        {3, true, false, {}, Decision::kCopy}}},
      {"no to all on a plain file skips every taken name", false, false,
       {{1, true, false, ask(RecoveryUi::kNoToAll), Decision::kSkip}, {2, true, false, {}, Decision::kSkip},
        {3, true, true, {}, Decision::kSkip}, freeName}},
      {"no to all on a protected file leaves the plain ones asked", false, false,
       {{1, true, true, ask(RecoveryUi::kNoToAll), Decision::kSkip}, {2, true, true, {}, Decision::kSkip},
        {3, true, false, ask(RecoveryUi::kYes), Decision::kCopy}}},
      {"cancel stops", false, false, {{1, true, false, ask(RecoveryUi::kCancel), Decision::kStop}}},
      {"the request's overwrite asks for protected files only", true, false,
       {{1, true, false, {}, Decision::kCopy}, {2, true, true, ask(RecoveryUi::kNo), Decision::kSkip}}},
      {"the request's overwrite of protected files asks nothing", false, true,
       {{1, true, false, {}, Decision::kCopy}, {2, true, true, {}, Decision::kCopy}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecoveryRequest request;
    request.Folder = "C:\\Data";
    request.Destination = "D:\\out\\";
    request.OverwriteAll = c.overwriteAll;
    request.OverwriteProtected = c.overwriteProtected;
    ScriptedUi ui;
    // Built anew for every case, so a "to all" answer from one row can't settle the questions of
    // the next.
    RecoveryDecisions decisions(ui, request, "2024-05-24");
    size_t asked = 0;
    for (const OverwriteStep& s : c.steps) {
      // Queued before the decision is made, because the question is put to the user inside
      // DecideOverwrite.
      if (s.answer) ui.answers.push_back(*s.answer);
      RecoveryDecisions::Target t;
      ASSERT_TRUE(decisions.TargetFor("C:\\Data\\docs\\", "f" + std::to_string(s.file) + ".txt", t));
      FolderWriter::Existing existing;
      existing.exists = s.exists;
      existing.readOnly = s.readOnly;
      // No damage check is set in this test, so the outcome rests on the request, the earlier
      // answers and what stands at the name.
      EXPECT_EQ(decisions.DecideOverwrite(t, s.file, 0, existing), s.expected) << "file " << s.file;
      asked += s.answer.has_value();
      // Catches a question too many as well as one too few: in "yes holds for its file only" the
      // count runs 1, 1, 2 over the three steps. It is an ASSERT because the log's last line is
      // read next.
      ASSERT_EQ(ui.Log().size(), asked) << "file " << s.file;
      if (s.answer) {
        // The first word tells which question was put: file 3 when read-only gives "protected
        // D:\out\docs\f3.txt", a plain file 1 gives "exists D:\out\docs\f1.txt".
        EXPECT_EQ(ui.Log().back(), (s.readOnly ? "protected D:\\out\\docs\\f" : "exists D:\\out\\docs\\f") +
                                       std::to_string(s.file) + ".txt");
      }
    }
  }
}

TEST(RecoveryDecisions, TargetsLieBelowTheDestinationWithTheDateWhenAsked) {
  ScriptedUi ui;
  RecoveryRequest request;
  request.Folder = "C:\\Data\\";
  // Here the folder ends in a backslash and the destination does not, the reverse of the overwrite
  // table's request; both spellings must give the same kind of path.
  request.Destination = "D:\\out";
  RecoveryDecisions plain(ui, request, "2024-05-24");
  EXPECT_EQ(plain.Folder(), "C:\\Data");
  RecoveryDecisions::Target t;
  ASSERT_TRUE(plain.TargetFor("C:\\Data\\docs\\", "b.txt", t));
  EXPECT_EQ(t.path, "D:\\out\\docs\\b.txt");
  request.AppendDate = true;
  // A second object is built after AppendDate is set, so the date option is in the request from
  // its construction on.
  RecoveryDecisions dated(ui, request, "2024-05-24");
  ASSERT_TRUE(dated.TargetFor("C:\\Data\\docs\\", "b.txt", t));
  // The date goes between the name and its extension, so the file keeps its type.
  EXPECT_EQ(t.path, "D:\\out\\docs\\b_2024-05-24.txt");
  // A folder that is not below the requested one gets no target, and the reason is left in the
  // last error.
  EXPECT_FALSE(dated.TargetFor("C:\\Other\\", "b.txt", t));
  EXPECT_EQ(GetLastError(), kErrorOutsideFolder);
  EXPECT_TRUE(ui.Log().empty());
}

// Under an unfinished restore's record: a damaged copy is replaced and the version whole is left
// as it stands, both without a question, whatever the answers given before; only what the user
// has is asked about.
TEST(RecoveryDecisions, WhatAnUnfinishedRestoreLeftIsNeverAskedAbout) {
  using Standing = RecoveryDecisions::Standing;
  const struct {
    const char* name;
    // What the damage check reports about the file that stands at the target.
    Standing standing;
    bool overwriteAll;
    Decision expected;
    // True when exactly one question is expected; otherwise the log must stay empty.
    bool asked;
  } cases[] = {
      {"its damaged copy is replaced", Standing::kDamaged, false, Decision::kCopy, false},
      {"the version whole is left", Standing::kRestored, false, Decision::kKeep, false},
      {"the version whole is left under overwrite all too", Standing::kRestored, true, Decision::kKeep, false},
      {"the user's file is asked about", Standing::kOther, false, Decision::kSkip, true},
      {"the user's file goes by the request's overwrite", Standing::kOther, true, Decision::kCopy, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecoveryRequest request;
    request.Folder = "C:\\Data";
    request.Destination = "D:\\out\\";
    request.OverwriteAll = c.overwriteAll;
    ScriptedUi ui;
    RecoveryDecisions decisions(ui, request, "2024-05-24");
    // Starts at a value other than the 7 passed below, so the later comparison also proves that
    // the check was called.
    VersionSlot seen = 0;
    // Stands in for the comparison of the file on disk with its version: it returns the row's
    // standing and notes which version it was asked about.
    decisions.CheckDamage([&](const RecoveryDecisions::Target&, FileId, VersionSlot slot, const FolderWriter::Existing&) {
      seen = slot;
      return c.standing;
    });
    RecoveryDecisions::Target t;
    ASSERT_TRUE(decisions.TargetFor("C:\\Data\\docs\\", "f1.txt", t));
    FolderWriter::Existing existing;
    existing.exists = true;
    // No answer is queued, so the kSkip of the row that asks comes from the scripted user's reply
    // without one. kKeep is a decision of its own, apart from kSkip: the version is already there.
    EXPECT_EQ(decisions.DecideOverwrite(t, 1, 7, existing), c.expected);
    EXPECT_EQ(seen, 7u);  // the version being restored
    EXPECT_EQ(ui.Log().size(), c.asked ? 1u : 0u);
  }
}
