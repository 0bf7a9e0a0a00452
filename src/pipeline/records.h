#pragma once
// The in-memory backup database of one job run: a file record per source file or database
// entry with its stored versions, the directory nodes over the source, and a record per backup
// date. File and version records of a run come from the run's block pool and die with it; heap
// instances (copies kept for the retry list, runs without a pool) own their strings and versions.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "pipeline/block_pool.h"
#include "base/date_time.h"
#include "base/arrays.h"
#include "platform/afx/cstringlist.h"
#include "platform/afx/object.h"

class VersionRecord;

// The folder part of file names ("X:\dir\sub\"), kept once in a run's pool and shared by the
// records of every file in that folder: a run holds one per folder instead of one per file.
struct NamePrefix {
  BlockPool* pool;  // the pool it lies in, which is also its records' pool
  WORD length;
  // The `length` characters, right behind the count.
  const char* Text() const { return reinterpret_cast<const char*>(this + 1); }

  static NamePrefix* Make(BlockPool* pool, const char* text, int length);
};

// File record flags (16 bits).
enum : DWORD {
  FR_FOUND = 0x1,             // found in the source by this run
  FR_TO_COPY = 0x2,
  FR_COPIED = 0x4,
  FR_COPY_FAILED = 0x8,       // copy or verify failed
  FR_TO_VERIFY = 0x10,
  FR_RETRY_QUEUED = 0x20,
  FR_CRC_KNOWN = 0x40,
  FR_CRC_PENDING = 0x80,
  FR_ARCHIVE_BIT = 0x100,
  FR_YIELD_SINGLE = 0x200,    // the oldest protected version gives way (single-version rule)
  FR_YIELD_HORIZON = 0x400,   // the same for the time-horizon rule
  FR_STATE_KEPT = 0x800,      // below a source folder that could not be read: counts as found
                              // with its stored state, never copied
  FR_OWN_CONTROL_FILE = 0x1000,
  FR_OWN_DATABASE_PART = 0x2000,
};

// Version states.
enum : short {
  VS_STORED = 0,
  VS_REFERENCE = -1,  // reference entry, no stored copy
  VS_FAILED = -2,     // the copy failed
};

// A text of a file record as read: its bytes (no end byte) and their count, valid while the
// record keeps that text. A record's texts are never written in place, only replaced by new ones,
// so records of one pool may share bytes (files with the same presence history).
class RecordText {
 public:
  RecordText() = default;
  RecordText(const char* data, int length) : data_(length > 0 ? data : nullptr), length_(length > 0 ? length : 0) {}
  const char* GetData() const { return data_; }
  int GetLength() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  MyCString GetCString() const { return length_ ? MyCString(data_, length_) : MyCString(); }
  std::string_view View() const { return length_ ? std::string_view(data_, static_cast<size_t>(length_)) : std::string_view(); }
  // Three-way comparison with PooledString's sign: positive when this text sorts first.
  int Compare(const char* text, int length) const;

 private:
  const char* data_ = nullptr;
  int length_ = 0;
};

class FileRecord {
 public:
  // A heap record: its strings and versions live on the heap and are deleted with it.
  FileRecord();
  // A record whose strings and version storage come from `pool` (null: the heap), with room for
  // `versionRoom` versions. Made in the pool by NewFileRecord; a pooled record is never destroyed.
  explicit FileRecord(BlockPool* pool, int versionRoom = 1);
  ~FileRecord();
  FileRecord(const FileRecord&) = delete;
  FileRecord& operator=(const FileRecord&) = delete;

