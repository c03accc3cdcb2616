// What a burn-in run found, port by port: the model that report.json,
// report.xml and report.html are written from, whether the run was live or
// read from a library trace. Plain data and fixed-size accumulators, no Qt:
// memory stays the same however long the run lasts (nothing is kept per
// request). docs/burnin.md describes every field as report.json writes it.
//
// Stable: fields are only ever added, never renamed or removed; a change of
// meaning raises kSchemaVersion.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace burnin {

// The version of report.json's schema ("schema_version").
inline constexpr int kSchemaVersion = 1;

using Clock = std::chrono::system_clock;

// How one status request ended, sorted as the bench's status-byte test sorts
// it: 0 positive; 20, 21, 23 and 24 each a kind of its own; every other
// result another error.
enum class ResultKind : std::uint8_t {
    Positive,
    TransmitTimeout, // 20
    ReceiveTimeout,  // 21
    BadAnswer,       // 23
    Nak,             // 24
    OtherError,      // anything else
};
inline constexpr std::size_t kResultKindCount = 6;

ResultKind classifyResult(int result);
// The kind's name in report.json: "positive", "transmit_timeouts",
// "receive_timeouts", "bad_answers", "naks", "other_errors".
const char *resultKindName(ResultKind kind);

// Answer times in microseconds, in log-linear buckets: exact below 64 µs,
// then 32 buckets per power of two (a bucket is at most 1/32 of its value
// wide). Values above kMaxMicroseconds go into the last bucket; min and max
// are exact.
struct AnswerTimes {
    static constexpr int kSubBucketBits = 5;
    static constexpr std::uint64_t kExactBelow = 64;
    static constexpr int kTopPowerOfTwo = 41; // 2^42 µs: some 50 days
    static constexpr std::size_t kBucketCount =
        kExactBelow + (kTopPowerOfTwo - 5) * (std::size_t{1} << kSubBucketBits);
    static constexpr std::uint64_t kMaxMicroseconds =
        (std::uint64_t{1} << (kTopPowerOfTwo + 1)) - 1;

    std::array<std::uint64_t, kBucketCount> counts{};
    std::uint64_t count = 0;
    std::uint64_t minMicroseconds = 0; // valid when count > 0
    std::uint64_t maxMicroseconds = 0;

    void add(std::uint64_t microseconds);
    void merge(const AnswerTimes &other);

    static std::size_t bucketOf(std::uint64_t microseconds);
    // The values a bucket holds: [lower, upper).
    static std::uint64_t bucketLower(std::size_t bucket);
    static std::uint64_t bucketUpper(std::size_t bucket);

    // The value at or below which a share q (0..1) of the times lie: the
    // middle of its bucket, kept within [min, max]; 0 with no times.
    std::uint64_t percentile(double q) const;
};

// The answer times as report.json gives them, in milliseconds.
struct AnswerTimeSummary {
    double min = 0;
    double median = 0;
    double p95 = 0;
    double p99 = 0;
    double max = 0;
};
AnswerTimeSummary summarize(const AnswerTimes &times);

// The results of one stretch of the run, by kind (indexed by ResultKind),
// and the receipts finished in it.
struct TimeBucket {
    std::array<std::uint64_t, kResultKindCount> results{};
    std::uint64_t receiptsPrinted = 0;
    std::uint64_t receiptsFailed = 0;

    std::uint64_t requests() const;
    std::uint64_t failures() const; // every kind but positive
    void merge(const TimeBucket &other);
};

// The run cut into stretches of bucketSeconds from its start: one minute
// each, until the run outgrows kCapacity of them (a day); then two
// neighbours are merged into one and the stretch doubles, as often as
// needed. buckets[i] covers [i, i+1) * bucketSeconds.
struct Timeline {
    static constexpr std::size_t kCapacity = 1440;

    std::int64_t bucketSeconds = 60;
    std::vector<TimeBucket> buckets; // never more than kCapacity

    // The bucket that holds this moment of the run (ms since its start),
    // created with the empty ones before it.
    TimeBucket &at(std::int64_t offsetMs);
};

