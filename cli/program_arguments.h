#pragma once

#include <string>
#include <vector>

namespace tonquel::cli {

// The command line as UTF-8 texts, in the argc/argv form the parser takes.
class ProgramArguments {
 public:
  ProgramArguments(int argc, char** argv);
  ProgramArguments(const ProgramArguments&) = delete;
  ProgramArguments& operator=(const ProgramArguments&) = delete;

  int count() const { return static_cast<int>(texts_.size()); }
  char** values() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// The arguments as UTF-8. On POSIX systems they are argv's bytes; Windows hands argv over in
// the ANSI code page, which loses every letter outside it, so they are read anew from the wide
// command line there.
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace tonquel::cli
