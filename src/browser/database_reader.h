#pragma once
// Reads a backup database part into the version index. The file is parsed without the index
// lock into staged batches (header lists, directories, files, versions, presence ranges); each
// batch is then merged under the exclusive lock, line by line in file order, with the same
// result as reading straight into the index.
//
// Normal mode: every version of every entry is taken. Medium mode (the context names a medium):
// only the primary versions of one backup date, put on that medium.
#include <cstddef>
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

// The same in two steps, so that a part can be parsed on another thread while the index takes
// what is parsed of it so far: ParseDataBase reads the part without touching the index and hands
// its lines over in batches of kStagedBatchLines; MergeDataBase puts each batch into the index
// as soon as it is there (each under a lock of its own), with the rules of LoadDataBase, until
// the parse has ended. The parse uses the context's messages, counts, progress and stop flag;
// the merge its node and medium. Both return FALSE when the part's header cannot be read.
inline constexpr size_t kStagedBatchLines = size_t{1} << 16;
struct StagedDataBase;
struct StagedDataBaseDeleter {
  void operator()(StagedDataBase* part) const;
};
using StagedDataBasePtr = std::unique_ptr<StagedDataBase, StagedDataBaseDeleter>;
StagedDataBasePtr MakeStagedDataBase();
bool ParseDataBase(CInFile& file, ReaderContext& ctx, StagedDataBase& part);
bool MergeDataBase(VersionIndex& index, StagedDataBase& part, ReaderContext& ctx, const MyCString& date,
                   bool currentPart);
