// Windows has no write to a console or pipe that is sure not to wait (a
// console waits while the user selects text in it, a pipe while its reader
// reads nothing), so standard output is written by a thread of its own: the
// loop only hands it whole printouts, and what the thread has not written
// yet still counts against kMaxPendingBytes. A console is written in UTF-16,
// so that Polish letters show whatever its code page; a pipe or a file gets
// the UTF-8 bytes, as on Linux.
#include "paper_writer.h"

#include "wide_text.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace emulator {
namespace {

// What finish() waits for the thread to write before it counts the rest.
constexpr auto kFinishWait = std::chrono::milliseconds(200);

// Shared by the loop and the writing thread, which may outlive the writer
// when standard output never takes its last printout.
struct Handover {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> printouts; // handed over, not yet begun
    std::size_t bytes = 0;             // of those
    std::size_t inFlight = 0;          // the bytes of the printout being written
    std::uint64_t lostPrintouts = 0;   // dropped by the thread: the reader has gone
    std::size_t lostBytes = 0;
    bool failed = false;
    bool ending = false; // the thread writes nothing more and counts nothing
};

bool writeAll(HANDLE out, bool console, const std::string &text) {
    if (console) {
        const std::wstring wide = wideFromUtf8(text);
        DWORD done = 0;
        return wide.empty() ||
               ::WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr);
    }
    std::size_t at = 0;
    while (at < text.size()) {
        DWORD done = 0;
        if (!::WriteFile(out, text.data() + at, static_cast<DWORD>(text.size() - at), &done,
                         nullptr) ||
            done == 0) {
            return false;
        }
        at += done;
    }
    return true;
}

void writeOut(const std::shared_ptr<Handover> &handover, HANDLE out, bool console) {
    std::unique_lock lock(handover->mutex);
    for (;;) {
        handover->wake.wait(lock, [&] { return !handover->printouts.empty() || handover->ending; });
        if (handover->ending) {
            return;
        }
        const std::string printout = std::move(handover->printouts.front());
        handover->printouts.pop_front();
        handover->bytes -= printout.size();
        handover->inFlight = printout.size();
        lock.unlock();
        const bool written = writeAll(out, console, printout);
        lock.lock();
        handover->inFlight = 0;
        if (handover->ending) {
            return;
        }
        if (!written) {
            // The reader has gone: this printout and every later one are lost.
            handover->failed = true;
            handover->lostPrintouts += 1 + handover->printouts.size();
            handover->lostBytes += printout.size() + handover->bytes;
            handover->printouts.clear();
            handover->bytes = 0;
            handover->wake.notify_all();
            return;
        }
        handover->wake.notify_all();
    }
}

} // namespace

struct PaperWriter::Output {
    std::shared_ptr<Handover> handover = std::make_shared<Handover>();
    std::thread writer;

    // Tells the thread to end; joins it unless it is held up in a write.
    // A thread left to end on its own may still be ending as the process
    // exits, and under Wine that race can crash the exit after the tally
    // (status 139): only a thread stuck on standard output is left behind.
    void stop() {
        if (!writer.joinable()) {
            return;
        }
        bool writing = false;
        {
            std::lock_guard lock(handover->mutex);
            handover->ending = true;
            writing = handover->inFlight > 0;
        }
        handover->wake.notify_all();
        if (writing) {
            writer.detach();
        } else {
            writer.join(); // it returns as soon as it sees the end
        }
    }
};

PaperWriter::PaperWriter() : output_(std::make_unique<Output>()) {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        readerGone_ = true; // no standard output: every printout is unprinted
        return;
    }
    DWORD mode = 0;
    const bool console = ::GetConsoleMode(out, &mode) != 0;
    output_->writer = std::thread(writeOut, output_->handover, out, console);
}

PaperWriter::~PaperWriter() {
    output_->stop();
}

void PaperWriter::writeSome() {
    if (!output_->writer.joinable()) {
        readerGone_ = true;
        dropPending();
        return;
    }
    Handover &handover = *output_->handover;
    std::uint64_t lostPrintouts = 0;
    std::size_t lostBytes = 0;
    {
        std::lock_guard lock(handover.mutex);
        if (!handover.failed) {
            for (std::string &printout : pending_) {
                handover.bytes += printout.size();
                handover.printouts.push_back(std::move(printout));
            }
            pending_.clear();
        }
        // What waits counts against the bound until the thread has written it.
        pendingBytes_ = handover.bytes + handover.inFlight;
        lostPrintouts = handover.lostPrintouts;
        lostBytes = handover.lostBytes;
        handover.lostPrintouts = 0;
        handover.lostBytes = 0;
        readerGone_ = readerGone_ || handover.failed;
    }
    handover.wake.notify_all();
    if (lostPrintouts > 0) {
        unprintedPrintouts_ += lostPrintouts;
        countUnprinted(lostBytes);
    }
    if (readerGone_) {
        dropPending();
    }
}

void PaperWriter::addPollFds(std::vector<pollfd> &) {}

void PaperWriter::serve(std::span<const pollfd>) {
    // Every turn of the loop: the thread's progress, and what it lost.
    writeSome();
}

void PaperWriter::finish() {
    endPrintout();
    writeSome();
    if (output_->writer.joinable()) {
        Handover &handover = *output_->handover;
        std::unique_lock lock(handover.mutex);
        handover.wake.wait_for(lock, kFinishWait, [&] {
            return handover.printouts.empty() && handover.inFlight == 0;
        });
        // What the thread has not written by now is not waited for. The one
        // it is writing may still go out; it counts as unprinted all the same.
        const bool writing = handover.inFlight > 0;
        unprintedPrintouts_ +=
            handover.printouts.size() + (writing ? 1 : 0) + handover.lostPrintouts;
        const std::size_t lost = handover.bytes + handover.inFlight + handover.lostBytes;
        const bool any = !handover.printouts.empty() || writing || handover.lostPrintouts > 0;
        handover.printouts.clear();
        handover.bytes = 0;
        handover.lostPrintouts = 0;
        handover.lostBytes = 0;
        handover.ending = true;
        lock.unlock();
        output_->stop();
        if (any) {
            countUnprinted(lost);
        }
    }
    dropPending();
}

} // namespace emulator
