/*
 * Does the counting behind a port's report: each request result is classified, then added to the
 * totals, the answer-time histogram, the timeline and, when positive, the status watch. The
 * histogram and both timelines are bounded in size, so a long run costs precision or middle
 * entries instead of memory. Percentiles are worked out from the histogram on demand, while the
 * shortest and longest times are kept exactly.
 */
#include "burnin/report.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace burnin {

// Any code not listed, negative ones included, counts as OtherError, so every result falls into
// exactly one kind.
ResultKind classifyResult(int result) {
    switch (result) {
    case 0:
        return ResultKind::Positive;
    case 20:
        return ResultKind::TransmitTimeout;
    case 21:
        return ResultKind::ReceiveTimeout;
    case 23:
        return ResultKind::BadAnswer;
    case 24:
        return ResultKind::Nak;
    default:
        return ResultKind::OtherError;
    }
}

// These names are also the keys of the JSON timeline buckets, so a change here changes that
// format. The last return also serves a value outside the enum.
const char *resultKindName(ResultKind kind) {
    switch (kind) {
    case ResultKind::Positive:
        return "positive";
    case ResultKind::TransmitTimeout:
        return "transmit_timeouts";
    case ResultKind::ReceiveTimeout:
        return "receive_timeouts";
    case ResultKind::BadAnswer:
        return "bad_answers";
    case ResultKind::Nak:
        return "naks";
    case ResultKind::OtherError:
        break;
    }
    return "other_errors";
}

// Short times get a bucket each. Above them every power of two is split into 2^kSubBucketBits
// equal slices, so the error grows with the time but stays about the same share of it. For example
// 1000 has power 9 and falls in one of the slices of 512..1023.
std::size_t AnswerTimes::bucketOf(std::uint64_t microseconds) {
    if (microseconds < kExactBelow) {
        return static_cast<std::size_t>(microseconds);
    }
    // Longer times all share the last bucket, which keeps the index inside counts.
    microseconds = std::min(microseconds, kMaxMicroseconds);
    const int power = std::bit_width(microseconds) - 1; // 6 .. kTopPowerOfTwo
    // The bits just below the leading one choose the slice; the mask drops the leading one itself.
    const std::uint64_t sub =
        (microseconds >> (power - kSubBucketBits)) & ((std::uint64_t{1} << kSubBucketBits) - 1);
    return static_cast<std::size_t>(kExactBelow) +
           static_cast<std::size_t>(power - 6) * (std::size_t{1} << kSubBucketBits) +
           static_cast<std::size_t>(sub);
}

// The inverse of bucketOf: puts the leading bit back in front of the slice number and shifts both
// into place. Power 9 with slice 0 gives 512.
std::uint64_t AnswerTimes::bucketLower(std::size_t bucket) {
    if (bucket < kExactBelow) {
        return bucket;
    }
    const std::size_t above = bucket - kExactBelow;
    const int power = 6 + static_cast<int>(above >> kSubBucketBits);
    const std::uint64_t sub = above & ((std::size_t{1} << kSubBucketBits) - 1);
    return ((std::uint64_t{1} << kSubBucketBits) + sub) << (power - kSubBucketBits);
}

// The bound is exclusive: one slice's width above the lower bound, and so the next bucket's lower
// bound.
std::uint64_t AnswerTimes::bucketUpper(std::size_t bucket) {
    if (bucket < kExactBelow) {
        return bucket + 1;
    }
    const std::size_t above = bucket - kExactBelow;
    const int power = 6 + static_cast<int>(above >> kSubBucketBits);
    return bucketLower(bucket) + (std::uint64_t{1} << (power - kSubBucketBits));
}

// The extremes take the time as measured, before the cap in bucketOf. The first time sets both,
// whatever they held.
void AnswerTimes::add(std::uint64_t microseconds) {
    ++counts[bucketOf(microseconds)];
    if (count == 0 || microseconds < minMicroseconds) {
        minMicroseconds = microseconds;
    }
    if (count == 0 || microseconds > maxMicroseconds) {
        maxMicroseconds = microseconds;
    }
    ++count;
}

// An empty side has no real extremes, so the other side's are taken as they are. count is raised
// last because the tests before it need the old value.
void AnswerTimes::merge(const AnswerTimes &other) {
    if (other.count == 0) {
        return;
    }
    for (std::size_t i = 0; i < kBucketCount; ++i) {
        counts[i] += other.counts[i];
    }
    minMicroseconds =
        count == 0 ? other.minMicroseconds : std::min(minMicroseconds, other.minMicroseconds);
    maxMicroseconds =
        count == 0 ? other.maxMicroseconds : std::max(maxMicroseconds, other.maxMicroseconds);
    count += other.count;
}

// Walks the buckets until they hold as many times as the rank asked for. With 10 times, 0.5 asks
// for the 5th and 0.95 for the 10th. No times at all give 0.
std::uint64_t AnswerTimes::percentile(double q) const {
    if (count == 0) {
        return 0;
    }
    q = std::clamp(q, 0.0, 1.0);
    // The rank of the time asked for, 1..count.
    const auto rank = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(count))));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < kBucketCount; ++i) {
        seen += counts[i];
        if (seen >= rank) {
            const std::uint64_t lower = bucketLower(i);
            // The middle of the whole microseconds in the bucket, so a bucket one microsecond wide
            // gives its exact value. The clamp keeps the answer within the times seen: a single
            // time of 1000 gives 1000 for every percentile.
            const std::uint64_t middle = lower + (bucketUpper(i) - 1 - lower) / 2;
            return std::clamp(middle, minMicroseconds, maxMicroseconds);
        }
    }
    return maxMicroseconds;
}

