/*
 * Turns the ports' running counts into text lines on standard output, at most once per interval
 * unless forced. Each drawing remembers its time and request counts, from which the next one works
 * out the rate since then. On a terminal it moves the cursor back up over its own lines and
 * rewrites them, which works only while every line stays on one row and nothing else prints in
 * between.
 */
#include "progress_view.h"

#include <cstdio>

namespace burnin {

namespace {

// A terminal is redrawn every second; a log gets its lines every five.
constexpr std::chrono::seconds kLiveEvery{1};
constexpr std::chrono::seconds kPlainEvery{5};

// Hours do not wrap at a day: 90061 s gives "25:01:01". A negative time, as when a run goes past
// its planned duration, shows as zero.
std::string clock(std::chrono::seconds s) {
    const long long total = s.count() < 0 ? 0 : s.count();
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
    return text;
}

} // namespace

// lastRequests_ takes its size from ports_, not from the moved-from parameter; ports_ is declared
// earlier and so is already filled.
ProgressView::ProgressView(std::vector<int> ports, bool live, int columns,
                           std::optional<std::int64_t> durationSeconds,
                           std::optional<std::uint64_t> requests)
    : ports_(std::move(ports)), live_(live), columns_(columns), durationSeconds_(durationSeconds),
      requests_(requests), lastRequests_(ports_.size(), 0) {}

// The receipts part appears once one has been tried, as printed out of tried: 3 printed and 1
// failed give "3/4".
std::string ProgressView::portLine(int port, const Progress &p, double rate,
                                   std::chrono::seconds elapsed, const std::string &remaining) {
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, "%.0f/s", rate);
    return "COM" + std::to_string(port) + ": " + std::to_string(p.requests) + " zapytań, " +
           std::to_string(p.positive) + " poz., " + std::to_string(p.negative()) + " neg. (TN " +
           std::to_string(p.transmitTimeouts) + ", TO " + std::to_string(p.receiveTimeouts) +
           ", ZO " + std::to_string(p.badAnswers) + ", NAK " + std::to_string(p.naks) + ", inne " +
           std::to_string(p.otherErrors) + "), " + rateText + ", " + clock(elapsed) + " / " +
           remaining +
           (p.receiptsPrinted + p.receiptsFailed
                ? ", paragony " + std::to_string(p.receiptsPrinted) + "/" +
                      std::to_string(p.receiptsPrinted + p.receiptsFailed)
                : std::string());
}

// Counts characters, not bytes: "zapytań" is 8 bytes but 7 characters, and at 6 columns it is cut
// before the two-byte letter. A width of zero or less leaves the text whole, which is how an
// unknown width, arriving as -1, is handled.
std::string ProgressView::fitted(const std::string &text, int columns) {
    if (columns <= 0) {
        return text;
    }
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is no continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 &&
            ++characters > static_cast<std::size_t>(columns)) {
            return text.substr(0, i);
        }
    }
    return text;
}

void ProgressView::update(const std::vector<Progress> &progress,
                          std::chrono::steady_clock::duration elapsed, bool force) {
    const auto every = live_ ? std::chrono::steady_clock::duration(kLiveEvery)
                             : std::chrono::steady_clock::duration(kPlainEvery);
    // The first call draws at once, since there is no earlier drawing to wait for.
    if (!force && shownOnce_ && elapsed - lastShown_ < every) {
        return;
    }
    const double interval = std::chrono::duration<double>(elapsed - lastShown_).count();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    std::string out;
    if (live_ && drawn_) {
        out += "\x1b[" + std::to_string(ports_.size()) + "A"; // back to the first port's line
    }
    for (std::size_t i = 0; i < ports_.size() && i < progress.size(); ++i) {
        // Requests since the last drawing over the seconds since then: 1200 after 1000, one second
        // later, is 200/s. The subtraction is unsigned, so a port's count must not go down between
        // calls.
        const double rate =
            interval > 0 ? static_cast<double>(progress[i].requests - lastRequests_[i]) / interval
                         : 0.0;
        lastRequests_[i] = progress[i].requests;
        std::string remaining = "-";
        if (durationSeconds_) {
            remaining = "zostało " + clock(std::chrono::seconds(*durationSeconds_) - seconds);
        } else if (requests_) {
            // The counts are unsigned, so a port past its target is held at 0 instead of wrapping.
            // A duration, when set, takes precedence over this.
            remaining =
                "zostało " +
                std::to_string(*requests_ > progress[i].requests ? *requests_ - progress[i].requests
                                                                 : 0) +
                " zapytań";
        }
        if (live_) {
            // Clears the whole row first, or a shorter line would leave the tail of the old one.
            out += "\r\x1b[2K";
        }
        const std::string line = portLine(ports_[i], progress[i], rate, seconds, remaining);
        // One column short of the width: a line that fills it wraps on some terminals.
        out += (live_ ? fitted(line, columns_ - 1) : line) + "\n";
    }
    // The whole drawing goes out in one write and is flushed, so it does not wait in the buffer.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    drawn_ = true;
    shownOnce_ = true;
    lastShown_ = elapsed;
}

} // namespace burnin
