#include "sequences/sequence_desktop.h"

#include <gtest/gtest-spi.h>

#include <algorithm>
#include <filesystem>

#include "base/day_numbers.h"
#include "e2e/restore_as_of.h"
#include "sequences/sequence_world.h"
#include "settings/browser_values.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/registry_upgrade.h"
#include "support/spawn_child.h"
#include "support/tree_paths.h"

namespace sequences {
namespace {

namespace fs = std::filesystem;
using ui_test::BrowserScreen;

// The dates the browser's date list shows for the job's source folder as it opens, newest first:
// the folder's backup dates in the display window that ends today. Read from the job's
// databases as the browser reads them, so that the row of a date is known before it is clicked.
std::vector<DayNumber> BrowserDates(const std::string& source, const std::string& dest, DayNumber today) {
  copytest::ScannedJob job(source, dest, today);
  job.scanner.ScanIntern();
  const DayNumber from = DayFromTime(DateFromDay(today).PlusDays(-ReadDisplayInterval()));
  std::vector<DayNumber> dates;
  auto view = job.index.Read();
  const DirId root = view.FindRoot(source);
  if (root == kNoNode) return dates;
  for (const DayNumber d : view.Dir(root).PrimaryDates)
    if (d >= from && d <= today) dates.push_back(d);
  std::sort(dates.rbegin(), dates.rend());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  return dates;
}

}  // namespace

std::string Desktop::Missing() {
  std::string missing;
  return ui_test::XvfbSession::ToolsInstalled(false, &missing) ? std::string() : missing;
}

std::optional<std::string> Desktop::RecoverInBrowser(int row, const std::string& target, const std::string& password) {
  // What the driver reports as a test failure ends this road as a fault of the step, which the
  // sequence's shrinking sees.
  ::testing::TestPartResultArray failures;
  std::optional<std::string> error;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    error = Road(row, target, password, failures);
  }
  for (int i = 0; i < failures.size(); ++i) {
    if (!failures.GetTestPartResult(i).failed()) continue;
    error = (error ? *error + "\n    " : std::string()) + failures.GetTestPartResult(i).message();
  }
  return error;
}

