#include "browser/part_reads.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "catalog/database_part_search.h"

namespace {

// Parts parsed ahead of the one the index takes: each costs a thread and the staged part's
// memory (about a tenth of what the index keeps of it) until it is merged.
size_t PartsParsedAhead() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
}

void StartParse(PartRead& read) {
  const auto parse = [&read] { ParseDataBase(*read.In, read.Ctx, *read.Staged); };
  try {
    read.Parsed = std::async(std::launch::async, parse);
  } catch (const std::system_error&) {
    read.Parsed = std::async(std::launch::deferred, parse);  // no thread to be had: parsed when merged
  }
}

}  // namespace

std::unique_ptr<CInFile> OpenDataBasePart(const MyCString& dir, int part, MyCString& path) {
  int found = part;
  BOOL zip = FALSE;
  const MyCString name = GetDataBaseFilePath(dir, found, zip);
  if (name.IsEmpty() || found != part) return nullptr;
  auto in = std::make_unique<CInFile>();
  path = dir + name;
  if (!in->Init(path)) return nullptr;
  return in;
}

PartReads::~PartReads() {
  for (auto& read : parts_)
    if (read->Parsed.valid()) read->Parsed.wait();
}

void PartReads::Add(int part, std::unique_ptr<CInFile> in, const ReaderContext& ctx, const MyCString& path) {
  auto read = std::make_unique<PartRead>();
  read->Part = part;
  read->In = std::move(in);
  read->Ctx = ctx;
  read->Ctx.PartPath = path;
  if (read->Ctx.Messages) read->Ctx.Messages = &read->Messages;
  parts_.push_back(std::move(read));
}

ULONGLONG PartReads::Bytes() const {
  ULONGLONG bytes = 0;
  for (const auto& read : parts_) bytes += read->In->GetSize();
  return bytes;
}

bool PartReads::MergeInOrder(const std::function<bool(size_t)>& stopBefore, const std::function<bool(PartRead&)>& merge,
                             StringArray* messages, int* skipped) {
  const size_t ahead = PartsParsedAhead();
  for (size_t i = 0; i < parts_.size() && i < ahead; ++i) StartParse(*parts_[i]);
  bool any = false;
  for (size_t i = 0; i < parts_.size(); ++i) {
    if (stopBefore(i)) break;
    PartRead& read = *parts_[i];
    if (read.Parsed.wait_for(std::chrono::seconds(0)) == std::future_status::deferred) read.Parsed.wait();
    // The merge takes the part's lines batch by batch while the parse goes on; the parse's
    // messages and counts are taken once it has ended, so they stand in part order.
    any = merge(read) || any;
    read.Parsed.get();
    read.In->Close();
    if (messages)
      for (int k = 0; k < read.Messages.GetCount(); ++k) messages->Add(read.Messages.GetAt(k));
    if (skipped) *skipped += read.Ctx.SkippedLines;
    // The next part's parse starts once this part's staging is given back: it takes over its
    // pages instead of fresh ones.
    read.Staged.reset();
    if (i + ahead < parts_.size() && !stopBefore(i + 1)) StartParse(*parts_[i + ahead]);
  }
  // A stop leaves parts unmerged: their parses end (a user stop ends them early) before the
  // staging goes back.
  for (auto& read : parts_)
    if (read->Parsed.valid()) read->Parsed.wait();
  return any;
}
