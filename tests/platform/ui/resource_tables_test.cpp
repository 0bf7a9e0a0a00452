// Every dialog, menu, bitmap and icon id that the code and the templates name exists in the
// resources the programs carry. Code names a resource by a call with a literal id (CDialog(675,
// ...), LoadBitmap(203), LoadBitmaps(203, 204), SetBitmaps(3977, 3, ...) for 3977-3979,
// LoadMenu(110), iconId = 128) or by a constant whose name says the kind (constexpr UINT
// kProbeDialog = 675; kPageBitmap = 119 also as an enumerator; kMainMenu, kTrayIcon); a template
// names the bitmap of a picture by its text. Sets the code counts out from a first id are listed
// in a table.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/resources/templates.h"
#include "platform/ui/pictures.h"
#include "ui/gui_test.h"
#include "support/tree_paths.h"

namespace {

enum class Kind { kDialog, kMenu, kBitmap, kIcon };

struct Named {
  Kind kind;
  UINT id;
  std::string where;
};

std::vector<Named> NamedIds(const std::string& text, const std::string& file) {
  // Each pattern with a word every match holds: a text without the word is not searched (a
  // regular expression over every source of the tree is most of this test's time).
  struct Pattern {
    Kind kind;
    const char* word;
    std::regex pattern;
  };
  static const Pattern patterns[] = {
      {Kind::kDialog, "Dialog", std::regex(R"(\b(?:CDialog|CMyDialog)\s*(?:\w+\s*)?\(\s*(\d+))")},
      {Kind::kDialog, "Dialog", std::regex(R"(constexpr\s+UINT\s+k\w*Dialog\w*\s*=\s*(\d+))")},
      {Kind::kMenu, "LoadMenu", std::regex(R"(\bLoadMenu\s*\(\s*(\d+))")},
      {Kind::kMenu, "Menu", std::regex(R"(constexpr\s+UINT\s+k\w*Menu\w*\s*=\s*(\d+))")},
      {Kind::kBitmap, "LoadBitmap", std::regex(R"(\bLoadBitmaps?\s*\(\s*(\d+(?:\s*,\s*\d+)*))")},
      {Kind::kBitmap, "Bitmap", std::regex(R"(\bk\w*Bitmap\w*\s*=\s*(\d+))")},
      {Kind::kBitmap, "picture", std::regex(R"re(^\d+\s+picture\s.*"(\d+)"\s*$)re", std::regex::ECMAScript | std::regex::multiline)},
      {Kind::kIcon, "iconId", std::regex(R"(\biconId\s*=\s*(\d+))")},
      {Kind::kIcon, "Icon", std::regex(R"(constexpr\s+UINT\s+k\w*Icon\w*\s*=\s*(\d+))")},
  };
  std::vector<Named> out;
  for (const auto& [kind, word, pattern] : patterns) {
    if (text.find(word) == std::string::npos) continue;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
      std::stringstream ids((*it)[1].str());
      std::string id;
      while (std::getline(ids, id, ',')) {
        const long value = std::stol(id);
        if (value > 0) out.push_back({kind, static_cast<UINT>(value), file});
      }
    }
  }
  // A picture set: the first id and how many follow it.
  static const std::regex set(R"(\bSetBitmaps\s*\(\s*(\d+)\s*,\s*(\d+))");
  if (text.find("SetBitmaps") == std::string::npos) return out;
  for (std::sregex_iterator it(text.begin(), text.end(), set), end; it != end; ++it) {
    const UINT first = static_cast<UINT>(std::stoul((*it)[1].str()));
    for (UINT i = 0; i < std::stoul((*it)[2].str()); ++i) out.push_back({Kind::kBitmap, first + i, file});
  }
  return out;
}

std::vector<std::string> Missing(const std::vector<Named>& named) {
  const auto dialogs = platform::resources::DialogTemplateIds();
  const auto menus = platform::resources::MenuTemplateIds();
  const auto bitmaps = platform::ui::BitmapIds();
  const auto icons = platform::ui::IconIds();
  const std::map<Kind, std::pair<const char*, std::set<UINT>>> have = {
      {Kind::kDialog, {"dialog", {dialogs.begin(), dialogs.end()}}},
      {Kind::kMenu, {"menu", {menus.begin(), menus.end()}}},
      {Kind::kBitmap, {"bitmap", {bitmaps.begin(), bitmaps.end()}}},
      {Kind::kIcon, {"icon", {icons.begin(), icons.end()}}},
  };
  std::vector<std::string> missing;
  for (const Named& n : named) {
    const auto& [name, ids] = have.at(n.kind);
    if (!ids.count(n.id)) missing.push_back(std::string(name) + " " + std::to_string(n.id) + " named in " + n.where);
  }
  return missing;
}

class ResourceTablesTest : public ui_test::GuiTest {};

