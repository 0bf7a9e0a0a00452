#pragma once
// One table of damaged and edge entry lines (format 2) that every reader and rewriter of database
// parts is run through: each damaged piece costs only itself, the good versions stay.
#include <cstddef>
#include <string>
#include <vector>

struct DamagedEntryCase {
  std::string line;      // as found in a part (level 0, below the root)
  std::string name;      // the file's name
  size_t versions;       // the good versions the line holds
  std::string repaired;  // the line written back
  const char* what;      // the damage left out (one piece), null for none
};

inline const std::vector<DamagedEntryCase>& DamagedEntryLines() {
  static const std::vector<DamagedEntryCase> cases = {
      {"0good.txt||1a2b,5|*260301:0900>260301|*260302:0900>260302Z3?260301-260302", "good.txt", 2,
       "0good.txt||1a2b,5|*260301:0900>260301|*260302:0900>260302Z3?260301-260302", nullptr},
      // A flipped byte in a version mark: only that version goes.
      {"0mark.txt||,5|*260301:0900>260301|4294967308,260303:0900>260303|*260302:0900>260302", "mark.txt", 2,
       "0mark.txt||,5|*260301:0900>260301|*260302:0900>260302", "version mark out of range"},
      {"0zip.txt||,5|*260301:0900>260301|*260302:0900>260302Z99999", "zip.txt", 1,
       "0zip.txt||,5|*260301:0900>260301", "ZIP part number out of range"},
      // A size or CRC beyond its range costs that number, never the versions.
      {"0size.txt||1a2b,99999999999999999999|*260301:0900>260301", "size.txt", 1,
       "0size.txt||1a2b,|*260301:0900>260301", "size out of range"},
      {"0crc.txt||1a2b3c4d5e,5|*260301:0900>260301", "crc.txt", 1, "0crc.txt||,5|*260301:0900>260301",
       "CRC out of range"},
      {"0gt.txt||,5|*260301:0900 260301|*260302:0900>260302", "gt.txt", 1, "0gt.txt||,5|*260302:0900>260302",
       "version damaged"},
      // A 'Z' without digits names no part; a '?' inside a name is the name's.
      {"0z.txt||,5|*260301:0900>260301Z", "z.txt", 1, "0z.txt||,5|*260301:0900>260301Z", nullptr},
      {"0a?b.txt||,5|*260301:0900>260301?260301-260301", "a?b.txt", 1,
       "0a?b.txt||,5|*260301:0900>260301?260301-260301", nullptr},
      {"0hist.txt||,5|*260301:0900>260301?2603", "hist.txt", 1, "0hist.txt||,5|*260301:0900>260301",
       "presence history damaged"},
  };
  return cases;
}
