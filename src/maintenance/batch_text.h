#pragma once
// The maintenance batch file as text: blocks of a main command line ("-" + an 8-character
// command + arguments) and its sub-lines (" " + a 7-character keyword + " " + operand). These
// functions work on the lines of the file held in memory; batch_file.h reads and rewrites the
// file itself. Batch files are small (a few blocks per job), so they are always read whole.
#include <string>
#include <vector>

namespace maintenance {

using Lines = std::vector<std::string>;

// Commands and keywords as they stand in the file.
inline constexpr const char* kCmdZipFile = "-ZipFile";
inline constexpr const char* kCmdDstPath = "-DstPath";
inline constexpr const char* kCmdUpdHist = "-UpdHist";
inline constexpr const char* kCmdDelMult = "-DelMult";
inline constexpr const char* kCmdReEmDir = "-ReEmDir";
inline constexpr const char* kKeyDelFile = " DelFile";
inline constexpr const char* kKeySrcPath = " SrcPath";
inline constexpr const char* kKeyRemInDB = " RemInDB";
inline constexpr const char* kKeyReMulDB = " ReMulDB";
inline constexpr const char* kKeyChkPres = " ChkPres";
inline constexpr const char* kKeyUpdBVol = " UpdBVol";
inline constexpr const char* kKeyDirToCh = " DirToCh";
inline constexpr const char* kKeyRetries = " Retries";

inline bool IsMainCommandLine(const std::string& line) { return !line.empty() && line[0] == '-'; }
// The line begins with `keyword` (8 characters), letters compared without case.
bool HasKeyword(const std::string& line, const char* keyword);
// The operand of a sub-line or the arguments of a main command line: the text from the 9th
// character on, leading blanks removed.
std::string OperandOf(const std::string& line);

// The first block of the file.
struct BatchBlock {
  std::string mainCommand;  // empty when the file holds no main command line
  Lines subLines;           // non-empty lines after it, without the " Retries" line
  int retryCount = 0;
  Lines traceLines;         // the lines read, in order (for the trace)
  bool covered = false;     // a -DelMult block made needless by a later one
};
BatchBlock FirstBlock(const Lines& lines);

// A "-DelMult" block is covered by a later "-DelMult" line of the file: both without a date, or
// both with one, the first not later than the second and both in the same quarterly part.
bool IsCoveredDelMult(const std::string& first, const std::string& later);

// The file after the first block was done: the first block and the lines before it removed
// (with `returnBlock` the block appended again, " Retries" + a count above 0 directly after its
// main command line). Empty lines are dropped. `returned` receives the lines of the returned block.
Lines RewriteAfterFirstBlock(const Lines& lines, bool returnBlock, int newRetryCount, Lines* returned);

}  // namespace maintenance
