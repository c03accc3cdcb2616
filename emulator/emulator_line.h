// The printer's end of the serial line: the tty given with --device (locked as
// the library locks a port, raw, at its speed), or a new pseudo-terminal whose
// slave side is held open so that it lives between the library's opens; and,
// with --link, the symbolic link to it. Whatever it made goes with it: the
// link is removed and the descriptors closed.
#pragma once

#include "line_loop.h"
#include "options.h"

#include <memory>
#include <string>

namespace emulator {

class EmulatorLine final : public LineEnd {
  public:
    // Nothing, with the reason on stderr, when the line cannot be had.
    static std::unique_ptr<EmulatorLine> open(const Options &options);
    ~EmulatorLine() override;
    EmulatorLine(const EmulatorLine &) = delete;
    EmulatorLine &operator=(const EmulatorLine &) = delete;

    // The printer's side: read and written by the line loop.
    LineHandle fd() const override { return static_cast<LineHandle>(lineFd_); }
    ssize_t write(std::span<const std::uint8_t> bytes) override;
    // A tty's far end may open it again.
    HangUp hangUp() override { return HangUp::Stays; }
    // The tty the library opens.
    std::string name() const override { return devicePath_; }

  private:
    EmulatorLine() = default;
    bool openDevice(const std::string &path, int baud);
    bool openPseudoTerminal();
    bool makeLink(const std::string &linkPath);

    int lineFd_ = -1;
    int slaveFd_ = -1;
    std::string devicePath_;
    std::string linkPath_; // the link made, removed at the end
};

} // namespace emulator
