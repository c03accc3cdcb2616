// The report's model on its own: the classification, the answer times'
// buckets and percentiles, the run's minutes and status bytes bounded over
// any length of run, and a port's report across the child's lines.
#include "burnin/report.h"
#include "child_lines.h"
#include "progress_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace burnin {
namespace {

// Five results have a class of their own and every other value up to 255, such as 22 or 25, must
// be OtherError. A result given a new class has to be added to the switch here.
TEST(ReportModel, EveryResultIsSortedAsTheStatusByteTestSortsIt) {
    for (int result = 0; result < 256; ++result) {
        ResultKind expected = ResultKind::OtherError;
        switch (result) {
        case 0:
            expected = ResultKind::Positive;
            break;
        case 20:
            expected = ResultKind::TransmitTimeout;
            break;
        case 21:
            expected = ResultKind::ReceiveTimeout;
            break;
        case 23:
            expected = ResultKind::BadAnswer;
            break;
        case 24:
            expected = ResultKind::Nak;
            break;
        }
        EXPECT_EQ(classifyResult(result), expected) << result;
    }
}

TEST(ReportModel, StatusChangesAreCountedAsTheStatusWatchCountsThem) {
    PortReport port;
    // 32, 32, a time-out, 36, 32: the first status shown, two changes.
    const int results[] = {0, 0, 21, 0, 0};
    // The 99 goes with the time-out at the same position. It must be ignored, or there would be
    // more changes and a false status in the timeline.
    const int statuses[] = {32, 32, 99, 36, 32};
    for (int i = 0; i < 5; ++i) {
        // The last argument is the offset from the start in milliseconds, so the 36, at position
        // 3, is expected at 3000 below.
        port.addResult(results[i], 100, static_cast<std::uint8_t>(statuses[i]), i * 1000);
    }
    EXPECT_EQ(port.requests, 5u);
    EXPECT_EQ(port.positive, 4u);
    EXPECT_EQ(port.receiveTimeouts, 1u);
    EXPECT_EQ(port.negative, 1u);
    EXPECT_EQ(port.statusChanges, 2u);
    ASSERT_TRUE(port.lastStatus);
    EXPECT_EQ(*port.lastStatus, 32);
    // The first status and its two changes: 32 at 0, 36 at 3000 and 32 at 4000. The repeated 32 at
    // 1000 adds no entry.
    ASSERT_EQ(port.statusTimeline.entries.size(), 3u);
    EXPECT_EQ(port.statusTimeline.entries[1].status, 36);
    EXPECT_EQ(port.statusTimeline.entries[1].offsetMs, 3000);
    // A run of failures alone shows no status.
    PortReport failing;
    // A status byte is passed in, but with result 24 it must not be taken for a reply.
    failing.addResult(24, 100, 32, 0);
    EXPECT_FALSE(failing.lastStatus);
    EXPECT_TRUE(failing.statusTimeline.entries.empty());
}

TEST(ReportModel, EveryAnswerTimeLiesInItsBucket) {
    // The values grow by half each time (0, 1, 2, 4, 7, 11), so a few dozen steps reach five
    // million. The + 1 is what gets the loop away from 0.
    for (std::uint64_t value = 0; value < 5'000'000; value = value * 3 / 2 + 1) {
        const std::size_t bucket = AnswerTimes::bucketOf(value);
        ASSERT_LT(bucket, AnswerTimes::kBucketCount);
        EXPECT_LE(AnswerTimes::bucketLower(bucket), value);
        // The lower bound belongs to the bucket and the upper one does not, so neighbouring
        // buckets can meet without sharing a value.
        EXPECT_GT(AnswerTimes::bucketUpper(bucket), value);
        // A bucket is at most 1/32 of its values wide.
        EXPECT_LE(AnswerTimes::bucketUpper(bucket) - AnswerTimes::bucketLower(bucket),
                  std::max<std::uint64_t>(1, AnswerTimes::bucketLower(bucket) / 32));
    }
    // The largest 64-bit value must land in the last bucket and not index past the array.
    EXPECT_EQ(AnswerTimes::bucketOf(~std::uint64_t{0}), AnswerTimes::kBucketCount - 1);
}

TEST(ReportModel, PercentilesAreWithinTheirBucketsWidth) {
    AnswerTimes times;
    // Every value occurs once, so the exact percentiles are known: 95,000 of the 100,000 values
    // are at most 95,000.
    for (std::uint64_t value = 1; value <= 100'000; ++value) {
        times.add(value);
    }
    EXPECT_EQ(times.count, 100'000u);
    EXPECT_EQ(times.minMicroseconds, 1u);
    EXPECT_EQ(times.maxMicroseconds, 100'000u);
    const std::pair<double, double> expected[] = {
        {0.5, 50'000}, {0.95, 95'000}, {0.99, 99'000}, {0.0, 1}, {1.0, 100'000}};
    for (const auto &[q, value] : expected) {
        // The tolerance is one bucket's width, a 32nd of the value, and 1 for the small ones:
        // about 1,563 at 50,000.
        EXPECT_NEAR(static_cast<double>(times.percentile(q)), value, value / 32 + 1) << q;
    }
    const AnswerTimeSummary summary = summarize(times);
    // The summary is in milliseconds, so 1 microsecond becomes 0.001. The smallest and largest
    // times are exact, not rounded to a bucket.
    EXPECT_DOUBLE_EQ(summary.min, 0.001);
    EXPECT_DOUBLE_EQ(summary.max, 100.0);
    // With no times at all the percentile is 0, without a division or a search through empty
    // buckets going wrong.
    EXPECT_EQ(AnswerTimes{}.percentile(0.5), 0u);
}

TEST(ReportModel, ALongRunKeepsAtMostADayOfBucketsAndLosesNoCount) {
    PortReport port;
    // A request every 10 s over three days.
    const std::int64_t runMs = 3LL * 86'400'000;
    std::uint64_t added = 0;
    for (std::int64_t at = 0; at < runMs; at += 10'000) {
        // Every sixth request, the one on the full minute, times out, so each stretch of the
        // timeline holds both kinds.
        port.addResult(at % 60'000 == 0 ? 21 : 0, 10, 32, at);
        ++added;
    }
    EXPECT_LE(port.timeline.buckets.size(), Timeline::kCapacity);
    // Three days are 4,320 minutes. Buckets of two minutes would still number 2,160, and those of
    // four minutes come to 1,080, which fits.
    EXPECT_EQ(port.timeline.bucketSeconds, 240); // 1, 2, then 4 minutes
    std::uint64_t total = 0;
    std::uint64_t timeouts = 0;
    for (const TimeBucket &bucket : port.timeline.buckets) {
        total += bucket.requests();
        timeouts += bucket.results[static_cast<std::size_t>(ResultKind::ReceiveTimeout)];
    }
    // When buckets are merged their counts must be added up, in total and for each kind, so both
    // sums are compared.
    EXPECT_EQ(total, added);
    EXPECT_EQ(timeouts, port.receiveTimeouts);
    // Every bucket of the first day holds 24 requests (4 minutes, one each 10 s).
    EXPECT_EQ(port.timeline.buckets.front().requests(), 24u);
}

TEST(ReportModel, TheStatusTimelineKeepsTheFirstAndTheLatestChanges) {
    StatusTimeline timeline;
    // The status differs from the one before at every step, so each of the 2,000 calls is a change
    // to record.
    for (int i = 0; i < 2000; ++i) {
        timeline.add({i, static_cast<std::uint8_t>(i % 2 ? 36 : 32)});
    }
    ASSERT_EQ(timeline.entries.size(), StatusTimeline::kCapacity);
    EXPECT_EQ(timeline.omitted, 2000u - StatusTimeline::kCapacity);
    const std::size_t half = StatusTimeline::kCapacity / 2;
    EXPECT_EQ(timeline.entries[half - 1].offsetMs, static_cast<std::int64_t>(half - 1));
    // The first half stays as it was and the second half holds the newest entries. With a half of
    // 100, entry 99 would have offset 99 and entry 100 offset 1900.
    EXPECT_EQ(timeline.entries[half].offsetMs, 2000 - static_cast<std::int64_t>(half));
    EXPECT_EQ(timeline.entries.back().offsetMs, 1999);
    for (std::size_t i = 1; i < timeline.entries.size(); ++i) {
        // Strictly rising offsets show that no entry is repeated or out of order where the two
        // halves meet.
        EXPECT_LT(timeline.entries[i - 1].offsetMs, timeline.entries[i].offsetMs);
    }
}

TEST(ReportModel, APortsReportCrossesTheChildsLinesWhole) {
    PortReport port;
    port.port = 7;
    // The space and the line end would break a format of lines with fields between spaces if the
    // name were sent as it is.
    port.device = "/dev/serial/by-id/usb adapter\nwith a line end";
    for (int i = 0; i < 3000; ++i) {
        // Multiples of 10 get 24, other multiples of 17 get 28, and the rest 0; 170 is a multiple
        // of both and gets 24.
        const int result = i % 10 == 0 ? 24 : i % 17 == 0 ? 28 : 0;
        port.addResult(result, static_cast<std::uint64_t>(i * 37 % 200'000),
                       static_cast<std::uint8_t>(i % 300 < 150 ? 32 : 36), i * 100);
    }
    port.addReceipt(true, 500);
    port.addReceipt(false, 70'000);
    port.lastErrorNumber = 28;
    port.lastError = "Błąd linii na porcie COM7 (…): Input/output error";

    ChildLineReader reader(7);
    for (const std::string &line : reportLines(port)) {
        // The writer must keep within the length limit of a line even with thousands of results in
        // the report.
        ASSERT_LE(line.size(), kMaxLineBytes);
        EXPECT_TRUE(reader.take(line)) << line.substr(0, 80);
    }
    ASSERT_TRUE(reader.hasReport());
    // A whole report is not yet the end: the reader is complete only after the line that says the
    // child is done.
    EXPECT_FALSE(reader.complete());
    EXPECT_TRUE(reader.take(kDoneLine));
    ASSERT_TRUE(reader.complete());
    const PortReport &got = reader.report();
    EXPECT_EQ(got.device, port.device);
    EXPECT_EQ(got.requests, port.requests);
    EXPECT_EQ(got.positive, port.positive);
    EXPECT_EQ(got.negative, port.negative);
    EXPECT_EQ(got.naks, port.naks);
    EXPECT_EQ(got.otherErrors, port.otherErrors);
    EXPECT_EQ(got.statusChanges, port.statusChanges);
    EXPECT_EQ(got.lastStatus, port.lastStatus);
    EXPECT_EQ(got.resultCounts, port.resultCounts);
    EXPECT_EQ(got.answerTimes.counts, port.answerTimes.counts);
    EXPECT_EQ(got.answerTimes.count, port.answerTimes.count);
    EXPECT_EQ(got.answerTimes.maxMicroseconds, port.answerTimes.maxMicroseconds);
    EXPECT_EQ(got.timeline.bucketSeconds, port.timeline.bucketSeconds);
    ASSERT_EQ(got.timeline.buckets.size(), port.timeline.buckets.size());
    for (std::size_t i = 0; i < got.timeline.buckets.size(); ++i) {
        EXPECT_EQ(got.timeline.buckets[i].results, port.timeline.buckets[i].results);
        EXPECT_EQ(got.timeline.buckets[i].receiptsFailed, port.timeline.buckets[i].receiptsFailed);
    }
    ASSERT_EQ(got.statusTimeline.entries.size(), port.statusTimeline.entries.size());
    EXPECT_EQ(got.statusTimeline.entries.back().offsetMs,
              port.statusTimeline.entries.back().offsetMs);
    EXPECT_EQ(got.receiptsPrinted, 1u);
    EXPECT_EQ(got.receiptsFailed, 1u);
    EXPECT_EQ(got.lastError, port.lastError);
    EXPECT_EQ(got.lastErrorNumber, 28);
}

// A child sends its whole report every few seconds: the latest whole one
// counts, never one cut off halfway by the child's death.
TEST(ReportModel, TheLatestWholeReportOfAChildCounts) {
    PortReport port;
    port.port = 2;
    ChildLineReader reader(2);
    // The closing line is refused while there is no report that it could close.
    EXPECT_FALSE(reader.take(kDoneLine)); // no report yet
    port.addResult(0, 10, 32, 0);
    for (const std::string &line : reportLines(port)) {
        reader.take(line);
    }
    port.addResult(24, 10, 0, 100);
    port.addResult(0, 10, 36, 200);
    // Each report covers the run from its start, so this one holds all three requests and not just
    // the two new ones.
    const std::vector<std::string> second = reportLines(port);
    // The second report cut off after its counts.
    for (std::size_t i = 0; i < 2; ++i) {
        reader.take(second[i]);
    }
    ASSERT_TRUE(reader.hasReport());
    // The cut-off report must leave no trace: the reader still shows the first one, with its
    // single request.
    EXPECT_EQ(reader.report().requests, 1u);
    EXPECT_EQ(reader.report().resultCounts[0], 1u);
    for (const std::string &line : second) {
        reader.take(line);
    }
    EXPECT_EQ(reader.report().requests, 3u);
    EXPECT_EQ(reader.report().naks, 1u);
    EXPECT_EQ(reader.report().statusChanges, 1u);
    // Two, from the second report alone. A reader that added the reports together would give
    // three.
    EXPECT_EQ(reader.report().resultCounts[0], 2u);
    EXPECT_EQ(reader.report().statusTimeline.entries.size(), 2u);
    EXPECT_FALSE(reader.complete());
}

TEST(ReportModel, LinesAChildCouldNotHaveWrittenAreRefused) {
    const char *lines[] = {
        "progress 1 2 3",                   // too few counts
        "minute 99999 0 0 0 0 0 0 0 0",     // beyond the day of buckets
        "times 1 1 1 5000=1",               // no such bucket
        "results 256=1",                    // no such result
        "open 0 zz -",                      // not hex
        "counts 1 1 0 0 0 0 0 0 0 300 0 0", // no such status byte
        "status 0 5=256",                   // no such status byte
        "minutes 0",                        // a stretch of no time
        "bogus",
    };
    for (const char *line : lines) {
        // A new reader for each line, so a refusal is due to the line itself and not to what came
        // before it.
        ChildLineReader reader(1);
        EXPECT_FALSE(reader.take(line)) << line;
    }
    ChildLineReader reader(1);
    std::string status = "status 0";
    // The <= makes one entry more than the timeline can hold. Each entry is well formed, so only
    // their number can be the reason for the refusal.
    for (std::size_t i = 0; i <= StatusTimeline::kCapacity; ++i) {
        status += " " + std::to_string(i) + "=32";
    }
    EXPECT_FALSE(reader.take(status)); // more status bytes than the timeline keeps
}

// A live line is cut to the terminal's width by characters, never inside one.
TEST(ReportModel, ALiveLineFitsTheTerminal) {
    const std::string line = "COM1: 5 zapytań, zostało 00:01";
    EXPECT_EQ(ProgressView::fitted(line, 14), "COM1: 5 zapyta");
    // The 15th character, ń, takes two bytes in UTF-8. A cut after 15 bytes would split it, while
    // this one keeps it whole.
    EXPECT_EQ(ProgressView::fitted(line, 15), "COM1: 5 zapytań");
    EXPECT_EQ(ProgressView::fitted(line, 100), line);
    EXPECT_EQ(ProgressView::fitted(line, 0), line); // width unknown
    EXPECT_EQ(ProgressView::fitted("żółw", 2), "żó");
}

} // namespace
} // namespace burnin