TEST_F(ResourceTablesTest, EveryIdTheCodeNamesExists) {
  std::vector<Named> named;
  for (const char* top : {"src", "apps", "resources/dialogs"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree::Source() + "/" + top)) {
      const std::string ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h" && ext != ".dlg") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      for (Named& n : NamedIds(text.str(), entry.path().string())) named.push_back(n);
    }
  }
  EXPECT_FALSE(named.empty()) << "the probe dialog at least";
  const std::vector<std::string> missing = Missing(named);
  EXPECT_EQ(missing, std::vector<std::string>{});
}

TEST_F(ResourceTablesTest, AnIdWithoutItsResourceIsFound) {
  const auto named = NamedIds(
      "constexpr UINT kProbeDialog = 675;\nCDialog dlg(4711, this);\nbutton.LoadBitmaps(9002, 4712);\n"
      "menu.LoadMenu(9900);\ndata.iconId = 4713;\nenum : int { kPageBitmap = 4714 };\nup.SetBitmaps(5001, 3, -1);\n"
      "1006   picture  -   160,66,52,25    \"4715\"\n",
      "sample.cpp");
  EXPECT_EQ(Missing(named),
            (std::vector<std::string>{"dialog 4711 named in sample.cpp", "bitmap 4712 named in sample.cpp",
                                      "bitmap 4714 named in sample.cpp", "bitmap 4715 named in sample.cpp",
                                      "icon 4713 named in sample.cpp", "bitmap 5003 named in sample.cpp"}));
}

// The sets the code counts out from a first id, which no pattern above sees whole.
TEST_F(ResourceTablesTest, CountedPictureSetsExist) {
  struct Set {
    Kind kind;
    UINT first, count;
    const char* where;
  };
  const Set sets[] = {
      {Kind::kBitmap, 4015, 3, "start page: new backup job"},
      {Kind::kBitmap, 4867, 3, "start page: Select Configuration"},
      {Kind::kBitmap, 4011, 3, "start page: copy now"},
      {Kind::kBitmap, 4005, 3, "start page: archiving"},
      {Kind::kBitmap, 4871, 3, "start page: Backup-Browser"},
      {Kind::kBitmap, 4875, 3, "start page: update check; 4875 also the update check's picture"},
      {Kind::kBitmap, 4879, 1, "start page: portable mark"},
      {Kind::kBitmap, 279, 1, "start page: logo (template 668)"},
      {Kind::kBitmap, 376, 9, "archiving pages: three tabs of three looks"},
      {Kind::kBitmap, 3959, 6, "update check: Expand and Reduce"},
      {Kind::kIcon, 293, 1, "tray: idle"},
      {Kind::kIcon, 4901, 4, "tray: copying, loading, deleting, archiving"},
  };
  std::vector<Named> named;
  for (const Set& s : sets) {
    for (UINT i = 0; i < s.count; ++i) named.push_back({s.kind, s.first + i, s.where});
  }
  const std::vector<std::string> missing = Missing(named);
  EXPECT_EQ(missing, std::vector<std::string>{});
}

TEST_F(ResourceTablesTest, BitmapsAndIconsAreSeparateSets) {
  EXPECT_FALSE(platform::ui::LoadBitmapImage(5001).isNull());
  // 128 is both a bitmap (a group button, 56 x 52) and the program's icon (32 x 32).
  EXPECT_EQ(platform::ui::LoadBitmapImage(128).size(), QSize(56, 52));
  EXPECT_FALSE(platform::ui::LoadIconPicture(128).isNull());
  EXPECT_TRUE(platform::ui::LoadIconPicture(128).availableSizes().contains(QSize(32, 32)));
  EXPECT_TRUE(platform::ui::LoadIconPicture(5001).isNull());
}

}  // namespace

namespace {

// Every text has one number: when two files give one number different texts, the file read last
// silently wins and the other window shows a wrong text.
TEST(StringTableFiles, NoNumberCarriesTwoDifferentTexts) {
  std::map<unsigned long, std::pair<std::string, std::string>> seen;  // number -> file, text
  std::vector<std::string> clashes;
  for (const auto& entry : std::filesystem::directory_iterator(tree::Source() + "/resources/strings")) {
    if (entry.path().extension() != ".txt") continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t tab = line.find('\t');
      if (line.empty() || line[0] == '#' || tab == std::string::npos || tab == 0 ||
          line.find_first_not_of("0123456789") != tab)
        continue;
      const unsigned long id = std::stoul(line.substr(0, tab));
      const std::string text = line.substr(tab + 1);
      const std::string file = entry.path().filename().string();
      auto [at, added] = seen.emplace(id, std::make_pair(file, text));
      if (!added && at->second.second != text)
        clashes.push_back(std::to_string(id) + " in " + at->second.first + " and " + file);
    }
  }
  EXPECT_EQ(clashes, std::vector<std::string>{});
}

}  // namespace
