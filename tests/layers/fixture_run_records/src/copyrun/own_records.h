#pragma once
class VersionRecord;  // a declaration is fine
class FileRecord {
 public:
  int crc;
};
