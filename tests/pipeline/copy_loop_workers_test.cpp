// The copy loop with its plain local copies made by worker threads: whatever the number of
// threads, the copies, their CRCs and times, the control-file lines (in the records' order),
// the counts and the files that fail are those of the loop copying alone, and a stop leaves
// only whole copies that are listed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "copy_loop_fixture.h"
#include "platform/files/files.h"
#include "support/faulty_file_system.h"
#include "support/test_bytes.h"

using dbtest::T;

namespace {

class CopyLoopWorkersTest : public CopyLoopTest, public ::testing::WithParamInterface<int> {
 protected:
  // Every file below the date directory: hidden temporaries and copies.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    const auto root = dir_ / "dest/2024-05-17";
    if (!std::filesystem::exists(root)) return found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
      if (platform::IsTemporaryName(e.path().filename().string())) found.push_back(e.path().string());
    return found;
  }
  size_t CopiesOnDisk() const {
    size_t n = 0;
    const auto root = dir_ / "dest/2024-05-17";
    if (!std::filesystem::exists(root)) return 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) n += e.is_regular_file();
    return n;
  }
};

TEST_P(CopyLoopWorkersTest, CopiesFailuresAndLinesAreThoseOfOneCopyAfterTheOther) {
  run_.copyThreads = GetParam();
  run_.retrySwitch = true;
  run_.retryPassesLeft = 1;
  std::vector<FileRecord*> records;
  std::vector<std::string> contents;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "d" + std::to_string(i % 7) + "/sub/f" + std::to_string(1000 + i) + ".bin";
    contents.push_back(RandomBytes(static_cast<size_t>(1 + (i * 7919) % 70000), static_cast<unsigned>(i)));
    records.push_back(Source(name, contents.back(), T(2024, 5, 17, 10, i % 60)));
  }
  // One source gone since the scan, one that is no file any more: the loop's own outcomes.
  std::filesystem::remove(dir_ / "src/d3/sub/f1010.bin");
  std::filesystem::remove(dir_ / "src/d4/sub/f1011.bin");
  ASSERT_EQ(::mkfifo((dir_ / "src/d4/sub/f1011.bin").c_str(), 0644), 0);
  run_.readOnlyCopies = true;
  OpenControlFile();
  EXPECT_EQ(RunLoop(), 0);

  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE("file " + std::to_string(i));
    const std::string name = records[i]->GetName().str();
    EXPECT_NE(lines[i].find(name), std::string::npos) << lines[i];  // the records' order
    if (i == 10 || i == 11) continue;
    EXPECT_EQ(lines[i].substr(0, 1), "X");
    const std::string relative = name.substr(source_.GetLength() + 1);
    std::string path = relative;
    for (char& c : path)
      if (c == '\\') c = '/';
    EXPECT_EQ(Copy(path), contents[i]);
    EXPECT_EQ(records[i]->crc, ZlibCrc(contents[i]));
    EXPECT_EQ(std::filesystem::last_write_time(dir_ / ("dest/2024-05-17/" + path)),
              std::filesystem::last_write_time(dir_ / ("src/" + path)));
    EXPECT_EQ(std::filesystem::status(dir_ / ("dest/2024-05-17/" + path)).permissions() &
                  std::filesystem::perms::owner_write,
              std::filesystem::perms::none);  // read-only copies
  }
  EXPECT_EQ(lines[10].substr(0, 1), "E");  // gone: noted, no error
  EXPECT_EQ(lines[11].substr(0, 1), "E");  // a single file's error, queued
  EXPECT_EQ(db_.Counts().filesCopied, 298);
  EXPECT_EQ(app_->Counters().errors.load(), 1);
  EXPECT_EQ(job_.retryList.GetCount(), 1);
  EXPECT_EQ(CopiesOnDisk(), 298u);
  EXPECT_TRUE(Temporaries().empty());
}

