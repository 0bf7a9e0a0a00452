#pragma once
// Reads a backup database part into the version index. The file is parsed without the index
// lock into a staged batch (header lists, directories, files, versions, presence ranges); the
// batch is then merged under the exclusive lock, line by line in file order, with the same
// result as reading straight into the index.
//
// Normal mode: every version of every entry is taken. Medium mode (the context names a medium):
// only the primary versions of one backup date, put on that medium.
#include <memory>

#include "base/mycstring.h"
#include "browser/reader_support.h"
#include "fileio/text_files.h"

// The source path named in the header (without trailing backslash); empty when the file is no
// database or names none.
MyCString GetDataBaseSourcePath(CInFile& file);

// Reads the header into the context's database node: media paths (unless `skipMedia`),
// primary-backup lines and full-backup dates, copy-run lines (`replaceLists` replaces the
// lists, else they are filled only when empty). The format number, -1 when the file cannot be
// rewound or its first line is too short; the file stands after the "# Files:" line.
int LoadDataBaseHeader(VersionIndex& index, CInFile& file, ReaderContext& ctx, bool skipMedia, bool replaceLists);

// Reads the whole part. `date` ("yyyy-mm-dd") is the backup date taken in the medium mode;
// `currentPart` (the part of today) inserts every version and replaces the header lists, else
// versions go through the append rule and the lists are filled only when empty.
void LoadDataBase(VersionIndex& index, CInFile& file, ReaderContext& ctx, const MyCString& date, bool currentPart);

// The same in two steps, so that parts can be parsed on other threads while the index takes
// another: ParseDataBase reads the part without touching the index (null when its header cannot
// be read), MergeDataBase puts it into the index with the rules of LoadDataBase. The parse uses
// the context's messages, counts, progress and stop flag; the merge its node and medium.
struct StagedDataBase;
struct StagedDataBaseDeleter {
  void operator()(StagedDataBase* part) const;
};
using StagedDataBasePtr = std::unique_ptr<StagedDataBase, StagedDataBaseDeleter>;
StagedDataBasePtr ParseDataBase(CInFile& file, ReaderContext& ctx);
void MergeDataBase(VersionIndex& index, const StagedDataBase& part, ReaderContext& ctx, const MyCString& date,
                   bool currentPart);
