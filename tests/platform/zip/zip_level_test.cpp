// Compression levels: the caller's level is used, files that do not shrink are stored, and the
// archives pass Info-ZIP's and 7-Zip's tests with and without a password.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/zip/zip_archive.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace {

// Text that deflates well, but better at high levels than at low ones.
std::string Text(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    std::string w;
    for (int k = 0, n = 2 + static_cast<int>(gen() % 8); k < n; ++k) w += static_cast<char>('a' + gen() % 26);
    words.push_back(w);
  }
  std::string s;
  while (s.size() < size) s += words[gen() % words.size()] + (gen() % 9 ? " " : "\n");
  s.resize(size);
  return s;
}

std::string Noise(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// "name method" per entry, as Python's zipfile reads the central directory (0 stored, 8 deflated).
std::string Methods(const std::string& zip) {
  std::string out;
  RunTool({"python3", "-c",
           "import zipfile,sys\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.compress_type)",
           zip},
          "", &out);
  return out;
}

class ZipLevelTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(tmp_); }
  TempDir tmp_;
};

TEST_F(ZipLevelTest, LevelsAndStoredFilesPassOutsideTests) {
  if (!HasTool("unzip") || !HasTool("python3")) GTEST_SKIP() << "unzip or python3 is not installed";
  // Small and large (streamed) text, data that does not shrink, an empty file, text after noise.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"text.txt", Text(300000, 1)},
      {"big.txt", Text((size_t(16) << 20) + 70000, 2)},
      {"noise.bin", Noise(200000, 3)},
      {"empty.txt", ""},
      {"mixed.bin", Text(70000, 4) + Noise(300000, 5)},
  };
  for (const auto& [name, data] : files) tmp_.WriteFile("src/" + name, data);

  struct Case {
    int level;
    const char* password;
  };
  const Case cases[] = {{-1, ""}, {1, ""}, {9, ""}, {0, ""}, {-1, "Tr0ub4dor"}};
  std::vector<long> textSizes;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << " password " << *c.password);
    std::string zip = tmp_ / ("l" + std::to_string(c.level) + (*c.password ? "p" : "") + ".zip");
    {
      CZipArchive z;
      z.Open(zip.c_str(), CZipArchive::zipCreate);
      if (*c.password) {
        ASSERT_TRUE(z.SetPassword(c.password));
      }
      for (const auto& f : files) ASSERT_TRUE(z.AddNewFile((tmp_ / ("src/" + f.first)).c_str(), f.first.c_str(), c.level));
      z.Close();
    }
    std::string out;
    std::vector<std::string> unzipTest = {"unzip", "-t"};
    if (*c.password) unzipTest.insert(unzipTest.end(), {"-P", c.password});
    unzipTest.push_back(zip);
    EXPECT_EQ(RunTool(unzipTest, "", &out), 0) << out;
    if (HasTool("7z")) {
      std::vector<std::string> sevenTest = {"7z", "t", zip};
      if (*c.password) sevenTest.push_back(std::string("-p") + c.password);
      EXPECT_EQ(RunTool(sevenTest, "", &out), 0) << out;
    }

    std::string methods = Methods(zip);
    const bool stored = c.level == 0;
    EXPECT_NE(methods.find(std::string("text.txt ") + (stored ? "0" : "8")), std::string::npos) << methods;
    EXPECT_NE(methods.find(std::string("big.txt ") + (stored ? "0" : "8")), std::string::npos) << methods;
    EXPECT_NE(methods.find("noise.bin 0"), std::string::npos) << methods;
    EXPECT_NE(methods.find("empty.txt 0"), std::string::npos) << methods;

    // Every entry reads back as it was.
    CZipArchive r;
    r.Open(zip.c_str(), CZipArchive::zipOpenReadOnly);
    if (*c.password) {
      ASSERT_TRUE(r.SetPassword(c.password));
    }
    for (const auto& [name, data] : files) {
      int idx = r.FindFile(name.c_str());
      ASSERT_GE(idx, 0) << name;
      CZipFileHeader h;
      ASSERT_TRUE(r.GetFileInfo(h, idx));
      EXPECT_EQ(h.GetSize(), data.size()) << name;
      if (name == "text.txt") textSizes.push_back(static_cast<long>(h.GetCompressedSize()));
      if (name == "noise.bin" || name == "mixed.bin") {
        EXPECT_LE(h.GetCompressedSize(), data.size() + 64) << name;
      }
      EXPECT_TRUE(r.GetMyCRC(idx)) << name;
    }
  }
  // Level 1 packs worse than the default, the default not better than 9, storing not at all.
  ASSERT_EQ(textSizes.size(), 5u);
  EXPECT_GT(textSizes[1], textSizes[0]);
  EXPECT_GE(textSizes[0], textSizes[2]);
  EXPECT_EQ(textSizes[3], 300000);
}

}  // namespace
