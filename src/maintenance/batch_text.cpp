/*
 * Works on the lines of a batch file held in memory and touches no file itself. FirstBlock picks
 * out the block to perform next; RewriteAfterFirstBlock gives the lines that remain once it was
 * handled. Both find the block with FirstMainLine and BlockEnd, so the block removed is the one
 * that was read, as long as both get the same lines.
 */
#include "maintenance/batch_text.h"

#include <set>

#include "base/date_texts.h"
#include "base/numbers.h"
#include "base/text_helpers.h"
#include "catalog/database_names.h"

namespace maintenance {
namespace {

std::string TrimLeadingBlanks(const std::string& text, size_t from) {
  if (from >= text.size()) return std::string();
  size_t start = text.find_first_not_of(' ', from);
  return start == std::string::npos ? std::string() : text.substr(start);
}

// The lines of the block that starts at `start` (its main command line) up to the next main
// command line: the index after it.
size_t BlockEnd(const Lines& lines, size_t start) {
  size_t i = start + 1;
  while (i < lines.size() && !IsMainCommandLine(lines[i])) ++i;
  return i;
}

size_t FirstMainLine(const Lines& lines) {
  size_t i = 0;
  while (i < lines.size() && !IsMainCommandLine(lines[i])) ++i;
  return i;
}

}  // namespace

bool HasKeyword(const std::string& line, const char* keyword) {
  return line.size() >= 8 && StartsWithNoCase(line.c_str(), keyword);
}

std::string OperandOf(const std::string& line) { return TrimLeadingBlanks(line, 8); }

// The dates are compared as text, which orders them rightly only while they stand year first with
// fixed widths. A block without a date and one with a date do not cover each other, and a negative
// part index counts as no match, even when both are negative.
bool IsCoveredDelMult(const std::string& first, const std::string& later) {
  std::string a = TrimLeadingBlanks(first, 9);
  std::string b = TrimLeadingBlanks(later, 9);
  if (a.empty() && b.empty()) return true;
  if (a.empty() || b.empty() || a > b) return false;
  int partA = GetDataBasePartIndex(ParseDate(a.c_str()));
  int partB = GetDataBasePartIndex(ParseDate(b.c_str()));
  return partA >= 0 && partA == partB;
}

BatchBlock FirstBlock(const Lines& lines) {
  BatchBlock block;
  size_t start = FirstMainLine(lines);
  if (start == lines.size()) return block;
  block.mainCommand = lines[start];
  block.traceLines.push_back(lines[start]);
  size_t end = BlockEnd(lines, start);
  for (size_t i = start + 1; i < end; ++i) {
    if (lines[i].empty()) continue;
    block.traceLines.push_back(lines[i]);
    if (HasKeyword(lines[i], kKeyRetries)) {
      block.retryCount = ParseIntStrAt(lines[i].c_str(), 8);
    } else {
      block.subLines.push_back(lines[i]);
    }
  }
  if (StartsWithNoCase(block.mainCommand.c_str(), kCmdDelMult)) {
    // The search starts behind the block, so a block cannot cover itself.
    for (size_t i = end; i < lines.size(); ++i) {
      if (StartsWithNoCase(lines[i].c_str(), kCmdDelMult) && IsCoveredDelMult(block.mainCommand, lines[i])) {
        block.covered = true;
        break;
      }
    }
  }
  return block;
}

Lines RewriteAfterFirstBlock(const Lines& lines, bool returnBlock, int newRetryCount, Lines* returned) {
  Lines out;
  Lines back;
  size_t start = FirstMainLine(lines);
  size_t end = start < lines.size() ? BlockEnd(lines, start) : start;
  if (returnBlock && start < lines.size()) {
    back.push_back(lines[start]);
    // A count of 0 writes no line; FirstBlock then reads the block back with retryCount 0.
    if (newRetryCount > 0) back.push_back(std::string(kKeyRetries) + " " + std::to_string(newRetryCount));
    // The old count is left out, so the returned block holds one " Retries" line at most.
    for (size_t i = start + 1; i < end; ++i)
      if (!lines[i].empty() && !HasKeyword(lines[i], kKeyRetries)) back.push_back(lines[i]);
  }
  for (size_t i = end; i < lines.size(); ++i)
    if (!lines[i].empty()) out.push_back(lines[i]);
  out.insert(out.end(), back.begin(), back.end());
  if (returned) *returned = back;
  return out;
}

}  // namespace maintenance
