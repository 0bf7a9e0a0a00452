// The browser's keys without windows: which keys the frame takes before its lists and what
// they do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_ui/browser_keys.h"
#include "platform/ui/messages.h"

namespace {

struct RecordedKeysView : BrowserKeysView {
  std::vector<std::string> done;
  int menuKey = -1, hotKey = -1;
  bool MenuKey(int key, bool plain) override {
    if (key != menuKey) return false;
    done.push_back(plain ? "menu" : "alt menu");
    return true;
  }
  void CloseMenu() override {}
  bool PressHotButton(int key) override {
    if (key != hotKey) return false;
    done.push_back("button");
    return true;
  }
  void MovePane(int step) override { done.push_back("pane " + std::to_string(step)); }
  void ShowHelp() override { done.push_back("help"); }
  void FindFile() override { done.push_back("find"); }
  void Rescan() override { done.push_back("rescan"); }
  bool listMenu = true;  // a list has the focus
  bool OpenListMenu() override {
    if (listMenu) done.push_back("list menu");
    return listMenu;
  }
};

TEST(BrowserKeysTest, TheFrameTakesItsKeysAndLeavesTheListsTheirs) {
  struct Case {
    int key;
    bool shift, toLists;
    bool taken;
    const char* done;  // "" nothing
  } cases[] = {
      {VK_TAB, false, true, true, "pane 1"},
      {VK_TAB, true, false, true, "pane -1"},
      {VK_F1, false, true, true, "help"},
      {VK_F1 + 2, false, true, true, "find"},
      {VK_F1 + 4, false, false, true, "rescan"},
      {VK_DELETE, false, true, true, ""},
      {VK_RETURN, false, true, false, ""},
      {VK_RETURN, false, false, true, ""},
      {'A', false, true, false, ""},
      {'A', false, false, true, ""},
      {'z', false, false, true, ""},
      {'1', false, false, false, ""},
      {'M', false, true, true, "menu"},  // the menu's key wins
  };
  for (const Case& c : cases) {
    RecordedKeysView view;
    view.menuKey = 'M';
    BrowserKeys keys(view);
    EXPECT_EQ(keys.Key(c.key, c.shift, c.toLists), c.taken) << c.key;
    EXPECT_EQ(view.done.empty() ? std::string() : view.done.back(), c.done) << c.key;
  }
}

TEST(BrowserKeysTest, AltPressesTheMenuOrAButtonAndF1OpensTheHelp) {
  RecordedKeysView view;
  view.menuKey = 'F';
  view.hotKey = 'R';
  BrowserKeys keys(view);
  EXPECT_TRUE(keys.SystemKey('F'));
  EXPECT_TRUE(keys.SystemKey('R'));
  EXPECT_TRUE(keys.SystemKey(VK_F1));
  EXPECT_FALSE(keys.SystemKey('X'));
  EXPECT_EQ(view.done, std::vector<std::string>({"alt menu", "button", "help"}));
}

// The Menu key and Shift+F10 in a list open its context menu before the menu bar sees them;
// elsewhere, and F10 alone, they stay the menu bar's.
TEST(BrowserKeysTest, TheMenuKeyAndShiftF10OpenTheListsMenu) {
  constexpr int kF10 = VK_F1 + 9;
  struct Case {
    bool system;  // F10 comes as a system key
    int key;
    bool shift, toLists, listFocused;
    bool taken;
    const char* done;
  } cases[] = {
      {false, VK_APPS, false, true, true, true, "list menu"},
      {true, kF10, true, true, true, true, "list menu"},
      {false, kF10, true, true, true, true, "list menu"},
      {true, kF10, false, true, true, true, "alt menu"},    // F10 alone: the bar
      {false, VK_APPS, false, false, true, true, "menu"},   // outside the lists: the bar
      {true, kF10, true, false, true, true, "alt menu"},
      {false, VK_APPS, false, true, false, true, "menu"},   // no list menu: the bar
  };
  for (const Case& c : cases) {
    RecordedKeysView view;
    view.menuKey = c.key;
    view.listMenu = c.listFocused;
    BrowserKeys keys(view);
    EXPECT_EQ(c.system ? keys.SystemKey(c.key, c.shift, c.toLists) : keys.Key(c.key, c.shift, c.toLists), c.taken)
        << c.key << " shift " << c.shift << " lists " << c.toLists;
    EXPECT_EQ(view.done.empty() ? std::string() : view.done.back(), c.done) << c.key;
  }
}

}  // namespace
