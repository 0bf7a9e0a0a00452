// The closing box of each run on a desktop (Xvfb with openbox), as an ordinary user meets it: the
// real ChronoCopy backs up the user's letter into a folder outside the home, which the user
// cannot enter for a run that is to fail and can again for one that is to succeed; the copy
// program starts the real ChronoDisplay itself. After each run the user reads the box on the
// screen (its icon, and its words copied with Ctrl+C) and closes it. The display either stays
// open from run to run, or leaves when idle so that the next run starts a new one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/app_values.h"
#include "support/drive_form.h"
#include "support/ordinary_user.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"
#include "support/wait_until.h"
#include "ui/desktop_driver.h"
#include "ui/screenshot.h"
#include "ui/xvfb_session.h"

// Named: the grouped build puts this file beside others with helpers of the same names.
namespace end_box_road {

namespace fs = std::filesystem;
using support::SetAppValue;

// Child on the session's display: writes the clipboard's text to args[0].
TALVO_CHILD_MAIN(ReadEndBoxClipboard) {
  int argc = 1;
  char name[] = "clipboard";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  const std::string text = QApplication::clipboard()->text().toStdString();
  std::ofstream(args.at(0) + ".part", std::ios::binary) << text;
  return std::rename((args.at(0) + ".part").c_str(), args.at(0).c_str()) == 0 ? 0 : 1;
}

struct Road {
  const char* name;
  const char* runs;  // F: the destination refuses the run, G: the run stores the letter
  bool newDisplay;   // the display leaves between the runs and the next run starts a new one
};

const Road kRoads[] = {
    {"FailGoodKeptOpen", "FG", false},         {"FailGoodNewDisplay", "FG", true},
    {"FailGoodGoodKeptOpen", "FGG", false},    {"FailGoodGoodNewDisplay", "FGG", true},
    {"GoodFailGoodKeptOpen", "GFG", false},    {"GoodFailGoodNewDisplay", "GFG", true},
};

// The box's icons: the error's, the information's and the warning's bitmap.
struct Icon {
  const char* name;
  int bitmap;
};
constexpr Icon kIcons[] = {{"error", 213}, {"information", 214}, {"warning", 215}};

// The share of the bitmap's opaque pixels that the screen shows at `at`.
double IconMatch(const QImage& screen, const QImage& icon, QPoint at) {
  int opaque = 0, same = 0;
  for (int y = 0; y < icon.height(); ++y) {
    for (int x = 0; x < icon.width(); ++x) {
      const QRgb p = icon.pixel(x, y);
      if (qAlpha(p) < 255) continue;
      ++opaque;
      const QRgb s = screen.pixel(at + QPoint(x, y));
      same += std::abs(qRed(p) - qRed(s)) + std::abs(qGreen(p) - qGreen(s)) + std::abs(qBlue(p) - qBlue(s)) < 40;
    }
  }
  return opaque == 0 ? 0 : static_cast<double>(same) / opaque;
}

// The icon the box shows in its upper left part on the screen, by the bitmap that matches best.
std::string ShownIcon(const QImage& screen, const QRect& box) {
  std::string best = "none";
  double bestMatch = 0.9;
  for (const Icon& icon : kIcons) {
    const QImage picture =
        QImage(QString::fromStdString(tree::Source("/resources/bitmaps/" + std::to_string(icon.bitmap) + ".png")))
            .convertToFormat(QImage::Format_ARGB32);
    const QRect area = QRect(box.topLeft(), QSize(std::min(box.width(), 140), std::min(box.height(), 140))) & screen.rect();
    for (int y = area.top(); y + picture.height() <= area.bottom(); ++y) {
      for (int x = area.left(); x + picture.width() <= area.right(); ++x) {
        const double match = IconMatch(screen, picture, {x, y});
        if (match > bestMatch) {
          bestMatch = match;
          best = icon.name;
        }
      }
    }
  }
  return best;
}

std::string ReadIfThere(const std::string& path) { return fs::exists(path) ? TempDir::ReadFile(path) : std::string(); }

// Whether some file below `folder` holds `text`.
bool Stored(const std::string& folder, const std::string& text) {
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    if (e.is_regular_file() && e.path().filename().string().find("letter") != std::string::npos &&
        TempDir::ReadFile(e.path().string()) == text)
      return true;
  return false;
}

// Words on one line: the box breaks its lines to its width.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    const char d = c == '\n' || c == '\r' ? ' ' : c;
    if (d == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += d;
  }
  return out;
}

class EndBoxDesktop : public ::testing::TestWithParam<Road> {};

