/*
 * Checks the list of copy messages in memory: adding keeps the values, sorting also drops repeats
 * and empty paths, and one job's messages can be removed. Fill builds a list from short literals
 * and Describe turns it back into texts of job number, path and code, so a whole list is compared
 * at once.
 */
#include "copyrun/copy_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Msg {
  const char* path;
  int number;
  int code;
};

std::vector<std::string> Describe(const PointerArray& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.GetCount(); ++i) {
    auto* m = static_cast<const CopyMessage*>(list.GetAt(i));
    out.push_back(std::to_string(m->number) + " " + m->path.str() + " " + std::to_string(m->code));
  }
  return out;
}

// Appends to what the list already holds, with error 5, location 1, no second path and flag 0 for
// each message.
void Fill(PointerArray& list, std::initializer_list<Msg> msgs) {
  for (const auto& m : msgs) AddCopyMessage(list, m.path, m.number, m.code, 5, 1, "", 0);
}

}  // namespace

TEST(CopyMessages, AddKeepsTheValues) {
  PointerArray list;
  AddCopyMessage(list, "C:\\a", 4, 0, 32, 2, "E:\\2024-05-10\\a", 1);
  ASSERT_EQ(list.GetCount(), 1);
  auto* m = static_cast<CopyMessage*>(list.GetAt(0));
  EXPECT_EQ(m->path, "C:\\a");
  EXPECT_EQ(m->secondPath, "E:\\2024-05-10\\a");
  EXPECT_EQ(m->number, 4);
  EXPECT_EQ(m->code, 0);
  EXPECT_EQ(m->error, 32u);
  EXPECT_EQ(m->location, 2);
  EXPECT_EQ(m->flag, 1u);
  DeleteAllItems(list);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(CopyMessages, SortAndDrop) {
  struct Case {
    const char* what;
    std::initializer_list<Msg> in;
    std::vector<std::string> out;
  };
  // The job number decides the order first, then the path by character value, so B comes before b.
  // Two messages are repeats only if number, path and code all agree.
  const Case cases[] = {
      {"same file twice, same code", {{"C:\\a", 1, 0}, {"C:\\a", 1, 0}}, {"1 C:\\a 0"}},
      {"same file, codes 0 and -2", {{"C:\\a", 1, 0}, {"C:\\a", 1, -2}}, {"1 C:\\a 0", "1 C:\\a -2"}},
      {"empty path dropped", {{"", 1, 0}, {"C:\\a", 1, 0}, {"", -999, -999}}, {"1 C:\\a 0"}},
      {"jobs in order", {{"C:\\x", 2, 0}, {"C:\\y", 0, 0}, {"C:\\z", 1, 0}},
       {"0 C:\\y 0", "1 C:\\z 0", "2 C:\\x 0"}},
      {"case-sensitive paths", {{"C:\\b", 1, 0}, {"C:\\B", 1, 0}}, {"1 C:\\B 0", "1 C:\\b 0"}},
      {"same path in two jobs", {{"C:\\a", 2, 0}, {"C:\\a", 1, 0}}, {"1 C:\\a 0", "2 C:\\a 0"}},
  };
  for (const auto& c : cases) {
    PointerArray list;
    Fill(list, c.in);
    SortCopyMessages(list);
    EXPECT_EQ(Describe(list), c.out) << c.what;
    DeleteAllItems(list);
  }
}

TEST(CopyMessages, RemoveMessagesOfOneJob) {
  PointerArray list;
  Fill(list, {{"C:\\a", 1, 0}, {"C:\\b", 2, 0}, {"C:\\c", 1, 0}});
  RemoveCopyMessagesOfJob(list, 1);
  EXPECT_EQ(Describe(list), std::vector<std::string>{"2 C:\\b 0"});
  // The list still holds b of job 2, so d lands between two messages that must stay.
  Fill(list, {{"C:\\d", 3, 0}, {"C:\\e", 2, 0}});
  RemoveCopyMessagesOfJob(list, 3);
  EXPECT_EQ(Describe(list), (std::vector<std::string>{"2 C:\\b 0", "2 C:\\e 0"}));
  DeleteAllItems(list);
}

TEST(CopyMessages, ManyRepeatsAreDroppedInOnePass) {
  PointerArray list;
  for (int i = 0; i < 20000; ++i) AddCopyMessage(list, "C:\\same", 0, 0, 5, 1, "", 0);
  AddCopyMessage(list, "C:\\other", 0, 0, 5, 1, "", 0);
  SortCopyMessages(list);
  // The 20000 equal messages shrink to one, and the message added last moves to the front.
  EXPECT_EQ(Describe(list), (std::vector<std::string>{"0 C:\\other 0", "0 C:\\same 0"}));
  DeleteAllItems(list);
}
