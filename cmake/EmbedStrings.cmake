# Joins the string-table files IN (a list) into one C++ source OUT holding the raw text.
set(text "")
foreach(f ${IN})
  file(READ ${f} part)
  string(APPEND text "${part}\n")
endforeach()
file(WRITE ${OUT} "// Generated from resources/strings/*.txt\nextern const char* const kTalvoStringTableText;\nconst char* const kTalvoStringTableText = R\"TALVOSTRINGS(${text})TALVOSTRINGS\";\n")
