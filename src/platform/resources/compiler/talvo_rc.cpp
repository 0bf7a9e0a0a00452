// talvo_rc: checks the dialog templates and menus of resources/ and writes the C++ source that
// carries them into the programs.
//   talvo_rc <output.cpp> [--dialogs <file>...] [--menus <file>...]
// Every fault is reported as "<file>:<line>: <what>"; any fault fails the run (exit code 1)
// and no output is written.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/resources/templates.h"

namespace {

using platform::resources::ResourceIdFromFileName;

// One file named on the command line; id stays 0 until Check takes it from the file name.
struct Input {
  std::string path;
  UINT id = 0;
  std::string text;
};

// Turns bytes into a C++ string literal. A line feed is written as an escape, after which the
// literal is closed and reopened on the next line, relying on the compiler to join adjacent
// literals. The loop variable is unsigned so that bytes from 0x80 up don't become negative.
std::string Escaped(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n\"\n    \"";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      // Always three octal digits: an octal escape ends after three, so a digit that follows in
      // the text can't be drawn into it. Byte 0xC3 becomes \303.
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Parses only to find faults: the parsed template is dropped and the raw text is what gets
// embedded. The id is looked at only after a good parse, so a file reports one fault at a time.
bool Check(const std::string& kind, Input& in, std::string* error) {
  std::ifstream file(in.path, std::ios::binary);
  if (!file) {
    *error = in.path + ":0: cannot be read";
    return false;
  }
  std::ostringstream all;
  all << file.rdbuf();
  in.text = all.str();
  bool ok = false;
  if (kind == "dialogs") {
    platform::resources::DialogTemplate t;
    ok = platform::resources::ParseDialogTemplate(in.text, in.path, &t, error);
  } else {
    platform::resources::MenuTemplate t;
    ok = platform::resources::ParseMenuTemplate(in.text, in.path, &t, error);
  }
  if (ok && !ResourceIdFromFileName(in.path, &in.id)) {
    *error = in.path + ":0: the file name must be the resource id (1 to 65535, no leading zero)";
    ok = false;
  }
  return ok;
}

void WriteTable(std::ostream& out, const char* name, const std::vector<Input>& inputs) {
  // A const array at namespace scope has internal linkage in C++; the extern declaration before it
  // lets other sources link to it.
  out << "extern const TalvoEmbeddedResource " << name << "[];\n";
  out << "const TalvoEmbeddedResource " << name << "[] = {\n";
  for (const Input& in : inputs) {
    const size_t slash = in.path.find_last_of('/');
    out << "  {" << in.id << ", " << Escaped(in.path.substr(slash == std::string::npos ? 0 : slash + 1)) << ",\n    "
        << Escaped(in.text) << "},\n";
  }
  // The end mark for readers of the table. Id 0 can't be a real entry, and an empty list still
  // gives a valid array.
  out << "  {0, nullptr, nullptr}};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: talvo_rc <output.cpp> [--dialogs <file>...] [--menus <file>...]\n");
    return 2;
  }
  std::map<std::string, std::vector<Input>> inputs{{"dialogs", {}}, {"menus", {}}};
  std::string kind;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dialogs" || arg == "--menus") {
      kind = arg.substr(2);
    } else if (kind.empty()) {
      std::fprintf(stderr, "talvo_rc: %s: say --dialogs or --menus first\n", arg.c_str());
      return 2;
    } else {
      inputs[kind].push_back({arg, 0, {}});
    }
  }
  int faults = 0;
  for (auto& [k, list] : inputs) {
    // Made anew for each kind, so a dialog and a menu may share an id.
    std::map<UINT, std::string> seen;
    for (Input& in : list) {
      std::string error;
      if (!Check(k, in, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        ++faults;
      } else if (!seen.emplace(in.id, in.path).second) {
        std::fprintf(stderr, "%s:0: a second file for id %u (also %s)\n", in.path.c_str(), in.id, seen[in.id].c_str());
        ++faults;
      }
    }
  }
  if (faults) {
    std::fprintf(stderr, "talvo_rc: %d faulty resource file%s\n", faults, faults == 1 ? "" : "s");
    return 1;
  }
  // Opened only once every input has passed, because truncating would destroy the output of an
  // earlier run.
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Written by talvo_rc from resources/dialogs and resources/menus.\n"
      << "struct TalvoEmbeddedResource {\n  unsigned id;\n  const char* file;\n  const char* text;\n};\n";
  WriteTable(out, "kTalvoDialogTemplates", inputs["dialogs"]);
  WriteTable(out, "kTalvoMenuTemplates", inputs["menus"]);
  // Closing flushes the buffer, so a failed last write shows in the stream state tested next.
  out.close();
  return out ? 0 : 1;
}
