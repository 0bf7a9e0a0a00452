/*
 * Defines a FileRecord that holds a crc and nothing else.
 */
#pragma once
class FileRecord {
 public:
  int crc;
};