std::optional<std::string> Desktop::Road(int row, const std::string& target, const std::string& password,
                                         const ::testing::TestPartResultArray& failures) {
  if (!started_) {
    std::string error;
    if (!session_.Start({}, &error)) return "the desktop did not start: " + error;
    started_ = true;
  }
  // No first-start help over the browser: the user has met this version before.
  WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
  // The copy runs' notices the display program would put over the browser are not this road's
  // matter (a box of unknown moment over the window the keys go to): dropped, as the browser's
  // own roads do.
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display");
  const pid_t program = session_.StartProgram({tree::kChronoarchive, "/B"});
  if (program <= 0) return "Chronoarchive /B did not start";
  const auto fail = [&](const std::string& what) -> std::optional<std::string> {
    driver_.Picture("browse_failed");
    KillChild(program);
    return what;
  };
  const std::optional<unsigned long> browser = driver_.WaitForWindow(BrowserScreen::kBrowserTitle, 20000);
  if (!browser) return fail("the Backup-Browser did not show");
  if (const auto opened = screen_.OpenFirstSourceFolder(*browser, "browse_no_folder"); !opened)
    return fail(opened.message());
  if (!screen_.WaitForBrowserActive(*browser)) return fail("the browser's scan did not end");
  const QRect date = BrowserScreen::DateRow(row);
  // The row shows its date, on white or chosen already (the newest is chosen when the list fills).
  const QRect at = date.translated(driver_.Origin(*browser));
  const auto shown = [&](const QImage& screen) {
    return BrowserScreen::ShowsTextRow(screen, at) || ui_test::PixelsNear(screen, at, BrowserScreen::kChosen) >= 200;
  };
  if (!shown(driver_.WaitForPicture(shown, 60000))) return fail("the date list shows no row " + std::to_string(row + 1));
  driver_.Click(*browser, date.center());
  if (!driver_.WaitForPixels(*browser, date, BrowserScreen::kChosen, 200)) return fail("the date row is not chosen");
  screen_.RecoverInto(target, "browse_recovery_settings");
  if (failures.size() > 0 || !driver_.WaitUntilGone("^Recovery$", 60000)) return fail("Recover's settings stayed");
  // A ZIP job's restore asks for the parts' password once in a log-in session: typed, OK.
  constexpr const char* kPasswordBox = "^Chronoarchive - Enter Password$";
  const auto boxShown = [&] { return !session_.MessageBoxesNamed("^Chronoarchive$").empty(); };
  const auto passwordAsked = [&] { return !session_.WindowsNamed(kPasswordBox).empty(); };
  if (!ui_test::WaitFor([&] { return boxShown() || passwordAsked(); }, 120000)) return fail("Recover brought neither a question nor its end");
  if (passwordAsked()) {
    if (password.empty()) return fail("Recover asked for a password the job has none of");
    if (!session_.WaitForActiveWindowNamed(kPasswordBox, 20000)) return fail("the password box has no focus");
    driver_.Type(password);
    if (!driver_.KeyUntil(kPasswordBox, "Return", [&] { return !passwordAsked(); })) return fail("the password was not taken");
  }
  if (!session_.WaitForActiveMessageBox("^Chronoarchive$", 120000))
    return fail("Recover did not end with its closing message");
  driver_.Picture("browse_recovered");
  driver_.Key("Return");
  if (!session_.WaitForActiveWindowNamed(BrowserScreen::kBrowserTitle, 60000))
    return fail("the browser did not come back after the closing message");
  // Close ends the program started for the browser alone, after its question: Yes.
  if (!driver_.KeyUntil(BrowserScreen::kBrowserTitle, "alt+c", boxShown)) return fail("Close asked nothing");
  const auto closed = [&] { return session_.WindowsNamed(BrowserScreen::kBrowserTitle).empty(); };
  if (!driver_.KeyUntil("^Chronoarchive$", "alt+y", closed)) return fail("the browser did not close");
  const int code = WaitForChild(program, 60000);
  if (code != 0) return "the browser ended with exit " + std::to_string(code);
  return std::nullopt;
}

void World::BrowseAndRecover(int pick) {
  // The browser opens the first job's source; an FTP job's parts lie on the server.
  if (!job_ || Ftp() || selected_ != 1 || !destMounted_ || !Desktop::Missing().empty() ||
      !fs::exists(tree::kChronoarchive))
    return;
  const std::string source = DriveForm(Path("src")).str();
  const std::string today = Today();
  const DayNumber todayNumber =
      DaysFromCivil(std::stoi(today.substr(0, 4)), std::stoi(today.substr(5, 2)), std::stoi(today.substr(8, 2)));
  const std::vector<DayNumber> rows = BrowserDates(source, DriveForm(Path("dest")).str() + "\\", todayNumber);
  // The rows that show one of the dates the expectation lists, within the list's first screen.
  std::vector<std::pair<int, int>> choices;  // row, day
  for (size_t row = 0; row < rows.size() && row < 8; ++row)
    for (const int day : Listed())
      if (todayNumber - rows[row] == day_ - day) choices.emplace_back(static_cast<int>(row), day);
  if (choices.empty()) return;
  const auto [row, day] = choices[static_cast<size_t>(pick) % choices.size()];
  if (!desktop_) desktop_ = std::make_unique<Desktop>();
  copytest::SetText("Settings\\Testdatum", today);
  const std::string target = Path("restores/" + std::to_string(++restores_));
  const std::optional<std::string> error = desktop_->RecoverInBrowser(row, target, Zip() ? kZipPassword : "");
  // The browser starts the display and the scheduler for the job: they end with it here.
  StopProgramsOfThisStore(tree::Binary() + "/bin");
  if (error) Fail("Recover in the Backup-Browser as of " + Date(day) + " (row " + std::to_string(row + 1) + "): " + *error);
  const std::string problems = Mismatches(day, BrowserScreen::Files(target));
  fs::remove_all(target);
  fs::remove(target + ".Log");
  if (!problems.empty()) Fail("Recover in the Backup-Browser as of " + Date(day) + " gives:" + problems);
}

}  // namespace sequences
