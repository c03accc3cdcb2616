/*
 * Gathers what the printer model prints until a flush, then queues it whole for standard output or
 * counts it as unprinted.
 */
#include "paper_writer.h"

namespace emulator {

PaperWriter::Printout::int_type PaperWriter::Printout::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        writer_.current_ += traits_type::to_char_type(c);
    }
    return traits_type::not_eof(c);
}

std::streamsize PaperWriter::Printout::xsputn(const char *text, std::streamsize count) {
    writer_.current_.append(text, static_cast<std::size_t>(count));
    return count;
}

int PaperWriter::Printout::sync() {
    writer_.endPrintout();
    return 0;
}

void PaperWriter::endPrintout() {
    if (current_.empty()) {
        return;
    }
    if (readerGone_ || pendingBytes_ + current_.size() > kMaxPendingBytes) {
        ++unprintedPrintouts_;
        countUnprinted(current_.size());
    } else {
        // Added before the move, after which the size of current_ can no longer be relied on.
        pendingBytes_ += current_.size();
        pending_.push_back(std::move(current_));
    }
    current_.clear();
    writeSome();
}

void PaperWriter::countUnprinted(std::size_t bytes) {
    unprintedBytes_ += bytes;
    if (unprintedWatch_) {
        unprintedWatch_(unprintedPrintouts_);
    }
}

void PaperWriter::dropPending() {
    if (pending_.empty()) {
        return;
    }
    // pendingBytes_ still holds the front printout's full size while it is partly written: with
    // 100 bytes pending and 30 written, 70 are lost.
    const std::size_t lost = pendingBytes_ - frontWritten_;
    unprintedPrintouts_ += pending_.size();
    pending_.clear();
    pendingBytes_ = 0;
    frontWritten_ = 0;
    countUnprinted(lost);
}

} // namespace emulator
