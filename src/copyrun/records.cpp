/*
 * Creates, copies and frees the records for files, their versions, folders and backup dates. File
 * and version records live either on the heap or in a BlockPool, and the pool pointer kept in each
 * decides how its parts are allocated and released. Folder nodes form a tree in which a parent
 * deletes its subfolders.
 */
#include "copyrun/records.h"

#include <cassert>

#include "copyrun/pooled_array.h"
#include "platform/errors/errors.h"

// ---- FileRecord ------------------------------------------------------------------------------

FileRecord::FileRecord() : versions(1) { Init(nullptr); }

FileRecord::FileRecord(BlockPool* pool) : versions(1, pool) { Init(pool); }

void FileRecord::Init(BlockPool* p) {
  pool = p;
  if (p) {
    // Raw pool storage: these strings are never destroyed, their memory goes with the pool.
    name = p->New<PooledString>(p);
    presenceHistory = p->New<PooledString>(p);
  } else {
    name = new PooledString();
    presenceHistory = new PooledString();
  }
  lastWrite = MinimumTime;
  storedBackupDate = DateValue(MinimumTime, TRUE);
}

FileRecord::~FileRecord() {
  // Pooled records are never destroyed; their memory goes with the pool.
  assert(!pool);
  // The assert vanishes in builds with NDEBUG; this return then still keeps pool memory away from
  // delete.
  if (pool) return;
  delete name;
  delete presenceHistory;
  for (int i = versions.GetCount() - 1; i >= 0; --i) {
    DeleteVersionRecord(static_cast<VersionRecord*>(versions.GetAt(i)));
    versions.RemoveLast();
  }
}

// Strips leading blanks only, so "  a.txt" is stored as "a.txt"; trailing blanks stay. A text of
// blanks alone arrives at MakePooledString with length 0.
BOOL FileRecord::SetName(const CString& text) {
  const char* s = text;
  int length = text.GetLength();
  while (length > 0 && *s == ' ') {
    ++s;
    --length;
  }
  return MakePooledString(s, length, name, pool);
}

BOOL FileRecord::Copy(const FileRecord& other) {
  // The loop below appends versions, so copying a record onto itself would double them. For the
  // same reason a target that already holds versions keeps them in front of the copied ones.
  if (&other == this) return TRUE;
  size = other.size;
  lastWrite = other.lastWrite;
  flags = other.flags;
  zipPart = other.zipPart;
  rootIndex = other.rootIndex;
  crc = other.crc;
  controlLinePos = other.controlLinePos;
  savedVersionCount = other.savedVersionCount;
  storedZipPart = other.storedZipPart;
  storedBackupDate = other.storedBackupDate;
  BOOL ok = name->Assign(*other.name);
  // A string that could not be assigned makes the result FALSE, but the versions are still copied.
  if (!presenceHistory->Assign(*other.presenceHistory)) ok = FALSE;
  const int n = other.versions.GetCount();
  for (int i = 0; i < n; ++i) {
    // Each version is a new record from this record's own pool or the heap, so the copy shares no
    // version records with the source. When one cannot be had, the copy stops with those added so
    // far.
    VersionRecord* v = NewVersionRecord(pool);
    if (!v) return FALSE;
    v->Copy(*static_cast<const VersionRecord*>(other.versions.GetAt(i)));
    versions.Add(v);
  }
  return ok;
}

FileRecord* NewFileRecord(BlockPool* pool) {
  if (!pool) return new FileRecord();
  return pool->New<FileRecord>(pool);
}

// ---- VersionRecord ---------------------------------------------------------------------------

VersionRecord::VersionRecord(BlockPool* p) : pool(p) {
  fileTime = MinimumTime;
  backupDate = DateValue(MinimumTime, TRUE);
}

// Leaves pool alone: it tells how this record's own memory is freed, not the source's.
void VersionRecord::Copy(const VersionRecord& other) {
  owner = other.owner;
  state = other.state;
  zipPart = other.zipPart;
  fileTime = other.fileTime;
  backupDate = other.backupDate;
  listMark = other.listMark;
}

VersionRecord* NewVersionRecord(BlockPool* pool) {
  if (!pool) return new VersionRecord();
  return pool->New<VersionRecord>(pool);
}

// The pool field must stay as constructed, since it alone chooses between handing the block back
// to its pool and delete.
void DeleteVersionRecord(VersionRecord* version) {
  if (!version) return;
  if (version->pool)
    version->pool->Free(version, sizeof(VersionRecord));
  else
    delete version;
}

// ---- PathNodeRecord --------------------------------------------------------------------------

PathNodeRecord::PathNodeRecord(PathNodeRecord* p) : parent(p), subdirs(1), files(1) {}

PathNodeRecord::~PathNodeRecord() {
  // Recursion frees the whole tree below this node. The file records listed in files are not
  // deleted here.
  for (int i = subdirs.GetCount() - 1; i >= 0; --i) delete static_cast<PathNodeRecord*>(subdirs.GetAt(i));
}

MyCString PathNodeRecord::GetFullPath() const {
  MyCString full = parent ? parent->GetFullPath() : MyCString();
  full += name;
  // A name that already ends in a backslash gets no second one: "C:\" with the child "Data" gives
  // "C:\Data\".
  if (name.IsEmpty() || name[name.GetLength() - 1] != '\\') full += '\\';
  return full;
}

FileRecord* PathNodeRecord::FindFile(const CString& fullName, int& position) const {
  // The search relies on files being kept in the order of GetNameKey; an entry added out of order
  // could be missed.
  if (FindSortedByKey(files, position, fullName, FileRecord::GetNameKey) == 0)
    return static_cast<FileRecord*>(files.GetAt(position));
  return nullptr;
}

// ---- BackupDateRecord ------------------------------------------------------------------------

BackupDateRecord::BackupDateRecord() : kept(1), deletable(1), zipParts(1) {}

BackupDateRecord::~BackupDateRecord() {
  for (int i = zipParts.GetCount() - 1; i >= 0; --i) {
    // Only zipParts is emptied with its entries deleted; those of kept and deletable are left
    // alone.
    delete static_cast<CObject*>(zipParts.GetAt(i));
    zipParts.RemoveLast();
  }
}
