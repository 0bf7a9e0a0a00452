#pragma once
// A set of database parts read into the index side by side: each is opened and checked in part
// order, parsed on a thread of its own a few parts ahead, and merged in the order it was added
// while it is parsed, so the index and the messages come out as when the parts were read one by
// one. The full read of a source, the read of one folder and the first read of the folders alone
// all go through it.
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "base/arrays.h"
#include "browser/database_reader.h"
#include "fileio/text_files.h"

struct PartRead {
  int Part = -1;
  std::unique_ptr<CInFile> In;
  ReaderContext Ctx;
  StringArray Messages;
  StagedDataBasePtr Staged = MakeStagedDataBase();
  std::future<void> Parsed;
};

// Opens part `part` of the database folder `dir` (with a trailing backslash): null when that part
// is not there or does not open. `path` is the part's file.
std::unique_ptr<CInFile> OpenDataBasePart(const MyCString& dir, int part, MyCString& path);

class PartReads {
 public:
  PartReads() = default;
  // Parses started and not merged end before their files close.
  ~PartReads();
  PartReads(const PartReads&) = delete;
  PartReads& operator=(const PartReads&) = delete;

  // A part to read with its own context; a context with messages gets the part's own list, which
  // joins the read's messages in part order.
  void Add(int part, std::unique_ptr<CInFile> in, const ReaderContext& ctx, const MyCString& path);
  bool Empty() const { return parts_.empty(); }
  ULONGLONG Bytes() const;

  // Hands each part to `merge` in order while it is parsed; once its parse has ended, its messages
  // are added to `messages` and its left-out lines to `skipped` (either may be null). `stopBefore(i)`
  // ends the merging before part i; no parse starts after a stop, and every parse started has
  // ended on return. TRUE when a merge answered TRUE.
  bool MergeInOrder(const std::function<bool(size_t)>& stopBefore, const std::function<bool(PartRead&)>& merge,
                    StringArray* messages, int* skipped);

 private:
  std::vector<std::unique_ptr<PartRead>> parts_;
};