// Converts to milliseconds. The minimum and maximum are exact, the three percentiles only as fine
// as the buckets.
AnswerTimeSummary summarize(const AnswerTimes &times) {
    const auto ms = [](std::uint64_t microseconds) {
        return static_cast<double>(microseconds) / 1000.0;
    };
    if (times.count == 0) {
        return {};
    }
    return {ms(times.minMicroseconds), ms(times.percentile(0.5)), ms(times.percentile(0.95)),
            ms(times.percentile(0.99)), ms(times.maxMicroseconds)};
}

std::uint64_t TimeBucket::requests() const {
    std::uint64_t sum = 0;
    for (std::uint64_t n : results) {
        sum += n;
    }
    return sum;
}

// Receipts are not part of results, so a failed receipt is no failure here.
std::uint64_t TimeBucket::failures() const {
    return requests() - results[static_cast<std::size_t>(ResultKind::Positive)];
}

void TimeBucket::merge(const TimeBucket &other) {
    for (std::size_t i = 0; i < kResultKindCount; ++i) {
        results[i] += other.results[i];
    }
    receiptsPrinted += other.receiptsPrinted;
    receiptsFailed += other.receiptsFailed;
}

// Finds the bucket for an offset, growing the timeline as needed; a negative offset goes to the
// first one. With 60 s buckets, 150000 ms is index 2. The reference lasts only until the next
// call, which may move the buckets.
TimeBucket &Timeline::at(std::int64_t offsetMs) {
    const std::int64_t offset = std::max<std::int64_t>(offsetMs, 0);
    std::int64_t index = offset / (bucketSeconds * 1000);
    // Repeats until the index fits, since one doubling may not be enough for a far offset. Of 5
    // buckets, 3 remain, the last one unpaired; no count is lost.
    while (index >= static_cast<std::int64_t>(kCapacity)) {
        // Twice as long a stretch: each pair of neighbours becomes one.
        std::vector<TimeBucket> merged((buckets.size() + 1) / 2);
        for (std::size_t i = 0; i < buckets.size(); ++i) {
            merged[i / 2].merge(buckets[i]);
        }
        buckets = std::move(merged);
        bucketSeconds *= 2;
        index = offset / (bucketSeconds * 1000);
    }
    // Stretches in which nothing happened get empty buckets, so a bucket's position always tells
    // its time.
    if (static_cast<std::size_t>(index) >= buckets.size()) {
        buckets.resize(static_cast<std::size_t>(index) + 1);
    }
    return buckets[static_cast<std::size_t>(index)];
}

// Once full, the first half stays for good and the rest holds the latest changes, so both the
// start and the end of a run can be seen, with the gap between them.
void StatusTimeline::add(StatusChange change) {
    if (entries.size() < kCapacity) {
        entries.push_back(change);
        return;
    }
    // Full: the oldest of the latest half goes, counted. Changes are rare
    // (a status byte that flips), so moving half the entries costs nothing.
    ++omitted;
    entries.erase(entries.begin() + kCapacity / 2);
    entries.push_back(change);
}

const char *verdictName(Verdict verdict) {
    return verdict == Verdict::Passed ? "passed" : "failed";
}

const char *sourceName(Source source) {
    return source == Source::Live ? "live" : "trace";
}

// Without requests the share is 0, not the NaN of 0/0.
double PortReport::negativeShare() const {
    return requests == 0 ? 0.0 : static_cast<double>(negative) / static_cast<double>(requests);
}

// Keeps requests equal to positive plus negative, and negative equal to the sum of the five
// failure kinds. The positive case returns early so that it skips the negative count at the end.
void PortReport::addResult(int result, std::uint64_t answerMicroseconds, std::uint8_t status,
                           std::int64_t offsetMs) {
    const ResultKind kind = classifyResult(result);
    ++requests;
    // The mask keeps the index in 0..255, so a result of -1 is counted at 255.
    ++resultCounts[static_cast<std::size_t>(result) & 0xFF];
    answerTimes.add(answerMicroseconds);
    ++timeline.at(offsetMs).results[static_cast<std::size_t>(kind)];
    switch (kind) {
    case ResultKind::Positive:
        ++positive;
        // The status watch: the first status is shown, not counted; every
        // difference from the latest positive result's status is a change.
        if (!lastStatus) {
            statusTimeline.add({offsetMs, status});
        } else if (*lastStatus != status) {
            ++statusChanges;
            statusTimeline.add({offsetMs, status});
        }
        // Set by positive results only, so failures between two equal statuses make no change.
        lastStatus = status;
        return;
    case ResultKind::TransmitTimeout:
        ++transmitTimeouts;
        break;
    case ResultKind::ReceiveTimeout:
        ++receiveTimeouts;
        break;
    case ResultKind::BadAnswer:
        ++badAnswers;
        break;
    case ResultKind::Nak:
        ++naks;
        break;
    case ResultKind::OtherError:
        ++otherErrors;
        break;
    }
    ++negative;
}

// Receipts have totals of their own and touch neither requests nor the verdict.
void PortReport::addReceipt(bool printed, std::int64_t offsetMs) {
    TimeBucket &bucket = timeline.at(offsetMs);
    if (printed) {
        ++receiptsPrinted;
        ++bucket.receiptsPrinted;
    } else {
        ++receiptsFailed;
        ++bucket.receiptsFailed;
    }
}

bool Report::anyFailed() const {
    return std::any_of(ports.begin(), ports.end(),
                       [](const PortReport &port) { return port.verdict == Verdict::Failed; });
}

} // namespace burnin