TEST_P(CopyLoopWorkersTest, AStopLeavesOnlyListedWholeCopies) {
  run_.copyThreads = GetParam();
  std::vector<std::string> contents;
  for (int i = 0; i < 200; ++i) {
    contents.push_back(RandomBytes(static_cast<size_t>(20000 + i), static_cast<unsigned>(i)));
    Source("d/f" + std::to_string(1000 + i), contents.back(), T(2024, 5, 17, 10, 0));
  }
  // Stopped before the first copy.
  int copies = 0;
  app_->Flags().SetStopRequest(true);
  OpenControlFile();
  RunLoop();
  const std::vector<std::string> lines = FileLines();
  for (const std::string& line : lines) copies += line.substr(0, 1) == "X";
  EXPECT_LE(copies, 1);  // a copy that starts while the stop is set runs to its end
  EXPECT_EQ(CopiesOnDisk(), static_cast<size_t>(copies));
  if (copies == 1) {
    EXPECT_EQ(Copy("d/f1000"), contents[0]);
  }
  EXPECT_TRUE(Temporaries().empty());
}

TEST_P(CopyLoopWorkersTest, AStopHalfWayLeavesOnlyListedWholeCopies) {
  run_.copyThreads = GetParam();
  std::vector<std::string> contents;
  for (int i = 0; i < 2000; ++i) {
    contents.push_back(RandomBytes(static_cast<size_t>(3000 + i), static_cast<unsigned>(i)));
    Source("d" + std::to_string(i % 4) + "/f" + std::to_string(1000 + i), contents.back(), T(2024, 5, 17, 10, 0));
  }
  // Stopped once some copies stand, while the workers have more out.
  std::atomic<bool> ended{false};
  std::thread stopper([&] {
    while (!ended && CopiesOnDisk() < 40) std::this_thread::yield();
    app_->Flags().SetStopRequest(true);
  });
  OpenControlFile();
  RunLoop();
  ended = true;
  stopper.join();
  const std::vector<std::string> lines = FileLines();
  size_t copies = 0;
  for (const std::string& line : lines) {
    if (line.substr(0, 1) != "X") continue;
    ++copies;
    const size_t at = line.rfind("\\f");
    ASSERT_NE(at, std::string::npos) << line;
    const int i = std::atoi(line.c_str() + at + 2) - 1000;
    ASSERT_TRUE(i >= 0 && i < static_cast<int>(contents.size())) << line;
    const std::string name = "d" + std::to_string(i % 4) + "/f" + std::to_string(1000 + i);
    EXPECT_EQ(Copy(name), contents[static_cast<size_t>(i)]) << line;
  }
  EXPECT_EQ(CopiesOnDisk(), copies);  // nothing unlisted stays under a copy's name
  EXPECT_TRUE(Temporaries().empty());
}

TEST_P(CopyLoopWorkersTest, ALargeFilesBytesCountWhileItIsWrittenAndEveryByteOnce) {
  // The job's bar follows the bytes of a large file while it is copied, whoever copies it (a
  // worker too, while the loop waits for it); at the end every byte is counted once.
  run_.copyThreads = GetParam();
  constexpr size_t kLarge = 48u << 20;
  LONGLONG total = static_cast<LONGLONG>(kLarge);
  Source("a/large.bin", RandomBytes(kLarge, 7), T(2024, 5, 17, 10, 0));
  for (int i = 0; i < 300; ++i) {
    const std::string content = RandomBytes(static_cast<size_t>(500 + i), static_cast<unsigned>(i));
    total += static_cast<LONGLONG>(content.size());
    Source("b/f" + std::to_string(1000 + i), content, T(2024, 5, 17, 10, 0));
  }
  // The copy of the large file is held before one of its reads once a megabyte is counted,
  // on the thread that copies it: the counts are read there, while the copy cannot move on.
  std::atomic<LONGLONG> heldAt{-1};
  std::atomic<int> recordedWhileHeld{-1};
  FaultyFileSystem holding;
  holding.BeforeCopyRead([&](const MyCString& path) {
    if (heldAt >= 0 || !path.str().ends_with("large.bin")) return;
    const LONGLONG processed = app_->Bytes().Processed();
    if (processed < (1 << 20)) return;
    recordedWhileHeld = app_->Counters().processed.load();
    heldAt = processed;
  });
  OpenControlFile();
  {
    FileSystemOverride use(holding);
    EXPECT_EQ(RunLoop(), 0);
  }
  EXPECT_GE(heldAt.load(), 1 << 20);
  EXPECT_LT(heldAt.load(), static_cast<LONGLONG>(kLarge));
  EXPECT_EQ(recordedWhileHeld.load(), 0);  // the large file was not done yet
  EXPECT_EQ(app_->Bytes().Processed(), total);
  EXPECT_EQ(app_->Counters().processed.load(), 301);
}