  // Stores the full source path. Leading blanks are dropped (a path in drive form never begins
  // with one); trailing blanks are kept, since a file name may end in them. FALSE when the name
  // does not fit a pooled string.
  BOOL SetName(const CString& text);
  BOOL SetName(const char* text, int length);
  // The same with the folder part given as a prefix of the record's pool: the record keeps only
  // the rest. `text` is the whole name and must begin with the prefix.
  BOOL SetName(const NamePrefix* prefix, const char* text, int length);
  MyCString GetName() const;
  // The full name appended to `out`, without a string of its own.
  void AppendName(std::string& out) const;
  // The name as the record keeps it: after the folder prefix, or whole for a record without one.
  RecordText NameText() const {
    if (where_ & kHeapTag) return HeapText(false);
    return nameRef_ == BlockPool::kNoText ? RecordText() : RecordText(GetPool()->RefText(nameRef_), nameLength_);
  }
  // Three-way comparison of the full name, exact byte by byte, with PooledString's sign:
  // positive when the record's name sorts before the text.
  int CompareName(const char* text, int length) const;
  // Key comparison of the sorted file lists.
  static int CompareNameKey(const void* record, const char* text, int length) {
    return static_cast<const FileRecord*>(record)->CompareName(text, length);
  }
  // The date ranges on which the file was present, replaced by a copy of the text (FALSE with
  // ERROR_NOT_ENOUGH_MEMORY or ERROR_FILENAME_EXCED_RANGE, the history then unchanged).
  BOOL SetPresenceHistory(const char* text, int length);
  BOOL SetPresenceHistory(const CString& text) { return SetPresenceHistory(text, text.GetLength()); }
  // Takes the history of the other record: a record of the same pool shares its bytes, any other
  // gets a copy. Either record may later be given a history of its own.
  BOOL TakePresenceHistory(const FileRecord& other);
  // The date ranges on which the file was present.
  RecordText PresenceHistory() const {
    if (where_ & kHeapTag) return HeapText(true);
    if (historyRef_ == BlockPool::kNoText) return RecordText();
    const char* block = GetPool()->RefText(historyRef_);
    WORD length;
    std::memcpy(&length, block, sizeof length);
    return RecordText(block + kCountBytes, length);
  }
  // The pool the record and its parts come from, null for a heap record.
  BlockPool* GetPool() const {
    if (where_ & kHeapTag) return nullptr;
    return (where_ & kPoolTag) ? reinterpret_cast<BlockPool*>(where_ & ~kPoolTag) : Prefix()->pool;
  }
  // The versions, oldest first. Their slots come from the record's pool (the heap for a heap
  // record); std::bad_alloc when the pool cannot grow.
  VersionRecord* GetVersion(int n) const { return n >= 0 && n < Count() ? Slots()[n] : nullptr; }
  int GetVersionCount() const { return Count(); }
  const void* GetVersionSlots() const { return Slots(); }
  void AddVersion(VersionRecord* v) { InsertVersion(Count(), v); }
  // At position n (clamped to the list).
  void InsertVersion(int n, VersionRecord* v);
  void RemoveVersion(int n);
  // The first n versions move behind the others; each group keeps its order.
  void RotateVersions(int n);
  // Room for `total` versions in all.
  void ReserveVersions(int total);

  // Takes every value of the other record and appends a copy of each of its versions (made in
  // this record's pool); versions already present stay.
  BOOL Copy(const FileRecord& other);

 private:
  // The folder prefix of the name, which knows the pool; or, for a name kept whole, the pool
  // itself marked by the low bit (null and the mark for a heap record without texts); or, for a
  // heap record with texts, the texts it owns marked by the next bit. One word instead of two in
  // every record.
  static constexpr uintptr_t kPoolTag = 1;
  static constexpr uintptr_t kHeapTag = 2;
  uintptr_t where_ = kPoolTag;
  // A pooled record's texts by their references in the pool, half a pointer each: the name after
  // the prefix (its length beside it) and the presence history, whose length lies in front of
  // its bytes, kept once for all the records that share them.
  uint32_t nameRef_ = BlockPool::kNoText;
  uint32_t historyRef_ = BlockPool::kNoText;
  WORD nameLength_ = 0;
  static constexpr int kCountBytes = static_cast<int>(sizeof(WORD));

 public:
  // The fields are ordered so that a record carries no padding: a run holds one per file. The
  // size shares its word with the two bits that say how the versions are kept.
  short zipPart = -1;              // ZIP part of this run's copy
  short rootIndex = 0;             // source root of the job
  WORD flags = 0;                  // FR_*
  DWORD crc = 0;                   // valid with FR_CRC_KNOWN
  int controlLinePos = -1;         // position of the record's last line in the control file
  // Bytes; 47 bits hold 128 TiB, and a larger size read from a damaged line is held at kMaxSize.
  LONGLONG size : 48 = 0;
  static constexpr LONGLONG kMaxSize = (LONGLONG{1} << 47) - 1;
  static LONGLONG Sized(ULONGLONG bytes) {
    return bytes > static_cast<ULONGLONG>(kMaxSize) ? kMaxSize : static_cast<LONGLONG>(bytes);
  }

