/*
 * Rebuilds the arguments from the process's UTF-16 command line, falling back to main's argv when
 * that cannot be split.
 */
#include "command_line.h"

#include "wide_text.h"

#include <windows.h>

#include <shellapi.h>

namespace emulator {

CommandLine::CommandLine(int argc, char **argv) {
    int count = 0;
    wchar_t **wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        arguments_.assign(argv, argv + argc); // as the C runtime has them
    } else {
        for (int i = 0; i < count; ++i) {
            arguments_.push_back(utf8FromWide(wide[i]));
        }
        ::LocalFree(wide);
    }
    // Last, since growing arguments_ may move the strings and invalidate pointers into them.
    point();
}

} // namespace emulator
