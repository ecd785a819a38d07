// vsk_manpage IN OUT: writes the manual page IN to OUT with %CODEPAGES%
// replaced by the code pages --codepage takes, from the one table of names
// the programs use, so the manual never lists another set.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/codepage.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vsk_manpage IN OUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::cerr << "vsk_manpage: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::vector<std::string> names = vsk::CodePageNames();
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
    list += "\\fB" + names[i] + "\\fR";
    if (i == 0) list += " (the default)";
  }
  std::string page = text.str();
  const std::string mark = "%CODEPAGES%";
  for (std::size_t at; (at = page.find(mark)) != std::string::npos;) page.replace(at, mark.size(), list);
  std::ofstream out(argv[2], std::ios::binary);
  out << page;
  out.close();
  if (!out) {
    std::cerr << "vsk_manpage: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