 private:
  // The version count of a record without a list (0 or 1); a list keeps its own count.
  unsigned oneCount_ : 1 = 0;
  unsigned hasList_ : 1 = 0;      // versionSlots_ is in use

 public:
  TimeValue lastWrite;             // MinimumTime until known

 private:
  void Init(BlockPool* pool);
  // The name (or with `history` the presence history) replaced by a copy of `length` bytes from
  // the pool or the heap; the old bytes stay for the records that share them (a heap record's
  // are its own and go).
  BOOL ReplaceText(bool history, const char* data, int length);
  // A heap record's texts.
  struct HeapTexts;
  HeapTexts* Heap() const { return reinterpret_cast<HeapTexts*>(where_ & ~kHeapTag); }
  RecordText HeapText(bool history) const;
  // The folder part of the name, null when the name is kept whole.
  const NamePrefix* Prefix() const {
    return (where_ & (kPoolTag | kHeapTag)) ? nullptr : reinterpret_cast<const NamePrefix*>(where_);
  }
  // Whole names keep the pool in where_; a heap record keeps its texts there.
  void KeepWhole(BlockPool* pool) {
    if (pool || !(where_ & kHeapTag)) where_ = reinterpret_cast<uintptr_t>(pool) | kPoolTag;
  }

  // Room for one version is the record itself; a longer list lies in a block of the pool (the
  // heap) whose first word holds its room and its count, so a record holds neither.
  struct ListHead {
    uint32_t room;
    uint32_t count;
  };
  static_assert(sizeof(ListHead) == sizeof(size_t), "a list's head is one word");
  ListHead* Head() const { return reinterpret_cast<ListHead*>(versionSlots_) - 1; }
  int Room() const { return hasList_ ? static_cast<int>(Head()->room) : 1; }
  int Count() const { return hasList_ ? static_cast<int>(Head()->count) : static_cast<int>(oneCount_); }
  void SetCount(int n) {
    if (hasList_)
      Head()->count = static_cast<uint32_t>(n);
    else
      oneCount_ = n != 0;
  }
  VersionRecord* const* Slots() const { return hasList_ ? versionSlots_ : &oneVersion_; }
  VersionRecord** Slots() { return hasList_ ? versionSlots_ : &oneVersion_; }
  void FreeList();

  // One slot per version and no more: a run holds one list per file, most of one version.
  union {
    VersionRecord** versionSlots_;  // the slots behind the room word
    VersionRecord* oneVersion_ = nullptr;
  };
};

// One stored version of a file. It lives where its file record lives (the record's pool, or
// the heap for a heap record), so it carries no pool of its own, and it is reached only through
// its record, so it does not name the record either: a run holds millions of them.
class VersionRecord {
 public:
  VersionRecord();
  VersionRecord(short state, short zipPart, const TimeValue& fileTime, const DateValue& backupDate)
      : fileTime(fileTime), backupDate(backupDate), state(state), zipPart(zipPart) {}
  VersionRecord(const VersionRecord&) = delete;
  VersionRecord& operator=(const VersionRecord&) = delete;

  // State, ZIP part, both times and list mark of the other.
  void Copy(const VersionRecord& other);

  TimeValue fileTime;              // the file's last-write time of this version
  DateValue backupDate;            // the date it is stored under
  // Bit 31 kept list, bit 30 deletable list, bit 29 pending ZIP removal, bit 28 held in the kept
  // list for a backup that stays, bits 0..27 the slot.
  DWORD listMark = 0;
  short state = VS_STORED;         // VS_*, or a positive archiving state
  short zipPart = -1;              // -1 when not zipped
};

