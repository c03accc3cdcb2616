/*
 * Builds the JSON report as one string, by hand, with the members in a fixed order. A small writer
 * handles braces, commas and indentation, and every value reaches it already as JSON text, so
 * strings must pass through jsonString first. The port objects and the options are built as
 * strings of their own and then added as values to the outer object. Values that are not set are
 * written as null, so the members are the same in every report.
 */
#include "burnin/report_json.h"

#include "text_escape.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace burnin {

namespace {

// A number with three decimals at most (times in ms, shares), never in
// exponent form and never NaN.
std::string decimal(double value) {
    // JSON has no way to write NaN or infinity, so either becomes 0.
    if (!std::isfinite(value)) {
        value = 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    std::string out = text;
    // Trailing zeros go; "2.500000" is "2.5", "3.000000" is "3".
    while (!out.empty() && out.back() == '0') {
        out.pop_back();
    }
    if (!out.empty() && out.back() == '.') {
        out.pop_back();
    }
    return out;
}

std::string seconds(std::int64_t ms) {
    return decimal(static_cast<double>(ms) / 1000.0);
}

// An object's members written one per line, with commas between them.
class Members {
  public:
    // Writes the opening brace at once into the caller's string, which must outlive this object.
    // Nothing closes the object by itself: close() has to be called after the last add().
    Members(std::string &out, std::string indent) : out_(out), indent_(std::move(indent)) {
        out_ += "{";
    }
    // The name is quoted and escaped here, but the value is written as it comes and must already
    // be valid JSON.
    void add(const std::string &name, const std::string &value) {
        // The comma goes before each member but the first, so none is left after the last.
        out_ += first_ ? "\n" : ",\n";
        first_ = false;
        out_ += indent_ + "  " + jsonString(name) + ": " + value;
    }
    void close() { out_ += "\n" + indent_ + "}"; }

  private:
    std::string &out_;
    std::string indent_;
    bool first_ = true;
};

template <class T> std::string number(T value) {
    return std::to_string(value);
}

// Keeps an option that was not given apart from one given as 0.
template <class T> std::string optional(const std::optional<T> &value) {
    return value ? std::to_string(*value) : "null";
}

// Walks the kinds by their number, so the order of the enum must match the index that addResult
// uses in results. The whole bucket stays on one line.
std::string bucketJson(const TimeBucket &bucket, std::int64_t startSeconds) {
    std::string out = "{\"start_seconds\": " + std::to_string(startSeconds);
    for (std::size_t k = 0; k < kResultKindCount; ++k) {
        out += ", \"";
        out += resultKindName(static_cast<ResultKind>(k));
        out += "\": " + std::to_string(bucket.results[k]);
    }
    out += ", \"receipts_printed\": " + std::to_string(bucket.receiptsPrinted) +
           ", \"receipts_failed\": " + std::to_string(bucket.receiptsFailed) + "}";
    return out;
}

// indent is that of the object's own closing brace; the nested lists add their deeper levels to
// it. The first line gets none, as the caller has already placed it.
std::string portJson(const PortReport &port, const std::string &indent) {
    std::string out;
    Members m(out, indent);
    m.add("port", number(port.port));
    m.add("device", jsonString(port.device));
    m.add("verdict", jsonString(verdictName(port.verdict)));
    m.add("verdict_reason", jsonString(port.verdictReason));
    m.add("open_result", number(port.openResult));
    m.add("open_error", jsonString(port.openError));
    m.add("requests", number(port.requests));
    m.add("positive", number(port.positive));
    m.add("negative", number(port.negative));
    m.add("negative_share", decimal(port.negativeShare()));
    m.add("transmit_timeouts", number(port.transmitTimeouts));
    m.add("receive_timeouts", number(port.receiveTimeouts));
    m.add("bad_answers", number(port.badAnswers));
    m.add("naks", number(port.naks));
    m.add("other_errors", number(port.otherErrors));
    std::string results = "{";
    // Only codes that occurred are listed, with the code as the key, as in {"0": 1200, "20": 3}.
    for (std::size_t code = 0; code < port.resultCounts.size(); ++code) {
        if (port.resultCounts[code] != 0) {
            // A size above 1 means that something follows the opening brace, so a comma is needed;
            // the loop index would not tell, as empty codes are skipped.
            results += (results.size() > 1 ? ", \"" : "\"") + std::to_string(code) +
                       "\": " + std::to_string(port.resultCounts[code]);
        }
    }
    m.add("results", results + "}");
    m.add("status_changes", number(port.statusChanges));
    m.add("last_status", port.lastStatus ? std::to_string(*port.lastStatus) : "null");
    const AnswerTimeSummary summary = summarize(port.answerTimes);
    m.add("answer_ms",
          "{\"count\": " + std::to_string(port.answerTimes.count) +
              ", \"min\": " + decimal(summary.min) + ", \"median\": " + decimal(summary.median) +
              ", \"p95\": " + decimal(summary.p95) + ", \"p99\": " + decimal(summary.p99) +
              ", \"max\": " + decimal(summary.max) + "}");
    std::string histogram = "[";
    // Empty buckets are left out, so neighbouring entries need not touch. to_us is exclusive: an
    // entry from 5 to 6 holds times of exactly 5 microseconds.
    for (std::size_t i = 0; i < AnswerTimes::kBucketCount; ++i) {
        if (port.answerTimes.counts[i] != 0) {
            histogram += (histogram.size() > 1 ? ",\n" : "\n") + indent +
                         "    {\"from_us\": " + std::to_string(AnswerTimes::bucketLower(i)) +
                         ", \"to_us\": " + std::to_string(AnswerTimes::bucketUpper(i)) +
                         ", \"count\": " + std::to_string(port.answerTimes.counts[i]) + "}";
        }
    }
    m.add("answer_histogram", histogram + (histogram.size() > 1 ? "\n" + indent + "  ]" : "]"));
    std::string minutes =
        "{\"bucket_seconds\": " + std::to_string(port.timeline.bucketSeconds) + ", \"buckets\": [";
    // Empty buckets are kept here, unlike in the histogram. The start follows from the position:
    // with 60 s buckets the third starts at 120. The length doubles on long runs, so readers must
    // go by bucket_seconds and not by the member's name.
    for (std::size_t i = 0; i < port.timeline.buckets.size(); ++i) {
        minutes += (i ? ",\n" : "\n") + indent + "    " +
                   bucketJson(port.timeline.buckets[i],
                              static_cast<std::int64_t>(i) * port.timeline.bucketSeconds);
    }
    minutes += port.timeline.buckets.empty() ? "]}" : "\n" + indent + "  ]}";
    m.add("minutes", minutes);
    std::string statuses =
        "{\"omitted\": " + std::to_string(port.statusTimeline.omitted) + ", \"entries\": [";
    // omitted tells how many changes were dropped from the middle, so a reader does not take the
    // list for complete.
    for (std::size_t i = 0; i < port.statusTimeline.entries.size(); ++i) {
        const StatusChange &change = port.statusTimeline.entries[i];
        statuses += (i ? ", " : "") + std::string("{\"at_seconds\": ") + seconds(change.offsetMs) +
                    ", \"status\": " + std::to_string(change.status) + "}";
    }
    m.add("status_timeline", statuses + "]}");
    m.add("last_error_number", number(port.lastErrorNumber));
    m.add("last_error", jsonString(port.lastError));
    m.add("receipts_printed", number(port.receiptsPrinted));
    m.add("receipts_failed", number(port.receiptsFailed));
    m.close();
    return out;
}

} // namespace

// Gives UTC with milliseconds, as in "2000-01-02T03:04:05.006Z"; finer parts are cut off.
std::string isoTime(Clock::time_point time) {
    using namespace std::chrono;
    const auto ms = time_point_cast<milliseconds>(time);
    // floor and not a plain cast, which would round a time before 1970 up to the next day and make
    // the time of day negative.
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss clock{ms - day};
    char text[40];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

// Puts the run's own facts first, then the options, then the ports in the order they were added.
std::string reportJson(const Report &report) {
    std::string out;
    Members m(out, "");
    m.add("schema_version", number(report.schemaVersion));
    m.add("tool", jsonString("parag-burnin"));
    m.add("tool_version", jsonString(report.toolVersion));
    m.add("source", jsonString(sourceName(report.source)));
    m.add("started_at", jsonString(isoTime(report.startedAt)));
    m.add("ended_at", jsonString(isoTime(report.endedAt)));
    // The difference of the two wall-clock times above, so the three members agree with each
    // other.
    m.add("duration_seconds", seconds(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          report.endedAt - report.startedAt)
                                          .count()));
    m.add("interrupted", report.interrupted ? "true" : "false");
    m.add("interrupted_by", report.interrupted ? jsonString(report.interruptedBy) : "null");
    // One failed port fails the whole run.
    m.add("verdict", jsonString(report.anyFailed() ? "failed" : "passed"));
    const RunOptions &o = report.options;
    // The options need a string of their own: m writes straight into out, so a nested object
    // written there would come before its own name.
    std::string options;
    {
        Members om(options, "  ");
        om.add("baud", number(o.baud));
        om.add("timeout_seconds", number(o.timeoutSeconds));
        om.add("duration_seconds", optional(o.durationSeconds));
        om.add("requests", optional(o.requests));
        om.add("receipt_every_seconds", optional(o.receiptEverySeconds));
        om.add("fail_above", o.failAbove ? decimal(*o.failAbove) : "null");
        // An empty path stands for a run without a trace and is written as null.
        om.add("from_trace", o.fromTrace.empty() ? "null" : jsonString(o.fromTrace));
        om.add("report_directory", jsonString(o.reportDirectory));
        std::string ports = "[";
        for (std::size_t i = 0; i < o.ports.size(); ++i) {
            ports += (i ? ", " : "") + std::to_string(o.ports[i]);
        }
        om.add("ports", ports + "]");
        om.close();
    }
    m.add("options", options);
    std::string ports = "[";
    for (std::size_t i = 0; i < report.ports.size(); ++i) {
        // Each port starts on a new line at the depth given to portJson, so its closing brace
        // lines up with its opening one.
        ports += (i ? ",\n    " : "\n    ") + portJson(report.ports[i], "    ");
    }
    m.add("ports", ports + (report.ports.empty() ? "]" : "\n  ]"));
    m.close();
    // Ends the text with a newline, as a text file should.
    out += "\n";
    return out;
}

} // namespace burnin
