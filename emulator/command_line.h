// The program's arguments in UTF-8, as the options and the messages take
// them: as they come on POSIX (command_line_posix.cpp); on Windows from the
// command line in UTF-16 (command_line_windows.cpp), since main's argv is in
// the ANSI code page, which cannot hold every path.
#pragma once

#include <string>
#include <vector>

namespace emulator {

class CommandLine {
  public:
    CommandLine(int argc, char **argv);

    int argc() const { return static_cast<int>(pointers_.size()) - 1; }
    // NULL-terminated, as main's argv.
    char **argv() { return pointers_.data(); }

  private:
    void point() {
        pointers_.clear();
        for (std::string &argument : arguments_) {
            pointers_.push_back(argument.data());
        }
        pointers_.push_back(nullptr);
    }

    std::vector<std::string> arguments_;
    std::vector<char *> pointers_;
};

} // namespace emulator