TEST_P(EndBoxDesktop, EachRunsBoxShowsThatRunsOwnResult) {
  const Road& road = GetParam();
  std::string missing;
  if (!ui_test::XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
  ui_test::XvfbSession session;
  std::string error;
  ASSERT_TRUE(session.Start({}, &error)) << error;
  OrdinaryUser user;
  if (!user.Ready()) GTEST_SKIP() << user.Why();
  user.ShowOn(session.Display());
  const ui_test::DesktopDriver desktop(session, std::string("end_box_") + road.name + "_");

  // The user's letter, backed up into a folder outside the home.
  const std::string letter = user.InHome("Documents/letter.txt");
  // The folder the backup lies in cannot be entered for a run that is to fail.
  const std::string drive = user.Root() + "/drive";
  const std::string dest = drive + "/backup";
  fs::create_directories(user.InHome("Documents"));
  fs::create_directories(dest);
  ASSERT_EQ(::chmod(dest.c_str(), 0777), 0);
  SetAppValue("Path000\\SourcePath", DriveForm(user.InHome("Documents")).str() + "\\");
  SetAppValue("Path000\\DestPath", DriveForm(dest).str() + "\\");
  SetAppValue("Path000\\Flags", 0);
  SetAppValue("Settings\\RunRetryCount", 0);
  SetAppValue("Settings\\RunRetryDelay", 0);
  const std::string displayLog = user.InHome("display.log");
  SetAppValue("ChronoDisplay\\LogFile", displayLog);
  // A display left alone leaves after this long; one kept open outlasts the road.
  SetAppValue("ChronoDisplay\\IdleSeconds", road.newDisplay ? 10 : 3600);

  int displaysLeft = 0;
  for (const char* run = road.runs; *run; ++run) {
    const bool good = *run == 'G';
    const int number = static_cast<int>(run - road.runs) + 1;
    SCOPED_TRACE(std::string("run ") + std::to_string(number) + (good ? " (good)" : " (failing)"));
    const std::string text = "Dear Ann, letter " + std::to_string(number) + std::string(number, '!');
    std::ofstream(letter, std::ios::trunc) << text;
    ASSERT_EQ(::chmod(drive.c_str(), good ? 0755 : 0), 0);

    // The run as the scheduler starts it; it starts the display program when none runs.
    const pid_t copy = user.Start({tree::kChronoCopy});
    ASSERT_GT(copy, 0);
    EXPECT_EQ(WaitForChild(copy, 300000), good ? 0 : 1) << ReadIfThere(displayLog);
    ASSERT_EQ(::chmod(drive.c_str(), 0755), 0);
    EXPECT_EQ(Stored(dest, text), good);

    // The user reads the box on the screen: its icon, and its words through Ctrl+C.
    const std::optional<unsigned long> box = desktop.WaitForActive("^Chronoarchive$");
    ASSERT_TRUE(box) << ReadIfThere(displayLog);
    desktop.MoveAway();
    const QRect place(desktop.Origin(*box), desktop.Geometry(*box).size());
    const QImage screen = desktop.Picture("run" + std::to_string(number));
    const std::string clipboard = user.Root() + "/clipboard" + std::to_string(number);
    ASSERT_TRUE(desktop.Key("ctrl+c"));
    ASSERT_TRUE(support::WaitUntil([&] {
      const pid_t reader = session.StartProgram({"/proc/self/exe", "--talvo-child", "ReadEndBoxClipboard", clipboard});
      return WaitForChild(reader, 120000) == 0 && ReadIfThere(clipboard).find("Chronoarchive\n") != std::string::npos;
    })) << ReadIfThere(clipboard);
    const std::string words = OneLine(ReadIfThere(clipboard));
    const std::string icon = ShownIcon(screen, place);
    if (good) {
      EXPECT_EQ(icon, "information") << words;
      EXPECT_TRUE(words.find("1 file has been saved.") != std::string::npos ||
                  words.find("The backups are finished.") != std::string::npos)
          << words;
      EXPECT_EQ(words.find("Backup error"), std::string::npos) << words;
      EXPECT_EQ(words.find("No files have been copied."), std::string::npos) << words;
    } else {
      EXPECT_EQ(icon, "error") << words;
      EXPECT_NE(words.find("Backup error:"), std::string::npos) << words;
      EXPECT_NE(words.find("No files have been copied."), std::string::npos) << words;
    }
    ASSERT_TRUE(desktop.KeyUntil("^Chronoarchive$", "Return", [&] { return session.WindowsNamed("^Chronoarchive$").empty(); }));

    if (road.newDisplay) {
      // Left alone, the display leaves; the next run starts a new one.
      const std::string left = "No copy program for 10 seconds.";
      ASSERT_TRUE(support::WaitUntil([&] {
        const std::string log = ReadIfThere(displayLog);
        int count = 0;
        for (size_t at = log.find(left); at != std::string::npos; at = log.find(left, at + 1)) ++count;
        return count > displaysLeft;
      }, 120000)) << ReadIfThere(displayLog);
      ++displaysLeft;
      ASSERT_TRUE(desktop.WaitUntilGone("^Chronoarchive Backup$"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, EndBoxDesktop, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace end_box_road
