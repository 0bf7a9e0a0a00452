// The copy run's database reader on any part file; the first byte picks tree or flat roots,
// whether changes are judged and which part the file stands for.
#include <memory>

#include "catalog/database_names.h"
#include "fuzz_support.h"
#include "pipeline/copy_run_database.h"

namespace {

struct Reader {
  std::unique_ptr<PathNodeRecord> node;
  std::unique_ptr<CopyRunDatabase> db = std::make_unique<CopyRunDatabase>();
};

// A run of 15 March 2004 reading `path` as part `part` with the roots C:\Data and C:\Other.
Reader Read(const std::string& path, bool tree, int part, int judge) {
  Reader r;
  CopyRunDatabase& db = *r.db;
  db.Job().sourcePath = "C:\\Data";
  db.Job().jobNumber = 2;
  db.Run().runStart = TimeValue(2004, 3, 15, 21, 30, 5, -1);
  db.Run().backupDate = DateValue(2004, 3, 15);
  db.Run().copyDate = db.Run().backupDate;
  db.Run().currentPart = GetDataBasePartIndex(db.Run().backupDate);
  db.Roots().Add(MyCString("C:\\Data"));
  db.Roots().Add(MyCString("C:\\Other"));
  if (tree) {
    r.node = std::make_unique<PathNodeRecord>(nullptr);
    r.node->path = "C:\\Data\\";
    db.Roots().SetNode(0, r.node.get());
  }
  db.Reader().SetFileName(fuzz::DriveForm(path));
  if (db.Reader().File().Init(db.Reader().FileName())) db.ReadDataBase(part, 1, judge);
  db.Reader().File().Close();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  const std::string path = fuzz::WriteInput("part.dat", data + 1, size - 1);
  Read(path, mode & 1, (mode & 2) ? 5 : 4, (mode >> 2) & 1);
  return 0;
}