INSTANTIATE_TEST_SUITE_P(Threads, CopyLoopWorkersTest, ::testing::Values(0, 1, 4));

// The workers' copies go through the ends the file system that serves the paths hands out (the
// local file system's descriptors, wrapped): a read, a write or the naming of a whole copy that
// fails in the middle of a copy, whichever thread makes it, leaves no half-written file, and the
// destination, the records and the control file agree on what was copied.
using WorkerFault = FaultCase<int>;

class CopyLoopWorkerFaultTable : public CopyLoopTest, public ::testing::WithParamInterface<WorkerFault> {};

TEST_P(CopyLoopWorkerFaultTable, AFailedReadOrWriteLeavesNothingHalfWritten) {
  const WorkerFault& c = GetParam();
  run_.copyThreads = 4;
  std::vector<std::string> contents;
  std::vector<FileRecord*> records;
  for (int i = 0; i < 60; ++i) {
    contents.push_back(RandomBytes(static_cast<size_t>(150000 + i), static_cast<unsigned>(i)));
    records.push_back(
        Source("d" + std::to_string(i % 3) + "/f" + std::to_string(1000 + i), contents.back(), T(2024, 5, 17, 10, 0)));
  }
  FaultyFileSystem faulty;
  c.Arm(faulty);
  OpenControlFile();
  {
    FileSystemOverride use(faulty);
    RunLoop();
  }
  EXPECT_GE(faulty.Count(c.op), c.nth) << "the fault was reached";
  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), contents.size());
  size_t copied = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string name = "d" + std::to_string(i % 3) + "/f" + std::to_string(1000 + i);
    SCOPED_TRACE(name);
    const bool listed = lines[i].substr(0, 1) == "X";
    EXPECT_EQ(listed, (records[i]->flags & FR_COPIED) != 0) << lines[i];
    if (!listed) {
      EXPECT_FALSE(Copied(name));
      EXPECT_NE(records[i]->flags & FR_COPY_FAILED, 0u);
      continue;
    }
    ++copied;
    EXPECT_EQ(Copy(name), contents[i]);
    EXPECT_EQ(records[i]->crc, ZlibCrc(contents[i]));
  }
  EXPECT_GE(copied, contents.size() - 1);  // one file at most fails, the others are copied again
  EXPECT_EQ(db_.Counts().filesCopied, static_cast<int>(copied));
  const auto root = dir_ / "dest/2024-05-17";
  size_t onDisk = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    EXPECT_FALSE(platform::IsTemporaryName(e.path().filename().string())) << e.path();
    onDisk += e.is_regular_file();
  }
  EXPECT_EQ(onDisk, copied);
}

constexpr DWORD kWorkerWriteFault = 29;  // ERROR_WRITE_FAULT
constexpr DWORD kWorkerReadFault = 30;   // ERROR_READ_FAULT
INSTANTIATE_TEST_SUITE_P(Faults, CopyLoopWorkerFaultTable,
                         ::testing::Values(WorkerFault{"Read", 0, FaultyFileSystem::kRead, 7, kWorkerReadFault},
                                           WorkerFault{"LaterRead", 0, FaultyFileSystem::kRead, 40, kWorkerReadFault},
                                           WorkerFault{"Write", 0, FaultyFileSystem::kWrite, 7, kWorkerWriteFault},
                                           WorkerFault{"LaterWrite", 0, FaultyFileSystem::kWrite, 40, kWorkerWriteFault},
                                           WorkerFault{"Naming", 0, FaultyFileSystem::kClose, 5, kWorkerWriteFault}),
                         WorkerFault::NameOf);

}  // namespace
