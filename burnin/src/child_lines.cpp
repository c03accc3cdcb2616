/*
 * Carries one port's report as text: reportLines and progressLine write the lines, and
 * ChildLineReader::take reads them back. The two sides agree only by the order and number of the
 * words, so a field added to a line has to be added on both. take collects a report in pending_
 * from "open" on and copies it to report_ at "end", so a reader of report() sees whole reports
 * only. Progress lines go to progress_ and leave the report being read alone. After "done" no
 * further line is accepted.
 */
#include "child_lines.h"

#include "text/hex_text.h"
#include "text/whole_number.h"

#include <span>

namespace burnin {

namespace {

// Splits at single blanks: two in a row give an empty word between them, a trailing one gives
// nothing, and an empty line gives no words. The words are views into the line and must not
// outlive it.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    while (!line.empty()) {
        const std::size_t blank = line.find(' ');
        out.push_back(line.substr(0, blank));
        if (blank == std::string_view::npos) {
            break;
        }
        line.remove_prefix(blank + 1);
    }
    return out;
}

std::string hex(std::string_view text) {
    // An empty text still has to fill its place, because take counts the words of the line; unhex
    // turns the dash back into an empty text.
    if (text.empty()) {
        return "-";
    }
    return hex_text::toHex(
        std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
}

std::optional<std::string> unhex(std::string_view text) {
    if (text == "-") {
        return std::string();
    }
    const auto bytes = hex_text::fromHex(text);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::uint64_t> number(std::string_view text) {
    return whole_number::parse<std::uint64_t>(text);
}

// "NAME=VALUE" as two numbers.
bool pair(std::string_view word, std::uint64_t &name, std::uint64_t &value) {
    // Both halves must be numbers: "21=7" gives 21 and 7, while "21=" or "21" gives false and
    // leaves name and value untouched.
    const std::size_t mark = word.find('=');
    if (mark == std::string_view::npos) {
        return false;
    }
    const auto n = number(word.substr(0, mark));
    const auto v = number(word.substr(mark + 1));
    if (!n || !v) {
        return false;
    }
    name = *n;
    value = *v;
    return true;
}

// Lines of a head and pairs, cut where they would outgrow the bound.
void appendPairs(std::vector<std::string> &lines, const std::string &head,
                 const std::vector<std::string> &pairs) {
    // Every line repeats the head, so the reader can take each on its own: it sets the head's
    // numbers again and adds the pairs. With no pairs the head alone is still sent.
    std::string line = head;
    for (const std::string &word : pairs) {
        // The 1 is the blank before the word. The bound covers the line without its line end.
        if (line.size() + 1 + word.size() > kMaxLineBytes) {
            lines.push_back(line);
            line = head;
        }
        line += ' ';
        line += word;
    }
    lines.push_back(line);
}

} // namespace

Progress progressOf(const PortReport &report) {
    // Filled by position, so the order here must stay that of the fields in Progress.
    return {report.requests,        report.positive,        report.transmitTimeouts,
            report.receiveTimeouts, report.badAnswers,      report.naks,
            report.otherErrors,     report.receiptsPrinted, report.receiptsFailed};
}

std::string progressLine(const Progress &p) {
    return "progress " + std::to_string(p.requests) + ' ' + std::to_string(p.positive) + ' ' +
           std::to_string(p.transmitTimeouts) + ' ' + std::to_string(p.receiveTimeouts) + ' ' +
           std::to_string(p.badAnswers) + ' ' + std::to_string(p.naks) + ' ' +
           std::to_string(p.otherErrors) + ' ' + std::to_string(p.receiptsPrinted) + ' ' +
           std::to_string(p.receiptsFailed);
}

std::vector<std::string> reportLines(const PortReport &r) {
    // Texts are cut well below the line's bound: a device name or an error
    // text is never that long, and a line must never outgrow it.
    constexpr std::size_t kMaxText = 1000;
    std::vector<std::string> lines;
    // At two hex digits a byte, two texts of 1000 bytes take 4000 characters, which leaves 96 of
    // the 4096 for the word, the result and the blanks.
    lines.push_back("open " + std::to_string(r.openResult) + ' ' +
                    hex(std::string_view(r.device).substr(0, kMaxText)) + ' ' +
                    hex(std::string_view(r.openError).substr(0, kMaxText)));
    lines.push_back("counts " + std::to_string(r.requests) + ' ' + std::to_string(r.positive) +
                    ' ' + std::to_string(r.negative) + ' ' + std::to_string(r.transmitTimeouts) +
                    ' ' + std::to_string(r.receiveTimeouts) + ' ' + std::to_string(r.badAnswers) +
                    ' ' + std::to_string(r.naks) + ' ' + std::to_string(r.otherErrors) + ' ' +
                    std::to_string(r.statusChanges) + ' ' +
                    (r.lastStatus ? std::to_string(*r.lastStatus) : std::string("-")) + ' ' +
                    std::to_string(r.receiptsPrinted) + ' ' + std::to_string(r.receiptsFailed));
    std::vector<std::string> pairs;
    // Only codes that occurred are sent; the reader starts from a zeroed report, so a code left
    // out reads as 0.
    for (std::size_t code = 0; code < r.resultCounts.size(); ++code) {
        if (r.resultCounts[code] != 0) {
            pairs.push_back(std::to_string(code) + '=' + std::to_string(r.resultCounts[code]));
        }
    }
    appendPairs(lines, "results", pairs);
    pairs.clear();
    for (std::size_t bucket = 0; bucket < AnswerTimes::kBucketCount; ++bucket) {
        if (r.answerTimes.counts[bucket] != 0) {
            pairs.push_back(std::to_string(bucket) + '=' +
                            std::to_string(r.answerTimes.counts[bucket]));
        }
    }
    appendPairs(lines,
                "times " + std::to_string(r.answerTimes.count) + ' ' +
                    std::to_string(r.answerTimes.minMicroseconds) + ' ' +
                    std::to_string(r.answerTimes.maxMicroseconds),
                pairs);
    // Has to come before the "minute" lines, since the reader drops the stretches it holds when it
    // gets this one.
    lines.push_back("minutes " + std::to_string(r.timeline.bucketSeconds));
    for (std::size_t i = 0; i < r.timeline.buckets.size(); ++i) {
        const TimeBucket &b = r.timeline.buckets[i];
        // Empty stretches are skipped to keep the report short. Each line carries its index, from
        // which the reader puts the gaps back.
        if (b.requests() == 0 && b.receiptsPrinted == 0 && b.receiptsFailed == 0) {
            continue;
        }
        std::string line = "minute " + std::to_string(i);
        for (std::uint64_t n : b.results) {
            line += ' ' + std::to_string(n);
        }
        line += ' ' + std::to_string(b.receiptsPrinted) + ' ' + std::to_string(b.receiptsFailed);
        lines.push_back(line);
    }
    pairs.clear();
    for (const StatusChange &change : r.statusTimeline.entries) {
        pairs.push_back(std::to_string(change.offsetMs) + '=' + std::to_string(change.status));
    }
    appendPairs(lines, "status " + std::to_string(r.statusTimeline.omitted), pairs);
    lines.push_back("error " + std::to_string(r.lastErrorNumber) + ' ' +
                    hex(std::string_view(r.lastError).substr(0, kMaxText)));
    lines.push_back("end");
    return lines;
}

ChildLineReader::ChildLineReader(int port) {
    report_.port = port;
}

bool ChildLineReader::take(std::string_view line) {
    if (complete_) {
        return false;
    }
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) {
        return false;
    }
    // Reading stops at the first word that is no number. In "times 9 80 950 81=4" that leaves 9,
    // 80 and 950, and the pair is read from w later.
    std::vector<std::uint64_t> n; // the leading numbers after the word
    for (std::size_t i = 1; i < w.size(); ++i) {
        const auto value = number(w[i]);
        if (!value) {
            break;
        }
        n.push_back(*value);
    }
    const std::string_view head = w[0];
    if (head == "progress") {
        if (w.size() != 10 || n.size() != 9) {
            return false;
        }
        progress_ = {n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8]};
        return true;
    }
    if (head == "open") {
        // n may hold more than the result, because a hex text made of digits alone can pass for a
        // number; so only its first entry is used and the words are counted in w.
        if (w.size() != 4 || n.empty() || n[0] > 255) {
            return false;
        }
        const auto device = unhex(w[2]);
        const auto error = unhex(w[3]);
        if (!device || !error) {
            return false;
        }
        // A report begins: whatever came before it was an earlier one.
        pending_ = PortReport{};
        // The port number is not part of the lines; it comes from the constructor and is carried
        // from report to report.
        pending_.port = report_.port;
        pending_.openResult = static_cast<int>(n[0]);
        pending_.device = *device;
        pending_.openError = *error;
        opened_ = true;
        return true;
    }
    if (head == "counts") {
        // The nine counts up to the status changes must be numbers. The tenth value may be a dash,
        // at which n ends, so the last three are read from w.
        if (w.size() != 13 || n.size() < 9) {
            return false;
        }
        std::optional<std::uint8_t> last;
        if (w[10] != "-") {
            const auto status = number(w[10]);
            if (!status || *status > 255) {
                return false;
            }
            last = static_cast<std::uint8_t>(*status);
        }
        const auto printed = number(w[11]);
        const auto failed = number(w[12]);
        if (!printed || !failed) {
            return false;
        }
        // Stored only after the whole line has been checked, so a refused "counts" line changes
        // nothing.
        pending_.requests = n[0];
        pending_.positive = n[1];
        pending_.negative = n[2];
        pending_.transmitTimeouts = n[3];
        pending_.receiveTimeouts = n[4];
        pending_.badAnswers = n[5];
        pending_.naks = n[6];
        pending_.otherErrors = n[7];
        pending_.statusChanges = n[8];
        pending_.lastStatus = last;
        pending_.receiptsPrinted = *printed;
        pending_.receiptsFailed = *failed;
        return true;
    }
    if (head == "results") {
        for (std::size_t i = 1; i < w.size(); ++i) {
            std::uint64_t code = 0;
            std::uint64_t count = 0;
            if (!pair(w[i], code, count) || code > 255) {
                return false;
            }
            // The check against 255 keeps the index inside the 256 counts. Counts are set, not
            // added, and the codes of a continued line join those already read.
            pending_.resultCounts[code] = count;
        }
        return true;
    }
    if (head == "times") {
        if (n.size() < 3) {
            return false;
        }
        pending_.answerTimes.count = n[0];
        pending_.answerTimes.minMicroseconds = n[1];
        pending_.answerTimes.maxMicroseconds = n[2];
        // Pairs start at the fifth word, after the head and its three numbers.
        for (std::size_t i = 4; i < w.size(); ++i) {
            std::uint64_t bucket = 0;
            std::uint64_t count = 0;
            if (!pair(w[i], bucket, count) || bucket >= AnswerTimes::kBucketCount) {
                return false;
            }
            pending_.answerTimes.counts[bucket] = count;
        }
        return true;
    }
    if (head == "minutes") {
        // A stretch of 0 seconds would cover no time. The upper bound of 2^40 leaves room for
        // arithmetic: even 1440 such stretches, in milliseconds, fit a signed 64-bit number.
        if (w.size() != 2 || n.size() != 1 || n[0] == 0 || n[0] > (1ULL << 40)) {
            return false;
        }
        pending_.timeline.bucketSeconds = static_cast<std::int64_t>(n[0]);
        pending_.timeline.buckets.clear();
        return true;
    }
    if (head == "minute") {
        // The index is checked before the resize below, so a line can never make the timeline
        // longer than kCapacity.
        if (w.size() != 10 || n.size() != 9 || n[0] >= Timeline::kCapacity) {
            return false;
        }
        // Index 3 as the first line makes four stretches, of which 0 to 2 stay empty.
        if (pending_.timeline.buckets.size() <= n[0]) {
            pending_.timeline.buckets.resize(n[0] + 1);
        }
        TimeBucket &b = pending_.timeline.buckets[n[0]];
        // n[0] is the index, n[1] to n[6] are the results in the order of ResultKind, and the
        // receipts follow.
        for (std::size_t k = 0; k < kResultKindCount; ++k) {
            b.results[k] = n[1 + k];
        }
        b.receiptsPrinted = n[7];
        b.receiptsFailed = n[8];
        return true;
    }
    if (head == "status") {
        if (n.empty()) {
            return false;
        }
        pending_.statusTimeline.omitted = n[0];
        for (std::size_t i = 2; i < w.size(); ++i) {
            std::uint64_t offset = 0;
            std::uint64_t status = 0;
            // Entries are appended, so the lines of a split list must arrive in time order; the
            // size check holds the list to kCapacity over all of them.
            if (!pair(w[i], offset, status) || status > 255 ||
                pending_.statusTimeline.entries.size() >= StatusTimeline::kCapacity) {
                return false;
            }
            pending_.statusTimeline.entries.push_back(
                {static_cast<std::int64_t>(offset), static_cast<std::uint8_t>(status)});
        }
        return true;
    }
    if (head == "error") {
        if (w.size() != 3 || n.empty() || n[0] > 255) {
            return false;
        }
        const auto text = unhex(w[2]);
        if (!text) {
            return false;
        }
        pending_.lastErrorNumber = static_cast<int>(n[0]);
        pending_.lastError = *text;
        return true;
    }
    // Without an "open" before it there is no report to hand over, and the line is refused.
    if (head == "end" && w.size() == 1 && opened_) {
        report_ = pending_;
        snapshot_ = true;
        return true;
    }
    // Accepted only once a whole report has come, so complete() implies hasReport().
    if (head == "done" && w.size() == 1 && snapshot_) {
        complete_ = true;
        return true;
    }
    return false;
}

} // namespace burnin
