/*
 * Checks the registry layer: paths with placeholders, reads with defaults, writes that may fall
 * back from the machine root to the user root, portable mode, parameter sets and whole key trees.
 * Raw helpers set up and inspect the store beside that layer, so an error in it cannot hide
 * itself. Cases that need several processes or another user run as registered children, which
 * report through their exit code. The tests share App(), which the fixture saves and restores
 * around each of them.
 */
#include "settings/registry_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "settings/app_context.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

namespace {

const HKEY LM = HKEY_LOCAL_MACHINE;
const HKEY CU = HKEY_CURRENT_USER;

// Raw writes and reads beside the layer under test.
void RawSet(HKEY root, const char* keyPath, const char* name, DWORD type, const void* data, DWORD size) {
  // RegCreateKeyEx opens the key or creates it, missing parents included, so tests need not
  // prepare a path.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(root, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}
// Stores the closing zero byte too, so a text of 2999 characters takes 3000 bytes.
void RawText(HKEY root, const char* keyPath, const char* name, const std::string& text, DWORD type = REG_SZ) {
  RawSet(root, keyPath, name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
}
// "<missing>", or the kind and the data: "4:300", "1:text".
std::string RawGet(HKEY root, const char* keyPath, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<missing>";
  // Far larger than the longest text used here, so that the helper never shortens what it is meant
  // to check.
  std::string data(65536, '\0');
  DWORD size = static_cast<DWORD>(data.size()), type = 0;
  LONG r = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return "<missing>";
  // Numbers are shown unsigned: a stored -3 appears as "4:4294967293".
  if (type == REG_DWORD) {
    DWORD v = 0;
    std::memcpy(&v, data.data(), 4);
    return "4:" + std::to_string(v);
  }
  // The call has put the number of bytes really read into size.
  data.resize(size);
  // Only a plain text loses its closing zero; other kinds keep their data byte for byte after the
  // kind's number.
  if (type == REG_SZ && !data.empty() && data.back() == '\0') data.pop_back();
  return std::to_string(type) + ":" + data;
}
bool RawKeyExists(HKEY root, const char* keyPath) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Isolates the registry for each test and puts App() back as a whole, since tests change its mode,
// its profile name and its change callback.
class RegistryAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    saved_ = App();
  }
  void TearDown() override { App() = saved_; }

  TempDir dir_;
  AppContext saved_;
};

TEST_F(RegistryAccess, TextsBelow3000BytesAreRead) {
  RawText(CU, "K", "T2999", std::string(2999, 'a'));
  RawText(CU, "K", "T3000", std::string(3000, 'b'));
  RawText(CU, "K", "Expand", "%PATH%", REG_EXPAND_SZ);
  RawText(CU, "K", "", "unnamed");
  DWORD number = 5;
  RawSet(CU, "K", "Number", REG_DWORD, &number, 4);
  // The limit of 3000 bytes includes the closing zero: 2999 characters just fit, and one more
  // gives the default, not a shortened text.
  EXPECT_EQ(GetRegistryString(CU, "K\\T2999", "d"), std::string(2999, 'a'));
  EXPECT_EQ(GetRegistryString(CU, "K\\T3000", "d"), "d");
  // The text comes back as stored; the variable in it is not expanded.
  EXPECT_EQ(GetRegistryString(CU, "K\\Expand", "d"), "%PATH%");
  EXPECT_EQ(GetRegistryString(CU, "K\\Number", "d"), "d");
  EXPECT_EQ(GetRegistryString(CU, "K\\Missing", "d"), "d");
  EXPECT_EQ(GetRegistryString(CU, "Nokey\\Missing", "d"), "d");
  // With FALSE the whole path names the key, and its unnamed value is read.
  EXPECT_EQ(GetRegistryString(CU, "K", "d", FALSE), "unnamed");
}

TEST_F(RegistryAccess, NumbersAndBinaryValuesReadAsNumbers) {
  // The data is given with its length because it contains zero bytes. Bytes are read lowest first:
  // 2c 01 is 0x012C, or 300, and 01 01 is 257. Of eight binary bytes the lower four count; nine
  // bytes or a text give the default.
  struct Case { const char* name; DWORD type; std::string data; int expected; } cases[] = {
      {"Dword", REG_DWORD, std::string("\x2c\x01\0\0", 4), 300},
      {"Negative", REG_DWORD, std::string("\xff\xff\xff\xff", 4), -1},
      {"Bin4", REG_BINARY, std::string("\x07\0\0\0", 4), 7},
      {"Bin2", REG_BINARY, std::string("\x01\x01", 2), 257},
      {"Bin8", REG_BINARY, std::string("\x09\0\0\0\xff\xff\xff\xff", 8), 9},
      {"Bin9", REG_BINARY, std::string("\x09\0\0\0\0\0\0\0\0", 9), -2},
      {"Text", REG_SZ, std::string("12\0", 3), -2},
  };
  for (const Case& c : cases) {
    RawSet(CU, "N", c.name, c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
    // The default is -2 because -1 is a genuine result here, from four bytes of ff.
    EXPECT_EQ(GetRegistryInt(CU, MyCString("N\\") + c.name, -2), c.expected) << c.name;
  }
  EXPECT_EQ(GetRegistryInt(CU, "N\\Missing", -2), -2);
}

TEST_F(RegistryAccess, MachineReadsFallBackToTheUserRoot) {
  RawText(CU, "Software\\Talvo\\Chronoarchive\\Settings", "OnlyUser", "user");
  RawText(CU, "Software\\Talvo\\Chronoarchive\\Settings", "Both", "user");
  RawText(LM, "Software\\Talvo\\Chronoarchive\\Settings", "Both", "machine");
  DWORD n = 17;
  RawSet(CU, "Software\\Talvo\\Chronoarchive\\Settings", "Number", REG_DWORD, &n, 4);
  // The value is missing under the machine root, so the user's is returned; where both exist, the
  // machine's wins.
  EXPECT_EQ(GetRegistryString(LM, "Software\\Talvo\\Chronoarchive\\Settings\\OnlyUser", "d"), "user");
  EXPECT_EQ(GetRegistryString(LM, "Software\\Talvo\\Chronoarchive\\Settings\\Both", "d"), "machine");
  EXPECT_EQ(GetRegistryInt(LM, "Software\\Talvo\\Chronoarchive\\Settings\\Number", 0), 17);
  // No fall-back the other way round.
  RawText(LM, "Software\\Talvo\\Chronoarchive\\Settings", "OnlyMachine", "machine");
  EXPECT_EQ(GetRegistryString(CU, "Software\\Talvo\\Chronoarchive\\Settings\\OnlyMachine", "d"), "d");
}

TEST_F(RegistryAccess, WritesCreateKeysAndUseTheRightKinds) {
  EXPECT_TRUE(WriteRegistryString(CU, "Software\\Talvo\\%%App%%\\Settings\\Name", "Ann"));
  // Both placeholders are replaced before the key is opened: %%Com%% by Talvo and %%App%% by
  // Chronoarchive.
  EXPECT_TRUE(WriteRegistryInt(CU, "Software\\%%Com%%\\%%App%%\\Settings\\Count", -3));
  EXPECT_EQ(RawGet(CU, "Software\\Talvo\\Chronoarchive\\Settings", "Name"), "1:Ann");
  EXPECT_EQ(RawGet(CU, "Software\\Talvo\\Chronoarchive\\Settings", "Count"), "4:4294967293");
  EXPECT_EQ(GetAppRegistryString("Settings", "Name", ""), "Ann");
  EXPECT_EQ(GetAppRegistryInt("Settings", "Count", 0), -3);
  EXPECT_TRUE(DeleteAppRegistryValue("Settings", "Name", FALSE));
  // The value went with the first call, so the second reports failure and leaves the reason in
  // GetLastError.
  EXPECT_FALSE(DeleteAppRegistryValue("Settings", "Name", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteRegistryValue(CU, "No\\Such\\Key\\Value", FALSE));
}

TEST_F(RegistryAccess, MachineWritesWhileTheMachineFileIsWritable) {
  EXPECT_TRUE(TestRegistryWriteAccess());
  // The test of write access stores a value of its own and has to clear it away, under either
  // root.
  EXPECT_EQ(RawGet(LM, "Software\\Talvo\\Chronoarchive\\DynData", "TestValue"), "<missing>");
  EXPECT_EQ(RawGet(CU, "Software\\Talvo\\Chronoarchive\\DynData", "TestValue"), "<missing>");
  // FALSE sends no change notice; TRUE forbids falling back to the user root.
  EXPECT_TRUE(WriteRegistryInt(LM, "Software\\Talvo\\Chronoarchive\\DynData\\Semaphore", 1, FALSE, TRUE));
  EXPECT_EQ(RawGet(LM, "Software\\Talvo\\Chronoarchive\\DynData", "Semaphore"), "4:1");
  SetInstInfoBits(0x800);
  SetInstInfoBits(0x2000);
  // The bits are added to those already there: 0x800 + 0x2000 = 10240. Storing only the second
  // call's bits would give 8192.
  EXPECT_EQ(RawGet(LM, "Software\\Talvo\\Chronoarchive\\Settings", "InstInfo"), "4:10240");
}

// Many write tests in one process; exits 1 as soon as one of them answers "not writable".
int WriteTestsInARow(const std::vector<std::string>&) {
  // Repeats the test so that the programs started side by side overlap many times.
  for (int i = 0; i < 200; ++i)
    if (!TestRegistryWriteAccess()) return 1;
  return 0;
}
// Constructed when the program starts, which makes the function known under the name that
// StartChild is given.
const ChildRegistration kWriteTestsInARow("write-tests-in-a-row", WriteTestsInARow);

// Programs that start together (two copy runs) each test the machine root; none may read the
// other's test value and fall back to a root, and a semaphore, of its own.
TEST_F(RegistryAccess, WriteTestsOfProgramsStartedTogetherAllFindTheMachineRootWritable) {
  std::vector<pid_t> children;
  // All six are started before the first is waited for; otherwise they would run one after another
  // and never meet.
  for (int i = 0; i < 6; ++i) children.push_back(StartChild("write-tests-in-a-row", {}));
  for (pid_t child : children) EXPECT_EQ(WaitForChild(child), 0);
  EXPECT_EQ(RawGet(LM, "Software\\Talvo\\Chronoarchive\\DynData", "TestValue"), "<missing>");
}

// Reports a failed check on stderr and returns 1, since a test failure recorded inside a child
// process would not reach the parent. It can be used only in functions that return int. The loop
// around it makes it a single statement.
#define CHILD_CHECK(condition)                                           \
  do {                                                                   \
    if (!(condition)) {                                                  \
      std::fprintf(stderr, "child check failed, line %d: %s\n", __LINE__, #condition); \
      return 1;                                                          \
    }                                                                    \
  } while (0)

// Runs where the machine-wide file exists but cannot be written.
int MachineNotWritable(const std::vector<std::string>&) {
  const char* semaphore = "Software\\Talvo\\Chronoarchive\\DynData\\Semaphore";
  // The write test itself has to notice that the machine file cannot be written.
  CHILD_CHECK(!TestRegistryWriteAccess());
  // With noFallback nothing is written anywhere.
  CHILD_CHECK(!WriteRegistryInt(LM, semaphore, 4, FALSE, TRUE));
  // Both roots are inspected, so a refused write cannot have landed quietly in the user's part.
  CHILD_CHECK(RawGet(CU, "Software\\Talvo\\Chronoarchive\\DynData", "Semaphore") == "<missing>");
  CHILD_CHECK(RawGet(LM, "Software\\Talvo\\Chronoarchive\\DynData", "Semaphore") == "<missing>");
  // Without it the write lands under HKCU at the same path, and reads find it there.
  CHILD_CHECK(WriteRegistryInt(LM, semaphore, 5, FALSE, FALSE));
  CHILD_CHECK(RawGet(CU, "Software\\Talvo\\Chronoarchive\\DynData", "Semaphore") == "4:5");
  // Asks for the machine value and gets the user's 5, through the same fall-back that reads use.
  CHILD_CHECK(GetRegistryInt(LM, semaphore, 0) == 5);
  CHILD_CHECK(WriteRegistryString(LM, "Software\\Talvo\\Chronoarchive\\Settings\\Note", "n", FALSE));
  CHILD_CHECK(RawGet(CU, "Software\\Talvo\\Chronoarchive\\Settings", "Note") == "1:n");
  HKEY key = CreateRegistryPath(LM, "Software\\Talvo\\X", TRUE);
  CHILD_CHECK(key == nullptr);
  // The machine-wide values stay readable.
  CHILD_CHECK(GetRegistryString(LM, "Software\\Talvo\\Chronoarchive\\Settings\\UninstallString", "") == "machine");
  SetInstInfoBits(0x8000);
  // The bits could not go to the machine root and are found under the user root instead.
  CHILD_CHECK(GetRegistryInt(CU, "Software\\Talvo\\Chronoarchive\\Settings\\InstInfo", 0) == 0x8000);
  // The value exists only in the machine file, which cannot be changed, so the delete has to
  // report failure.
  CHILD_CHECK(!DeleteRegistryValue(LM, "Software\\Talvo\\Chronoarchive\\Settings\\UninstallString", FALSE));
  return 0;
}

int MachineNotWritableAsNobody(const std::vector<std::string>& args) {
  // 98 tells a failed change of user apart from a failed check, which gives 1.
  if (!DropToNobody()) return 98;
  return MachineNotWritable(args);
}
const ChildRegistration kMachineNotWritable("machine-not-writable", MachineNotWritableAsNobody);

TEST_F(RegistryAccess, MachineWritesFallBackOrAreRefusedWhenTheMachineFileIsReadOnly) {
  // Written while the file can still be changed; the later check that machine values stay readable
  // needs it.
  RawText(LM, "Software\\Talvo\\Chronoarchive\\Settings", "UninstallString", "machine");
  // File permissions do not stop root, so a read-only file would prove nothing; the checks then
  // run in a child that gives up its rights.
  if (::geteuid() == 0) {
    // Lets the other user enter the folder and read the machine file, but not write in the folder.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    std::string user = dir_ / "nobody";
    ASSERT_EQ(::mkdir(user.c_str(), 0700), 0);
    // The child needs a place it may write to, because its fall-back writes go to the user file in
    // this folder.
    ASSERT_EQ(::chown(user.c_str(), NobodyUid(), NobodyGid()), 0);
    ::setenv("TALVO_HKCU_DB", (user + "/hkcu.db").c_str(), 1);
    // The child inherits the environment, including the path of the user file set just above.
    EXPECT_EQ(WaitForChild(StartChild("machine-not-writable", {})), 0);
  } else {
    // Without root rights the permission bits are enough, and the checks can run in this process.
    ASSERT_EQ(::chmod((dir_ / "hklm.db").c_str(), 0444), 0);
    EXPECT_EQ(MachineNotWritable({}), 0);
  }
}

TEST_F(RegistryAccess, PortableModeRewritesProductKeysAndRefusesTheRest) {
  App().portable = true;
  // Each row has the path before and after, and whether it may be used. "Chronoarchive" ends up as
  // "ChronoarchiG", with other letters keeping their case; a set's digit stays behind the G, and a
  // path that already has the G is left alone. Names with C, foreign keys and the whole machine
  // root are refused, although a machine path may still be rewritten.
  struct Case { HKEY root; const char* in; const char* out; BOOL ok; } cases[] = {
      {CU, "Software\\Talvo\\Chronoarchive\\Settings\\X", "Software\\Talvo\\ChronoarchiG\\Settings\\X", TRUE},
      {CU, "software\\talvo\\CHRONOARCHIVE\\X", "software\\talvo\\CHRONOARCHIG\\X", TRUE},
      {CU, "Software\\Talvo\\Chronoarchi5\\Settings", "Software\\Talvo\\ChronoarchiG5\\Settings", TRUE},
      {CU, "Software\\Talvo\\ChronoarchiG\\X", "Software\\Talvo\\ChronoarchiG\\X", TRUE},
      {CU, "Software\\Talvo\\ChronoarchiG3\\X", "Software\\Talvo\\ChronoarchiG3\\X", TRUE},
      {CU, "Software\\Talvo\\ChronoarchiC5\\X", "Software\\Talvo\\ChronoarchiC5\\X", FALSE},
      {CU, "Software\\Talvo\\Chronoarchi", "Software\\Talvo\\Chronoarchi", FALSE},
      {CU, "Software\\Other\\Key\\X", "Software\\Other\\Key\\X", FALSE},
      {LM, "Software\\Talvo\\Chronoarchive\\X", "Software\\Talvo\\ChronoarchiG\\X", FALSE},
      {LM, "Software\\Talvo\\ChronoarchiG\\X", "Software\\Talvo\\ChronoarchiG\\X", FALSE},
  };
  for (const Case& c : cases) {
    // The path is changed in place, so each row works on its own copy.
    MyCString path = c.in;
    EXPECT_EQ(ExpandRegistryPath(c.root, path), c.ok) << c.in;
    EXPECT_EQ(path, c.out) << c.in;
  }
  EXPECT_TRUE(WriteRegistryInt(CU, "Software\\Talvo\\Chronoarchive\\Settings\\GenFlags", 8));
  // The caller names the normal key, but the value lands in the portable one, and the normal key
  // stays untouched.
  EXPECT_EQ(RawGet(CU, "Software\\Talvo\\ChronoarchiG\\Settings", "GenFlags"), "4:8");
  EXPECT_EQ(RawGet(CU, "Software\\Talvo\\Chronoarchive\\Settings", "GenFlags"), "<missing>");
  // Reads rewrite the path in the same way, so the caller finds its value under the name it wrote
  // to.
  EXPECT_EQ(GetRegistryInt(CU, "Software\\Talvo\\Chronoarchive\\Settings\\GenFlags", 0), 8);
  EXPECT_FALSE(WriteRegistryInt(CU, "Software\\Talvo\\ChronoarchiC5\\Settings\\GenFlags", 8));
  EXPECT_FALSE(WriteRegistryString(CU, "Software\\Other\\Value", "x"));
  EXPECT_FALSE(WriteRegistryInt(LM, "Software\\Talvo\\Chronoarchive\\DynData\\Semaphore", 1));
  // Portable mode refuses the machine root, so the write test fails even though the file itself is
  // writable.
  EXPECT_FALSE(TestRegistryWriteAccess());
  // A refusal has to come before any key is created.
  EXPECT_FALSE(RawKeyExists(LM, "Software\\Talvo\\ChronoarchiG"));
  EXPECT_FALSE(RawKeyExists(CU, "Software\\Other"));
  // Copies and moves to refused paths fail with 161.
  EXPECT_FALSE(CopyRegistryKeyTree(CU, "Software\\Talvo\\Chronoarchive\\Settings", "Software\\Other\\Copy"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
  // Here it is the source that is refused; the check covers both ends of a move.
  EXPECT_FALSE(MoveRegistryKeyTree(CU, "Software\\Other\\A", "Software\\Talvo\\Chronoarchive\\B"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
}

TEST_F(RegistryAccess, AppKeyNameForEveryParameterSetAndMode) {
  // Set 0 has the full name; the sets 1 to 9 have their digit in place of the last two letters.
  const char* normal[] = {"Chronoarchive", "Chronoarchi1", "Chronoarchi2", "Chronoarchi3", "Chronoarchi4",
                          "Chronoarchi5", "Chronoarchi6", "Chronoarchi7", "Chronoarchi8", "Chronoarchi9"};
  for (int portable = 0; portable <= 1; ++portable) {
    App().portable = portable;
    for (int set = -1; set <= 12; ++set) {
      // Numbers outside 0 to 9 are treated as set 0, which carries no digit.
      int s = (set < 0 || set > 9) ? 0 : set;
      std::string digit = s ? std::string(1, static_cast<char>('0' + s)) : "";
      std::string plain = portable ? "ChronoarchiG" + digit : normal[s];
      // The order is G, then C, then the digit: set 3, flagged and portable, is "ChronoarchiGC3".
      std::string flagged = std::string("Chronoarchi") + (portable ? "G" : "") + "C" + digit;
      EXPECT_EQ(GetAppKeyName(set, FALSE), plain) << set << " portable " << portable;
      EXPECT_EQ(GetAppKeyName(set, TRUE), flagged) << set << " portable " << portable;
    }
  }
  App().portable = false;
  EXPECT_EQ(GetAppKeyName(12, FALSE), GetAppKeyName(0, FALSE));
  EXPECT_EQ(GetParSetKeyPath(3), "Software\\Talvo\\Chronoarchi3\\");
  EXPECT_EQ(GetParSetKeyPath(0, TRUE), "Software\\Talvo\\ChronoarchiC\\");
}

TEST_F(RegistryAccess, ParameterSetWrappersAddressTheirOwnTree) {
  EXPECT_TRUE(WriteParSetRegistryString(3, "Settings", "Name", "three", FALSE));
  EXPECT_TRUE(WriteParSetRegistryInt(3, "DynData", "RunTime", 12, FALSE));
  EXPECT_EQ(RawGet(CU, "Software\\Talvo\\Chronoarchi3\\Settings", "Name"), "1:three");
  EXPECT_EQ(GetParSetRegistryString(3, "Settings", "Name", ""), "three");
  EXPECT_EQ(GetParSetRegistryInt(3, "DynData", "RunTime", 0), 12);
  // Set 0 must not see the RunTime of 12 that was stored for set 3.
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "RunTime", -1), -1);
  EXPECT_TRUE(DeleteParSetRegistryValue(3, "DynData", "RunTime", FALSE));
  EXPECT_EQ(GetParSetRegistryInt(3, "DynData", "RunTime", -1), -1);
  // The running program's own key follows its profile name.
  App().profileName = "Chronoarchi3";
  // Nothing was copied: the same call now looks in the key of set 3, where "three" was written
  // above.
  EXPECT_EQ(GetAppRegistryString("Settings", "Name", ""), "three");
  EXPECT_EQ(GetAppRegistryStringOrResource("Settings", "Name", 6317), "three");
  // With no stored value the text of resource 6317 is used.
  EXPECT_EQ(GetAppRegistryStringOrResource("Settings", "Other", 6317), LoadStr(6317, TRUE));
  // Makes sure that the comparison above did not just match two empty texts.
  EXPECT_FALSE(LoadStr(6317, TRUE).IsEmpty());
}

TEST_F(RegistryAccess, ChangeNoticeComesFirstAndOnlyWithTheFlag) {
  int notices = 0;
  // Counts calls only; the callback belongs to App(), and TearDown replaces it with the saved one.
  App().configurationChanged = [&] { ++notices; };
  WriteRegistryInt(CU, "K\\A", 1, FALSE);
  WriteRegistryString(CU, "K\\B", "b", FALSE);
  DeleteRegistryValue(CU, "K\\A", FALSE);
  EXPECT_EQ(notices, 0);
  WriteRegistryInt(CU, "K\\A", 1, TRUE);
  WriteRegistryString(CU, "K\\B", "b", TRUE);
  DeleteRegistryValue(CU, "K\\A", TRUE);
  WriteParSetRegistryInt(2, "Settings", "X", 1, TRUE);
  // The current key holds no value X, as the write before went to set 2; the notice is sent even
  // so.
  DeleteAppRegistryValue("Settings", "X", TRUE);
  WriteAppProfileInt("Settings", "NoBubbleHelp", 0, TRUE);
  WriteAppProfileString("Settings", "Name", "n", TRUE);
  // One for each of the seven calls with TRUE since the counter was last checked.
  EXPECT_EQ(notices, 7);
  App().portable = true;
  EXPECT_FALSE(WriteRegistryInt(LM, "Software\\Talvo\\Chronoarchive\\X", 1, TRUE));  // refused, noticed anyway
  EXPECT_EQ(notices, 8);
  App().portable = false;
  // The stored 0 has to win over the default 5, so 0 cannot be taken for "missing".
  EXPECT_EQ(App().GetProfileInt("Settings", "NoBubbleHelp", 5), 0u);
  EXPECT_EQ(App().GetProfileString("Settings", "Name", ""), "n");
  EXPECT_EQ(RawGet(CU, "Software\\Talvo\\Chronoarchive\\Settings", "Name"), "1:n");
}

// ---- trees ----

void MakeJobTree(HKEY root, const char* base) {
  // Builds a job key with two levels of subkeys and values of three kinds. The text of 5000
  // characters is beyond what GetRegistryString reads, so a copy that used it would lose the
  // value.
  std::string b = base;
  RawText(root, b.c_str(), "SourcePath", "C:\\Data");
  DWORD n = 300;
  RawSet(root, b.c_str(), "Flags", REG_DWORD, &n, 4);
  const BYTE bin[] = {0x2A, 0, 0, 0};
  RawSet(root, b.c_str(), "Bin", REG_BINARY, bin, 4);
  RawText(root, (b + "\\Schedule000").c_str(), "Rule", "daily");
  RawText(root, (b + "\\Schedule001").c_str(), "Rule", "weekly");
  RawText(root, (b + "\\Schedule001\\Deep").c_str(), "Long", std::string(5000, 'L'));
}

TEST_F(RegistryAccess, TreeDeletion) {
  // A tree that does not exist is reported as a failure, not as already deleted.
  EXPECT_FALSE(DeleteRegistryKeyTree(CU, "Software\\Talvo\\Missing"));
  MakeJobTree(CU, "Software\\Talvo\\Chronoarchive\\Path000");
  RawText(CU, "Software\\Talvo\\Chronoarchive\\Path001", "SourcePath", "stays");
  // The placeholder and the backslash at the end are both accepted in a tree's path.
  EXPECT_TRUE(DeleteRegistryKeyTree(CU, "Software\\Talvo\\%%App%%\\Path000\\"));
  EXPECT_FALSE(RawKeyExists(CU, "Software\\Talvo\\Chronoarchive\\Path000"));
  // The neighbouring job key must survive the deletion of Path000.
  EXPECT_EQ(RawGet(CU, "Software\\Talvo\\Chronoarchive\\Path001", "SourcePath"), "1:stays");
  EXPECT_FALSE(DeleteRegistryKeyTree(CU, ""));  // never a whole root
  EXPECT_TRUE(RawKeyExists(CU, "Software\\Talvo\\Chronoarchive\\Path001"));
  // A plain delete leaves a key with subkeys.
  EXPECT_FALSE(DeleteRegistryKey(CU, "Software\\Talvo\\Chronoarchive"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Values do not stand in the way of a plain delete, only subkeys do; Path001 has none.
  EXPECT_TRUE(DeleteRegistryKey(CU, "Software\\Talvo\\Chronoarchive\\Path001\\"));
  EXPECT_TRUE(ExistsRegistryKey(CU, "Software\\Talvo\\Chronoarchive"));
  EXPECT_FALSE(ExistsRegistryKey(CU, "Software\\Talvo\\Chronoarchive\\Path001"));
}

TEST_F(RegistryAccess, CopyTurnsNumbersAndBinariesIntoDwordsAndSkipsOtherKinds) {
  MakeJobTree(CU, "Src");
  // The literal adds a zero byte of its own, so sizeof gives the two zeros that end a
  // REG_MULTI_SZ.
  const char multi[] = "a\0b\0";
  RawSet(CU, "Src", "Multi", REG_MULTI_SZ, multi, sizeof multi);
  RawText(CU, "Src", std::string(400, 'n').c_str(), std::string(700, 'v'));
  RawText(CU, "Src", "Exp", "%X%", REG_EXPAND_SZ);
  // An arbitrary earlier error, to show that a successful copy sets the code back to 0 and does
  // not just leave it.
  SetLastError(77);
  EXPECT_TRUE(CopyRegistryKeyTree(CU, "Src", "Dst\\Inner"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(RawGet(CU, "Dst\\Inner", "Flags"), "4:300");
  // The four bytes 2A 00 00 00 become the number 42, and the kind changes from binary to
  // REG_DWORD.
  EXPECT_EQ(RawGet(CU, "Dst\\Inner", "Bin"), "4:42");
  EXPECT_EQ(RawGet(CU, "Dst\\Inner", "SourcePath"), "1:C:\\Data");
  // The text is kept unexpanded, but its kind becomes plain REG_SZ.
  EXPECT_EQ(RawGet(CU, "Dst\\Inner", "Exp"), "1:%X%");
  // A copy leaves out what it cannot convert and still reports success; a move must not, as the
  // next test shows.
  EXPECT_EQ(RawGet(CU, "Dst\\Inner", "Multi"), "<missing>");
  EXPECT_EQ(RawGet(CU, "Dst\\Inner", std::string(400, 'n').c_str()), "1:" + std::string(700, 'v'));
  EXPECT_EQ(RawGet(CU, "Dst\\Inner\\Schedule001", "Rule"), "1:weekly");
  EXPECT_EQ(RawGet(CU, "Dst\\Inner\\Schedule001\\Deep", "Long"), "1:" + std::string(5000, 'L'));
  EXPECT_FALSE(CopyRegistryKeyTree(CU, "Nothing", "Dst2"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryAccess, MoveKeepsTheSourceUnlessEverythingWasCopied) {
  MakeJobTree(CU, "Software\\Talvo\\Chronoarchive\\Path001");
  MakeJobTree(CU, "Software\\Talvo\\Chronoarchive\\Path002");
  // The target exists: 183, nothing changes.
  EXPECT_FALSE(MoveRegistryKeyTree(CU, "Software\\Talvo\\Chronoarchive\\Path001", "Software\\Talvo\\Chronoarchive\\Path002"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The source is as it was; a move never merges into an existing key.
  EXPECT_EQ(RawGet(CU, "Software\\Talvo\\Chronoarchive\\Path001", "Flags"), "4:300");
  // A plain move renumbers the job key.
  EXPECT_TRUE(MoveRegistryKeyTree(CU, "Software\\Talvo\\%%App%%\\Path002", "Software\\Talvo\\%%App%%\\Path000"));
  EXPECT_FALSE(RawKeyExists(CU, "Software\\Talvo\\Chronoarchive\\Path002"));
  EXPECT_EQ(RawGet(CU, "Software\\Talvo\\Chronoarchive\\Path000\\Schedule001\\Deep", "Long"), "1:" + std::string(5000, 'L'));
  // A value that cannot be copied as it is: the move fails and the source stays whole.
  const char multi[] = "a\0b\0";
  RawSet(CU, "Software\\Talvo\\Chronoarchive\\Path001\\Schedule000", "Multi", REG_MULTI_SZ, multi, sizeof multi);
  // Copying would skip this value, and deleting the source afterwards would lose it, so the move
  // is refused.
  EXPECT_FALSE(MoveRegistryKeyTree(CU, "Software\\Talvo\\Chronoarchive\\Path001", "Software\\Talvo\\Chronoarchive\\Path009"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(RawGet(CU, "Software\\Talvo\\Chronoarchive\\Path001\\Schedule000", "Multi").substr(0, 2), "7:");
  // The failed attempt leaves no half-filled target behind.
  EXPECT_FALSE(RawKeyExists(CU, "Software\\Talvo\\Chronoarchive\\Path009"));
  const BYTE longBinary[] = {1, 2, 3, 4, 5, 6};
  // Six bytes do not fit a four-byte number, so this value blocks the move just as the multi-text
  // did.
  RawSet(CU, "Software\\Talvo\\Chronoarchive\\Path000", "Blob", REG_BINARY, longBinary, sizeof longBinary);
  EXPECT_FALSE(MoveRegistryKeyTree(CU, "Software\\Talvo\\Chronoarchive\\Path000", "Software\\Talvo\\Chronoarchive\\Path008"));
  EXPECT_TRUE(RawKeyExists(CU, "Software\\Talvo\\Chronoarchive\\Path000\\Schedule001\\Deep"));
  // Never below itself.
  EXPECT_FALSE(MoveRegistryKeyTree(CU, "Software\\Talvo\\Chronoarchive\\Path001", "Software\\Talvo\\Chronoarchive\\Path001\\Sub"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
  // Moving a key below itself and then deleting the source would remove the copy as well.
  EXPECT_TRUE(RawKeyExists(CU, "Software\\Talvo\\Chronoarchive\\Path001\\Schedule001"));
}

TEST_F(RegistryAccess, AtomicNumberUpdatesByPath) {
  int previous = -1, result = 0;
  // A missing value counts as 0, so the comparison holds and 7 is stored.
  EXPECT_TRUE(CompareAndSetRegistryInt(CU, "Software\\Talvo\\Chronoarchive\\DynData\\Semaphore", 0, 7, &previous));
  EXPECT_EQ(previous, 0);
  // Returns TRUE although nothing was changed: the stored 7 is not the expected 0. A caller learns
  // whether its number was set only by comparing previous with the value it expected.
  EXPECT_TRUE(CompareAndSetRegistryInt(CU, "Software\\Talvo\\Chronoarchive\\DynData\\Semaphore", 0, 9, &previous));
  EXPECT_EQ(previous, 7);
  EXPECT_EQ(GetRegistryInt(CU, "Software\\Talvo\\Chronoarchive\\DynData\\Semaphore", 0), 7);
  EXPECT_TRUE(AddRegistryInt(CU, "Software\\Talvo\\%%App%%\\DynData\\Sessions", 2, &result));
  EXPECT_TRUE(AddRegistryInt(CU, "Software\\Talvo\\%%App%%\\DynData\\Sessions", -1, &result));
  // Starting from a missing value taken as 0, the sum is 0 + 2 - 1 = 1; result receives the number
  // after the change.
  EXPECT_EQ(result, 1);
}

}  // namespace

namespace {

TEST_F(RegistryAccess, DiagnosticLinesOnlyWhenSwitchedOn) {
  // 3000 characters are one too many for GetRegistryString, which provokes the first message.
  RawText(CU, "K", "Long", std::string(3000, 'x'));
  DWORD n = 1;
  RawSet(CU, "K", "Number", REG_DWORD, &n, 4);
  testing::internal::CaptureStderr();
  GetRegistryString(CU, "K\\Long", "");
  // The same failing read is silent as long as the switch is off.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  SetRegistryDiagnostics(TRUE);
  testing::internal::CaptureStderr();
  GetRegistryString(CU, "K\\Long", "");
  GetRegistryString(CU, "K\\Number", "");
  DeleteRegistryValue(CU, "K\\Missing", FALSE);
  std::string lines = testing::internal::GetCapturedStderr();
  // The switch applies to the whole process, so it has to go back off for the tests that follow.
  SetRegistryDiagnostics(FALSE);
  // Compared as one text, so wording, stars and order all count. The 2 is ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(lines,
            "** GetRegistryString: String too long in >K\\Long<\n"
            "** GetRegistryString: Wrong Data type in >K\\Number<\n"
            "*** DeleteRegistryValue: Error (2) deleting >K\\Missing<\n");
}

}  // namespace
