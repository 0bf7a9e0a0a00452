// The copy run's database reader on any part file; the first byte picks tree or flat roots,
// whether changes are judged and which part the file stands for.
#include <memory>

#include "catalog/database_names.h"
#include "fuzz_support.h"
#include "pipeline/backup_database.h"

namespace {

struct Reader {
  std::unique_ptr<PathNodeRecord> node;
  std::unique_ptr<CopyRunDatabase> db = std::make_unique<CopyRunDatabase>();
};

// A run of 15 March 2004 reading `path` as part `part` with the roots C:\Data and C:\Other.
Reader Read(const std::string& path, bool tree, int part, int judge) {
  Reader r;
  CopyRunDatabase& db = *r.db;
  db.sourcePath = "C:\\Data";
  db.jobNumber = 2;
  db.runStart = TimeValue(2004, 3, 15, 21, 30, 5, -1);
  db.backupDate = DateValue(2004, 3, 15);
  db.copyDate = db.backupDate;
  db.currentPart = GetDataBasePartIndex(db.backupDate);
  db.sourceRoots = {MyCString("C:\\Data"), MyCString("C:\\Other")};
  db.rootNodes.assign(2, nullptr);
  if (tree) {
    r.node = std::make_unique<PathNodeRecord>(nullptr);
    r.node->path = "C:\\Data\\";
    db.rootNodes[0] = r.node.get();
  }
  db.dbFileName = fuzz::DriveForm(path);
  if (db.dbReader.Init(db.dbFileName)) db.ReadDataBase(part, 1, judge);
  db.dbReader.Close();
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