// One status byte seen: the first one of the port, and every change after.
struct StatusChange {
    std::int64_t offsetMs = 0; // since the run's start
    std::uint8_t status = 0;
};

// The status bytes over time, bounded: the first kCapacity / 2 entries and
// the latest kCapacity / 2; those in between are counted in omitted (they
// lie between entries[kCapacity / 2 - 1] and entries[kCapacity / 2]).
struct StatusTimeline {
    static constexpr std::size_t kCapacity = 512;

    std::vector<StatusChange> entries; // in time order
    std::uint64_t omitted = 0;

    void add(StatusChange change);
};

// The run's verdict on a port.
enum class Verdict : std::uint8_t {
    Passed,
    Failed, // a threshold crossed, or the port could not be opened
};
const char *verdictName(Verdict verdict); // "passed", "failed"

struct PortReport {
    int port = 0;       // as the library numbers them, 1..256
    std::string device; // what it stands for: the device path or the line's URL

    // The port's open: iInitializePort's result (0: open) and, after a
    // failure, its text; a port that never opened ran no requests.
    int openResult = 0;
    std::string openError;

    // The status-byte test's counters.
    std::uint64_t requests = 0;
    std::uint64_t positive = 0;
    std::uint64_t negative = 0;
    std::uint64_t transmitTimeouts = 0;
    std::uint64_t receiveTimeouts = 0;
    std::uint64_t badAnswers = 0;
    std::uint64_t naks = 0;
    std::uint64_t otherErrors = 0;
    std::uint64_t statusChanges = 0;
    std::optional<std::uint8_t> lastStatus; // none before the first positive result
    // Every result by its code (0..255), so the other errors can be told apart.
    std::array<std::uint64_t, 256> resultCounts{};

    AnswerTimes answerTimes;
    Timeline timeline;
    StatusTimeline statusTimeline;

    // The library's last error after a failed request: its number and text
    // (UTF-8); number 0 and empty while every request succeeded.
    int lastErrorNumber = 0;
    std::string lastError;

    // The block-mode receipt (--receipt-every): printed when all of its
    // examined sequences gave 0.
    std::uint64_t receiptsPrinted = 0;
    std::uint64_t receiptsFailed = 0;

    Verdict verdict = Verdict::Passed;
    std::string verdictReason; // why it failed, in Polish; empty when passed

    // The share of negative results, 0 with no requests.
    double negativeShare() const;
    // Counts one request: its result, its answer time and, after result 0,
    // the status byte, at this moment of the run.
    void addResult(int result, std::uint64_t answerMicroseconds, std::uint8_t status,
                   std::int64_t offsetMs);
    void addReceipt(bool printed, std::int64_t offsetMs);
};

// What the run was asked to do, as its command line said it.
struct RunOptions {
    int baud = 9600;
    int timeoutSeconds = 1;
    std::optional<std::int64_t> durationSeconds; // --duration
    std::optional<std::uint64_t> requests;       // --requests, per port
    std::optional<std::int64_t> receiptEverySeconds;
    std::optional<double> failAbove; // a negative share above it fails the port
    std::string fromTrace;           // the trace read, for --from-trace
    std::string reportDirectory;
    std::vector<int> ports;
};

// Where the counts came from.
enum class Source : std::uint8_t { Live, Trace };
const char *sourceName(Source source); // "live", "trace"

struct Report {
    int schemaVersion = kSchemaVersion;
    std::string toolVersion;
    Source source = Source::Live;
    Clock::time_point startedAt;
    Clock::time_point endedAt;
    // Ended early by a signal (SIGINT, SIGTERM): the counts are what was done.
    bool interrupted = false;
    std::string interruptedBy; // "SIGINT", "SIGTERM"
    RunOptions options;
    std::vector<PortReport> ports; // in the order given

    // Whether any port failed.
    bool anyFailed() const;
};

// Sets every port's verdict from the options' threshold and its open.
void judge(Report &report);

} // namespace burnin
