// The registry of threads and their FTP sessions: concurrent registration, second registration,
// snapshots, the default record for threads without one, and sessions a thread leaves open when
// it unregisters.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fileio/ftp/ftp_connections.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "support/ftp_connection.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

namespace {

// Sorted names of the records that belong to registered threads. The default record is left out,
// and sorting makes two results comparable whatever order the snapshot has.
std::vector<std::string> RegisteredNames() {
  std::vector<std::string> names;
  for (const ThreadRecordInfo& t : ThreadRecordsSnapshot())
    if (!t.isDefault) names.push_back(t.name.str());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ThreadRegistry, ThreadsRegisterConcurrentlyAndOnlyOnce) {
  const std::vector<std::string> before = RegisteredNames();
  constexpr int kThreads = 8;
  // Each worker counts itself in `registered` after both its calls and then waits for `release`,
  // so all eight are in the table together when the main thread takes its snapshot.
  std::atomic<int> registered{0}, release{0};
  std::atomic<int> secondAnswers{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      CThreadRecord* record = RegisterThread(MyCString(("worker " + std::to_string(i)).c_str()));
      CThreadRecord* again = RegisterThread("again");
      // A thread that already has a record gets null for the second call, so the eight workers
      // must add up to 8.
      if (again == nullptr) ++secondAnswers;
      UnregisterThread(again);  // null: nothing happens
      ++registered;
      while (release.load() == 0) std::this_thread::yield();
      // Unregistering a record the table holds also clears the caller's pointer.
      UnregisterThread(record);
      EXPECT_EQ(record, nullptr);
    });
  }
  while (registered.load() < kThreads) std::this_thread::yield();
  // The expected list starts from the names found before, so records that were already there do
  // not disturb the comparison.
  std::vector<std::string> expected = before;
  for (int i = 0; i < kThreads; ++i) expected.push_back("worker " + std::to_string(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(RegisteredNames(), expected);
  EXPECT_EQ(secondAnswers.load(), kThreads);
  release = 1;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(RegisteredNames(), before);
}

TEST(ThreadRegistry, ARecordTheTableDoesNotHoldIsLeftAlone) {
  // This record lives on the stack and was never registered. Its pointer must stay set, unlike
  // that of a record the table gives up.
  CThreadRecord stranger("stranger");
  CThreadRecord* pointer = &stranger;
  UnregisterThread(pointer);
  EXPECT_EQ(pointer, &stranger);
  CThreadRecord* none = nullptr;
  UnregisterThread(none);
  EXPECT_EQ(none, nullptr);
}

class ThreadSessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // A skip here leaves out the test body, but TearDown still runs, so its calls must also work
    // when no server or connection was set up.
    if (!FtpServer::Available(server_.options().kind, &why)) GTEST_SKIP() << why;
    IsolateEnvironment(dir_);
    App().parSet = 0;
    InstallTestFtpAccess();
    ASSERT_TRUE(server_.Start()) << server_.error();
    PutTestFtpConnection(1, server_)->RegistrySlot = 0;
  }
  void TearDown() override {
    // The sessions go first, while their connection and the server still exist.
    CloseFTP();
    RemoveTestFtpConnection(1);
  }
  // The session count kept in the registry for slot 0, or -1 while no value is stored.
  static int Active() { return GetParSetRegistryInt(0, FtpKeyName(0), "ActiveConnections", -1); }

  TempDir dir_;
  FtpServer server_{FtpServer::Options{}};
};

TEST_F(ThreadSessionsTest, AThreadWithoutARecordKeepsItsSessionInTheDefaultRecord) {
  HINTERNET opened = nullptr;
  // The join comes before `opened` is read, and the session must outlive the thread that opened
  // it.
  std::thread([&] { opened = FTPHandle("FTP01:\\x", 0, FALSE); }).join();
  ASSERT_NE(opened, nullptr) << GetLastError();
  // The main thread has no record either: it finds the same session.
  EXPECT_EQ(FTPHandle("FTP01:\\y", 0, TRUE), opened);
  int inDefault = 0;
  for (const ThreadRecordInfo& t : ThreadRecordsSnapshot())
    if (t.isDefault) inDefault = t.sessions;
  EXPECT_EQ(inDefault, 1);
}

TEST_F(ThreadSessionsTest, SessionsLeftOpenAreClosedWhenTheThreadUnregisters) {
  // A missing count (-1) is taken as 0: two sessions then give 2, and unregistering brings it back
  // to 0.
  const int before = Active() < 0 ? 0 : Active();
  std::thread([&] {
    CThreadRecord* record = RegisterThread("forgetful");
    ASSERT_NE(FTPHandle("FTP01:\\x", 0, FALSE), nullptr) << GetLastError();
    // Another second argument opens another session on the same connection. A failed ASSERT leaves
    // only the lambda, so the checks after the join still run.
    ASSERT_NE(FTPHandle("FTP01:\\x", 1, FALSE), nullptr) << GetLastError();
    EXPECT_EQ(Active(), before + 2);
    UnregisterThread(record);  // without CloseThreadFTP
  }).join();
  EXPECT_EQ(Active(), before);
  EXPECT_EQ(RegisteredNames(), std::vector<std::string>{});
}

// The layer ends the sessions of a worker thread that ends still registered.
TEST_F(ThreadSessionsTest, AThreadThatEndsRegisteredHasItsSessionsClosedByTheLayer) {
  const int before = Active() < 0 ? 0 : Active();
  // The record is dropped without unregistering. The count is read right after the join, so the
  // cleanup must be finished by the time the thread has ended.
  std::thread([&] {
    RegisterThread("ends registered");
    ASSERT_NE(FTPHandle("FTP01:\\x", 0, FALSE), nullptr) << GetLastError();
    EXPECT_EQ(Active(), before + 1);
  }).join();
  EXPECT_EQ(Active(), before);
  EXPECT_EQ(RegisteredNames(), std::vector<std::string>{});
}

}  // namespace
