// The printer's paper: the printouts written to standard output without ever
// waiting on it. The paper is a record, not the printer's heartbeat: a reader
// that is slow, stopped or gone must not stop the line or the control channel.
// Printouts wait in a bounded buffer while standard output takes nothing; one
// that does not fit, and everything once the reader has gone, is counted as
// unprinted instead. What is portable is in paper_writer.cpp; standard output
// is written in paper_writer_posix.cpp (a description that does not block)
// or paper_writer_windows.cpp (a thread of its own, which may wait on the
// console).
#pragma once

#include "line_loop.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace emulator {

class PaperWriter final : public SideChannel {
  public:
    // At most this much waits for standard output; a printout that would
    // pass it is not printed.
    static constexpr std::size_t kMaxPendingBytes = 256 * 1024;

    // Writes to standard output. POSIX: through a description of its own
    // that never blocks, so that the flags of the one the shell shares stay
    // as they are. Windows: from a thread of its own.
    PaperWriter();
    ~PaperWriter() override;
    PaperWriter(const PaperWriter &) = delete;
    PaperWriter &operator=(const PaperWriter &) = delete;

    // What the printer model prints to; every flush ends one printout.
    std::ostream &stream() { return stream_; }

    void addPollFds(std::vector<pollfd> &fds) override;
    void serve(std::span<const pollfd> fds) override;

    // Writes what standard output takes right now and counts the rest as
    // unprinted: the emulator is ending and waits for no reader.
    void finish();

    std::uint64_t unprintedPrintouts() const { return unprintedPrintouts_; }
    std::uint64_t unprintedBytes() const { return unprintedBytes_; }
    // Called with the count of unprinted printouts each time it grows.
    using UnprintedWatch = std::function<void(std::uint64_t printouts)>;
    void watchUnprinted(UnprintedWatch watch) { unprintedWatch_ = std::move(watch); }

  private:
    // Collects one printout; sync() hands it to the writer.
    class Printout final : public std::streambuf {
      public:
        explicit Printout(PaperWriter &writer) : writer_(writer) {}

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char *text, std::streamsize count) override;
        int sync() override;

      private:
        PaperWriter &writer_;
    };

    void endPrintout();
    void writeSome();
    void countUnprinted(std::size_t bytes);
    // Counts everything still waiting as unprinted and forgets it.
    void dropPending();

    // Standard output as the platform writes it.
    struct Output;
    std::unique_ptr<Output> output_;
    bool readerGone_ = false;         // standard output failed: nothing more is printed
    std::string current_;             // the printout being made
    std::deque<std::string> pending_; // whole printouts not yet written
    std::size_t pendingBytes_ = 0;
    std::size_t frontWritten_ = 0; // of pending_.front()
    std::uint64_t unprintedPrintouts_ = 0;
    std::uint64_t unprintedBytes_ = 0;
    UnprintedWatch unprintedWatch_;
    Printout buffer_{*this};
    std::ostream stream_{&buffer_};
};

} // namespace emulator
