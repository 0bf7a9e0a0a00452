#pragma once
class SourcePathRecord {
 public:
  int Selected = 0;
  // LastCopyDate in a comment is fine
  TimeValue LastCopyDate;
};
