// The readers of dialog templates and menus: what a good file gives, and the file and line of
// every kind of fault, also as the build step reports them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/resources/control_styles.h"
#include "platform/resources/templates.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace res = platform::resources;

namespace {

TEST(DialogReader, ReadsHeaderAndControls) {
  res::DialogTemplate t;
  std::string error;
  // The text goes in as a string together with a file name that is used only in messages, so no
  // file is needed. The controls cover flags, the "-" for no flags, escapes, trailing words and a
  // class name.
  ASSERT_TRUE(res::ParseDialogTemplate(
      "# comment\n"
      "dialog popup,caption 0,0,300,200 \"Title \\\"x\\\"\"\n"
      "\n"
      "1    button default,tabstop 10,20,80,24 \"&OK\"   # trailing comment\n"
      "-1   text   right           1,2,3,4     \"a\\tb\"\n"
      "-1   frame  -               0,0,10,10   \"\" hidden disabled\n"
      "1005 check  auto            5,5,50,20   \"Box\"\n"
      "1006 class:CHelpEdit -      5,30,50,20  \"\"\n",
      "t.dlg", &t, &error))
      << error;
  EXPECT_EQ(t.caption, "Title \"x\"");
  EXPECT_EQ(t.rect.width, 300);
  ASSERT_EQ(t.controls.size(), 5u);
  // The style word also holds flags such as tabstop, so the button type is masked out before it is
  // compared.
  EXPECT_EQ(t.controls[0].style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(t.controls[0].line, 4);
  // The reader turns the two characters \t of the template into a real tab.
  EXPECT_EQ(t.controls[1].text, "a\tb");
  EXPECT_EQ(t.controls[1].style, SS_RIGHT);
  EXPECT_TRUE(t.controls[2].hidden && t.controls[2].disabled);
  EXPECT_EQ(t.controls[3].style & BS_TYPEMASK, BS_AUTOCHECKBOX);
  // The class: prefix marks a control by class name; the part after the prefix is kept as written.
  EXPECT_EQ(t.controls[4].kind, res::ControlKind::kClass);
  EXPECT_EQ(t.controls[4].className, "CHelpEdit");
}

TEST(MenuReader, ReadsPopupsByIndentation) {
  res::MenuTemplate m;
  std::string error;
  ASSERT_TRUE(res::ParseMenuTemplate(
      "popup \"&File\"\n"
      "  10 \"&Open\" \"Ctrl+O\"\n"
      "  separator\n"
      "  popup \"&More\" grey\n"
      "    11 \"&Deep\" checked\n"
      "  12 \"E&xit\" grey default\n"
      "popup \"&Help\"\n"
      "  13 \"&About\"\n",
      "m.menu", &m, &error))
      << error;
  // Only the two lines without indentation are top-level items; each two blanks lead one level
  // deeper.
  ASSERT_EQ(m.items.size(), 2u);
  const auto& file = m.items[0];
  // Open, the separator, More and Exit. The deeper line "&Deep" belongs to More and is not counted
  // here.
  ASSERT_EQ(file.items.size(), 4u);
  EXPECT_EQ(file.items[0].shortcut, "Ctrl+O");
  EXPECT_TRUE(file.items[1].separator);
  EXPECT_TRUE(file.items[2].popup && file.items[2].grey);
  EXPECT_TRUE(file.items[2].items[0].checked);
  EXPECT_TRUE(file.items[3].grey && file.items[3].isDefault);
  EXPECT_EQ(m.items[1].items[0].id, 13u);
}

struct Broken {
  const char* name;
  const char* text;
  // The start of the expected message, beginning with the file name and the line. The rest of the
  // wording may change without breaking a test.
  const char* error;
};

const Broken kBrokenDialogs[] = {
    {"no_header.dlg", "1 button - 0,0,1,1 \"x\"\n", "no_header.dlg:1: the first line must be"},
    {"bad_kind.dlg", "dialog - 0,0,9,9 \"\"\n1 knob - 0,0,1,1 \"x\"\n", "bad_kind.dlg:2: unknown kind 'knob'"},
    {"bad_flag.dlg", "dialog - 0,0,9,9 \"\"\n\n1 edit border,shiny 0,0,1,1 \"x\"\n",
     "bad_flag.dlg:3: unknown flag 'shiny' for a edit"},
    {"flag_of_other_kind.dlg", "dialog - 0,0,9,9 \"\"\n1 text readonly 0,0,1,1 \"x\"\n",
     "flag_of_other_kind.dlg:2: unknown flag 'readonly'"},
    {"duplicate.dlg", "dialog - 0,0,9,9 \"\"\n7 edit - 0,0,1,1 \"\"\n-1 text - 0,0,1,1 \"\"\n-1 text - 0,0,1,1 \"\"\n7 button - 0,0,1,1 \"\"\n",
     "duplicate.dlg:5: duplicate id 7 (first on line 2)"},
    {"bad_rect.dlg", "dialog - 0,0,9,9 \"\"\n1 edit - 0,0,1 \"\"\n", "bad_rect.dlg:2: bad rectangle '0,0,1'"},
    {"negative_size.dlg", "dialog - 0,0,9,9 \"\"\n1 edit - 0,0,-1,5 \"\"\n", "negative_size.dlg:2: bad rectangle"},
    {"open_text.dlg", "dialog - 0,0,9,9 \"\"\n1 edit - 0,0,1,1 \"abc\n", "open_text.dlg:2: text not closed"},
    {"bad_id.dlg", "dialog - 0,0,9,9 \"\"\n0 edit - 0,0,1,1 \"\"\n", "bad_id.dlg:2: bad control id '0'"},
    {"extra_word.dlg", "dialog - 0,0,9,9 \"\"\n1 edit - 0,0,1,1 \"\" shown\n", "extra_word.dlg:2: unexpected 'shown'"},
    {"bad_class.dlg", "dialog - 0,0,9,9 \"\"\n1 class:9x - 0,0,1,1 \"\"\n", "bad_class.dlg:2: bad class name"},
    {"empty.dlg", "# nothing\n", "empty.dlg:1: no dialog line"},
};

// A popup without items is reported at its own line, though this shows only at the next line or at
// the end of the text. In dup.menu the two equal ids lie on different levels, so ids are unique
// across the whole menu.
const Broken kBrokenMenus[] = {
    {"odd_indent.menu", "popup \"&A\"\n   1 \"x\"\n", "odd_indent.menu:2: indentation of 3 blanks"},
    {"too_deep.menu", "popup \"&A\"\n  1 \"x\"\n    2 \"y\"\n", "too_deep.menu:3: indented deeper"},
    {"empty_popup.menu", "popup \"&A\"\npopup \"&B\"\n  1 \"x\"\n", "empty_popup.menu:1: popup without items"},
    {"last_popup_empty.menu", "popup \"&A\"\n  1 \"x\"\n  popup \"&B\"\n", "last_popup_empty.menu:3: popup without items"},
    {"dup.menu", "popup \"&A\"\n  1 \"x\"\n  popup \"&B\"\n    1 \"y\"\n", "dup.menu:4: duplicate id 1 (first on line 2)"},
    {"bad_flag.menu", "popup \"&A\"\n  1 \"x\" bold\n", "bad_flag.menu:2: unexpected 'bold'"},
    {"bad_id.menu", "popup \"&A\"\n  x1 \"x\"\n", "bad_id.menu:2: bad item id 'x1'"},
    {"tab.menu", "popup \"&A\"\n\t1 \"x\"\n", "tab.menu:2: indented with a tab"},
};

TEST(DialogReader, NamesFileAndLineOfEveryFault) {
  for (const Broken& b : kBrokenDialogs) {
    res::DialogTemplate t;
    std::string error;
    EXPECT_FALSE(res::ParseDialogTemplate(b.text, b.name, &t, &error)) << b.name;
    // rfind with position 0 can match only at the start, so this tests that the message begins
    // with the expected text.
    EXPECT_EQ(error.rfind(b.error, 0), 0u) << error;
  }
}

TEST(MenuReader, NamesFileAndLineOfEveryFault) {
  for (const Broken& b : kBrokenMenus) {
    // A new template and error for each row, so nothing left from one fault can satisfy the check
    // of the next.
    res::MenuTemplate m;
    std::string error;
    EXPECT_FALSE(res::ParseMenuTemplate(b.text, b.name, &m, &error)) << b.name;
    EXPECT_EQ(error.rfind(b.error, 0), 0u) << error;
  }
}

// The build step itself: every broken file is named with its line, the step fails and writes
// nothing, and the good files of the tree go through.
TEST(ResourceCompiler, StopsTheBuildNamingEveryBrokenFile) {
  TempDir dir;
  // The tool takes the output path first and then the files, sorted by the switch in front of
  // them.
  std::vector<std::string> args{TALVO_RC, dir.path() + "/out.cpp", "--dialogs"};
  for (const Broken& b : kBrokenDialogs) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the tool reads it.
    std::ofstream(dir.path() + "/" + b.name) << b.text;
    args.push_back(dir.path() + "/" + b.name);
  }
  args.push_back("--menus");
  for (const Broken& b : kBrokenMenus) {
    std::ofstream(dir.path() + "/" + b.name) << b.text;
    args.push_back(dir.path() + "/" + b.name);
  }
  std::string out;
  EXPECT_EQ(RunTool(args, "", &out), 1);
  // Each expected text begins with the bare file name, so the directory in front gives the full
  // path the tool was called with. All faults come from a single run, so the tool must not stop at
  // the first one.
  for (const Broken& b : kBrokenDialogs) EXPECT_NE(out.find(dir.path() + "/" + b.error), std::string::npos) << b.error;
  for (const Broken& b : kBrokenMenus) EXPECT_NE(out.find(dir.path() + "/" + b.error), std::string::npos) << b.error;
  EXPECT_FALSE(std::ifstream(dir.path() + "/out.cpp").good());
}

TEST(ResourceCompiler, FileNamesAreIds) {
  TempDir dir;
  std::ofstream(dir.path() + "/0675.dlg") << "dialog - 0,0,1,1 \"\"\n";
  std::string out;
  EXPECT_EQ(RunTool({TALVO_RC, dir.path() + "/out.cpp", "--dialogs", dir.path() + "/0675.dlg"}, "", &out), 1);
  EXPECT_NE(out.find("0675.dlg:0: the file name must be the resource id"), std::string::npos) << out;
}

TEST(EmbeddedResources, TheProgramCarriesTheCheckedTemplates) {
  // The template is looked up by number in the program itself, without reading a file. An id that
  // is not there gives null, as the lookup of 1 below shows.
  const res::DialogTemplate* probe = res::FindDialogTemplate(675);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->caption, "Switch-Dialog");
  // A dialog with a header and no controls is valid.
  EXPECT_TRUE(probe->controls.empty());
  EXPECT_EQ(res::FindDialogTemplate(1), nullptr);
  ASSERT_NE(res::FindMenuTemplate(9900), nullptr);
  EXPECT_EQ(res::FindMenuTemplate(9900)->items[0].text, "&File");
}

}  // namespace
