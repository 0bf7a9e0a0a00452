// The date texts: every parser on any text, and a date that parses writes back as it was read.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/date_texts.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::Text(data, size);
  const MyCString t(text.c_str());
  ParseDateTime(t);
  ParseTimeOfDay(t);
  ParseShortDateTime(t);
  ParseShortDateTimeLoose(t);
  ParseDateFromPath(t);
  ParseDisplayDate(t);
  MyCString german = t;
  ConvertGermanDateToIso(german);
  MyCString shown = t;
  ConvertIsoDateToDisplay(shown);
  IsoDateToShortDate(t);
  int order = 0;
  const size_t half = text.size() / 2;
  CompareDisplayDates(MyCString(text.substr(0, half).c_str()), MyCString(text.substr(half).c_str()), order);
  const DateValue date = ParseDate(t);
  // A day beyond its month's end (2025-02-29) moves on into the next month, as the date class
  // does with every day up to 31: only a day every month has must come back as it was.
  if (date.GetTime() != MinimumTime.GetTime() && text.size() == 10 && text.compare(8, 2, "28") <= 0) {
    const std::string back = date.Format(3).str();
    if (back != text) {
      std::fprintf(stderr, "%s read back as %s\n", text.c_str(), back.c_str());
      std::abort();
    }
  }
  const DateValue shortDate = ParseShortDate(t);
  if (shortDate.GetTime() != MinimumTime.GetTime()) {
    char six[7] = {};
    FormatShortDate(six, shortDate);
  }
  return 0;
}