// A new file record from the pool, or on the heap when there is none, with room for
// `versionRoom` versions. Null with ERROR_NOT_ENOUGH_MEMORY when the pool cannot grow.
FileRecord* NewFileRecord(BlockPool* pool, int versionRoom = 1);
// A version for a record of that pool (its `pool` member).
VersionRecord* NewVersionRecord(BlockPool* pool);
// Releases a version of a record of that pool: a pooled version stays in its pool, a heap
// version is deleted.
void DeleteVersionRecord(VersionRecord* version, BlockPool* pool);

class RunFileList;

// A directory node of the source tree (on the heap). It owns its subdirectory nodes and deletes
// them with itself; the file records it finds belong to the run. The records the scan made for
// the folder lie side by side in the run's file list in the order of their names, and the node
// keeps only where they begin and how many they are: a slot per file would double what a large
// tree holds while its database part is read. Records placed later (database entries of files
// not found, the retry list) go into its sorted list `files`.
class PathNodeRecord : public CObject {
 public:
  explicit PathNodeRecord(PathNodeRecord* parent);
  ~PathNodeRecord() override;
  PathNodeRecord(const PathNodeRecord&) = delete;
  PathNodeRecord& operator=(const PathNodeRecord&) = delete;

  // The file record of that full name, or null; `position` gets the place in `files` where a
  // record of that name is to be inserted.
  FileRecord* FindFile(const CString& fullName, int& position) const;
  // The same for names searched in the order of the folder's records (a database part lists
  // them so): `hint`, -1 at first, keeps the place of the scanned record found last, and the
  // record after it is looked at before any other.
  FileRecord* FindFile(const CString& fullName, int& position, int& hint) const;
  // Inserts at the position FindFile gave.
  void InsertFile(int position, FileRecord* record) { files.InsertAt(position, record); }
  // Room for n more files in `files` at once.
  void ReserveFiles(int n) { files.GrowTo(files.GetCount() + n); }
  // The folder's records made by the scan: `count` records of `list` from position `first` on,
  // ascending by name and none of them in `files`. Given once, to a node that holds no file yet.
  void TakeScannedFiles(const RunFileList* list, int first, int count);
  int FileCount() const { return scannedCount_ + files.GetCount(); }
  // The names from the root down, each followed by one backslash (an empty name gives just the
  // backslash, a name ending in one gets no second).
  MyCString GetFullPath() const;

  PathNodeRecord* parent;
  MyCString name;             // the directory's own name
  MyCString path;             // full path ending in "\"
  PointerArray subdirs;       // PathNodeRecord*
  PointerArray files;         // FileRecord*, ascending by name (FindSortedByKey)

 private:
  const RunFileList* scannedList_ = nullptr;
  int firstScanned_ = 0;
  int scannedCount_ = 0;
};

// Backup-date record flags of `flags`.
enum : BYTE {
  BD_FULL_BACKUP = 0x1,
};

// One backup date of the job (on the heap). It owns the ZIP part records of its ZIP part array
// (objects derived from CObject, indexed by part number, null where none).
class BackupDateRecord : public CObject {
 public:
  BackupDateRecord();
  ~BackupDateRecord() override;
  BackupDateRecord(const BackupDateRecord&) = delete;
  BackupDateRecord& operator=(const BackupDateRecord&) = delete;

  DateValue date;                  // 00:00; the date directory is named "%Y-%m-%d"
  BYTE flags = 0;                  // BD_FULL_BACKUP
  DWORD volume = 0;                // KB of the date directory
  DWORD archivedVolume = 0;        // KB already archived to external media
  BYTE archivingPending = 1;       // not completely archived
  BYTE deleteSel[2] = {0, 0};      // selected for deletion, per selection
  BYTE protectedSel[2] = {0, 0};   // must not be deleted to win space, per selection
  BYTE holdsKeptVersions = 0;       // versions the per-file rules protect
  int heldVersions = 0;            // kept versions that a staying backup or the source needs
  int heldReported = 0;            // the count the copy log last named for this date
  BYTE databaseChanged = 0;
  BYTE stored = 0;                 // the run stored files under this date
  int keptVersions = 0;            // unzipped versions that must stay (EnterKept)
  CountedPointerArray deletable;   // FileRecord*: unzipped versions that may go
  PointerArray zipParts;           // ZIP part records by part number
  CStringList pendingRemovals;     // " RemInDB" lines for the maintenance program
};
