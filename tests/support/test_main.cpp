// The start of every test program. Before the first test the process gets a home and XDG folders
// of its own in a temporary folder, removed at the end, so that whatever a test does not isolate
// itself (a file dialog's history, the settings store, the runtime folder, a program it starts)
// writes there and never into the home of whoever runs the tests. A test's child process (the same
// program, support/spawn_child.h) keeps the folders of the test that started it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
  std::optional<TempDir> home;
  if (!std::getenv("TALVO_TEST_HOME")) {
    home.emplace();
    IsolateHome(*home);
    ::setenv("TALVO_TEST_HOME", home->path().c_str(), 1);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
