// A part read and written again, then read and written once more: the second writing gives the
// same text as the first (what the reader keeps, the writer writes back unchanged), and the
// first reads back without a format error. The primary backups are read as the copy program
// reads them, so the part of the backup date keeps them.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "catalog/database_names.h"
#include "fuzz_support.h"
#include "pipeline/copy_run_database.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void SetRun(CopyRunDatabase& db) {
  db.Job().sourcePath = "C:\\Data";
  db.Job().description = "Documents";
  db.Job().jobNumber = 2;
  db.Run().runStart = TimeValue(2004, 3, 15, 21, 30, 5, -1);
  db.Run().backupDate = DateValue(2004, 3, 15);
  db.Run().copyDate = db.Run().backupDate;
  db.Job().lastCopyDoneDate = DateValue(2004, 3, 14);
  db.Run().currentPart = GetDataBasePartIndex(db.Run().backupDate);
}

// The part's bytes on stderr, NUL bytes and all.
void Show(const char* title, const std::string& part) {
  std::fprintf(stderr, "--- %s\n", title);
  std::fwrite(part.data(), 1, part.size(), stderr);
}

// Reads `from` into a fresh run and writes it to `to`; false when either step failed.
// `formatErrors` receives what the reader found damaged.
bool ReadAndWrite(const std::string& from, const std::string& to, bool tree, int* formatErrors = nullptr) {
  auto db = std::make_unique<CopyRunDatabase>();
  std::unique_ptr<PathNodeRecord> node;
  SetRun(*db);
  db->Roots().Add(MyCString("C:\\Data"));
  if (tree) {
    node = std::make_unique<PathNodeRecord>(nullptr);
    node->path = "C:\\Data\\";
    db->Roots().SetNode(0, node.get());
  }
  db->Reader().SetFileName(fuzz::DriveForm(from));
  if (!db->Reader().File().Init(db->Reader().FileName())) return false;
  db->ReadDataBase(5, 1, 0);
  db->ConvertDateDirToArchived(fuzz::DriveForm(fuzz::Folder() + "/dest"));
  db->Reader().File().Close();
  if (formatErrors) {
    *formatErrors = db->FormatErrors().GetCount();
    for (int i = 0; i < db->FormatErrors().GetCount(); ++i)
      std::fprintf(stderr, "%s\n", static_cast<LPCTSTR>(db->FormatErrors().GetAt(i)));
    for (const MyCString& m : db->Messages())
      if (m.Find("Data Base File") >= 0) {
        std::fprintf(stderr, "%s\n", static_cast<LPCTSTR>(m));
        ++*formatErrors;
      }
  }
  SetRun(*db);
  return db->WriteDataBase(fuzz::DriveForm(to), 5) != FALSE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool tree = data[0] & 1;
  const std::string input = fuzz::WriteInput("input.dat", data + 1, size - 1);
  const std::string first = fuzz::Folder() + "/first.dat";
  const std::string second = fuzz::Folder() + "/second.dat";
  if (!ReadAndWrite(input, first, tree)) return 0;
  int formatErrors = 0;
  if (!ReadAndWrite(first, second, tree, &formatErrors)) {
    std::fprintf(stderr, "a part the writer wrote could not be read and written again\n");
    std::abort();
  }
  const std::string a = ReadAll(first), b = ReadAll(second);
  if (formatErrors != 0) {
    std::fprintf(stderr, "the part the writer wrote reads with %d format errors (above)\n", formatErrors);
    Show("first", a);
    std::abort();
  }
  if (a != b) {
    std::fprintf(stderr, "written again, the part changed:\n");
    Show("first", a);
    Show("second", b);
    std::abort();
  }
  return 0;
}
