#pragma once
// The small records that the backup browser, recovery and archiving build in large numbers: one
// external archive medium, the version index of one database directory, a reference to one
// stored version, and a line of the browser's file list with its sort orders. Each owns its
// members and is deleted through CObject.
#include <cstdint>

#include "base/containers.h"
#include "base/mycstring.h"
#include "base/date_time.h"
#include "base/arrays.h"
#include "platform/afx/cstringlist.h"
#include "platform/afx/object.h"

class SourcePathRecord;

// One external archive medium (the media list under Media; slot 0 of the browser's media set
// stands for the primary backup disks).
class ArchiveMediumRecord : public CObject {
 public:
  ArchiveMediumRecord();
  // Deletes the references still waiting in PendingList, last first.
  ~ArchiveMediumRecord() override;
  ArchiveMediumRecord(const ArchiveMediumRecord&) = delete;
  ArchiveMediumRecord& operator=(const ArchiveMediumRecord&) = delete;

  // Index, Time, DatPath, Comment, FirstPart, LastPart and StoredInDataBase agree (texts
  // exactly); MediaID and the working members are not compared.
  BOOL IsEqual(const ArchiveMediumRecord& other) const;
  // Takes over the seven fields IsEqual compares.
  void CopyValues(const ArchiveMediumRecord& other);

  PointerArray WorkingVersions{1};  // versions put on the medium by the running scan; not owned
  PointerArray PendingList{1};      // VersionReference objects waiting on the medium; owned
  PointerArray MediumNodes{1};      // database nodes holding versions of the medium; not owned
  CStringList SampleDirs;           // date directories (relative to DatPath) holding versions
  int Index = -1;                   // medium number
  TimeValue Time;                   // when the medium was written
  MyCString DatPath;                // path under which the medium is read
  MyCString Comment;
  int FirstPart = 9999;             // lowest database part of the medium's versions
  int LastPart = -1;                // highest one
  int StoredInDataBase = 1;         // the medium belongs to the media list and the databases
  int ScanIncomplete = 0;           // working value: the external scan of the medium was cancelled
  int MediaID = 0;                  // from the label file's "MediaID:" line; 0 = none
};

// The version index of one database directory (one job destination).
class SourcePathIndexRecord : public CObject {
 public:
  SourcePathIndexRecord();
  // Deletes every object held in MediaPaths.
  ~SourcePathIndexRecord() override;
  SourcePathIndexRecord(const SourcePathIndexRecord&) = delete;
  SourcePathIndexRecord& operator=(const SourcePathIndexRecord&) = delete;

  CStringList SourcePaths;          // source paths whose entries the node's databases hold
  MyCString DataBaseDir;            // no trailing backslash
  MyCString DestPath;
  SlotArray MediaPaths;             // CStringItem by medium number; owned
  TimeArray FullBackupDates;        // ascending
  CStringList ExcludeList;          // the job's rule lists
  CStringList ForceList;
  CStringList ATypeList;
  CStringList CTypeList;
  CStringList PrimaryBackupLines;   // "# Primary Backups:" lines of the newest database
  CStringList RepairBackupLines;
  CStringList CopyRunLines;         // "# Copy Runs:" lines of the newest database
  IntArray ChangedParts;            // by part number; non-zero: the part is to be rewritten
  PointerArray Jobs{1};             // job records met by the scans; not owned
  SourcePathRecord* Job = nullptr;  // the job the node was made for; null for a database folder
  int IsExternal = 0;
  int IsDataBaseFolder = 0;
  int DataBaseLoaded = 0;
  int DestScanned = 0;
  int SeenInScan = 0;
};

// A reference to one stored version waiting on a medium. The copies of one version on several
// media form a ring, so restoring one of them removes all.
class VersionReference : public CObject {
 public:
  // Joins the ring of `partner`, right behind it; with no partner the reference is a ring of
  // its own. The caller sets Version and adds the reference to the medium's PendingList.
  VersionReference(ArchiveMediumRecord* medium, VersionReference* partner);
  // Sets its own entry in its medium's PendingList to null (the entry stays), then deletes
  // every other member of its ring.
  ~VersionReference() override;
  VersionReference(const VersionReference&) = delete;
  VersionReference& operator=(const VersionReference&) = delete;

  // Takes the reference out of its ring; FALSE when it was alone.
  BOOL Unlink();
  int RingSize() const;
  VersionReference* GetNextInRing() const { return next_; }

  ArchiveMediumRecord* Medium;
  CObject* Version = nullptr;       // the version of the index; not owned

 private:
  VersionReference* next_;
};

// One line of the browser's file list: a directory row or a file row. Lines come from and go
// back to a free list shared by the whole program.
class FileListLine : public CObject {
 public:
  // A line from the free list (or a new one), reset: no nodes, no link, number 0, empty texts,
  // time MinimumTime.
  static FileListLine* Acquire();
  // Back onto the free list.
  void Release();
  // Deletes every line of the free list.
  static void FreeAll();
  static int FreeCount();
  ~FileListLine() override = default;

  // A file row. An empty name (the source path is itself a file) takes the last part of the
  // parent directory's path. The time is the newest version time (MinimumTime when none).
  void FillFromFile(CObject* fileNode, const MyCString& name, const MyCString& parentPath,
                    const TimeValue& newestVersionTime, int64_t size);
  // The same from an index file node with Name, Parent (with Path), Versions (of Version, with
  // SaveTime) and Size.
  template <class Version, class FileNode>
  void FillFromFile(FileNode* node) {
    TimeValue newest = MinimumTime;
    for (int i = 0; i < node->Versions.GetCount(); ++i) {
      const Version* v = static_cast<const Version*>(node->Versions.GetAt(i));
      if (v && newest < v->SaveTime) newest = v->SaveTime;
    }
    FillFromFile(node, node->Name, node->Parent ? MyCString(node->Parent->Path) : MyCString(), newest,
                 static_cast<int64_t>(node->Size));
  }
  // A directory row: its name and time; no size.
  void FillFromDirectory(CObject* dirNode, const MyCString& name, const TimeValue& time);

  FileListLine* Link = nullptr;     // free-list link
  CObject* DirNode = nullptr;
  CObject* FileNode = nullptr;
  MyCString Name;                   // upper case
  MyCString Extension;              // upper case, after the last '.'
  TimeValue Time;
  MyCString DateText;
  MyCString SizeText;
  MyCString SizeUnit;               // with a blank in front
  int64_t Size = 0;                 // file rows only
  int Number = 0;                   // status mark

 private:
  FileListLine() = default;
  void Reset();
  void SetNameAndTime(const MyCString& name, const TimeValue& time);
};

// Sort orders of file-list lines (FileListLine pointers): negative, 0 or positive. Names and
// extensions ignore letter case; equal times give 0, else the earlier first; sizes compare
// unsigned, and a row without a file node compares equal to any. The descending forms swap the
// two lines.
int CompareLinesByName(const void* a, const void* b);
int CompareLinesByNameDescending(const void* a, const void* b);
int CompareLinesByExtension(const void* a, const void* b);
int CompareLinesByExtensionDescending(const void* a, const void* b);
int CompareLinesByTime(const void* a, const void* b);
int CompareLinesByTimeDescending(const void* a, const void* b);
int CompareLinesBySize(const void* a, const void* b);
int CompareLinesBySizeDescending(const void* a, const void* b);
