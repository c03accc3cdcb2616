// Runs of status requests through the real printer-link library checked
// against the printer emulator's tally: the results counted by the library's
// code, then compared with what the emulator says it did with each request.
// For GoogleTest tests that link the library (kestrane) and the harness.
#pragma once

#include "control_channel/tally.h"
#include "harness/emulator_process.h"
#include "harness/library_calls.h"
#include "kestrane.h"
#include "printer/commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace harness::tally_check {

// One run: its name, the emulator's options, how many requests it sends.
struct TallyCase {
    const char *name;
    std::vector<std::string> options;
    int requests;
};

inline void PrintTo(const TallyCase &c, std::ostream *os) {
    *os << c.name;
}

// A run's results by the library's code; other is any code a run of status
// requests should never give.
struct ResultCounts {
    int ok = 0;
    int nak = 0;
    int timedOut = 0;
    int wrong = 0;
    int other = 0;
};

// Sends requests status requests on the open port and counts the results.
// Every answer's status byte is 0x20; any other code fails the test with the
// library's last error.
inline ResultCounts countStatusResults(int requests) {
    ResultCounts counts;
    for (int i = 0; i < requests; ++i) {
        library::Blocks blocks;
        switch (library::send(printer::kStatusRequest, blocks)) {
        case KESTRANE_OK:
            ++counts.ok;
            EXPECT_EQ(blocks.answer[0], 0x20) << i;
            break;
        case KESTRANE_NAK:
            ++counts.nak;
            break;
        case KESTRANE_RECEIVE_TIMEOUT:
            ++counts.timedOut;
            break;
        case KESTRANE_WRONG_ANSWER:
            ++counts.wrong;
            break;
        default:
            ++counts.other;
            ADD_FAILURE() << i << ": " << library::lastError().text;
        }
    }
    return counts;
}

// What the library's time-outs stand for in the tally. On a terminal line
// only requests the emulator left unanswered; on its own TCP port also replies
// it could not write, wrote too late or never finished.
enum class TimeOuts { Silent, AnyUnanswered };

// The run's results equal the tally's counts, kind for kind.
inline void expectResultsMatchTally(const ResultCounts &counts, int requests,
                                    const control::Tally &tally, TimeOuts timeOuts) {
    EXPECT_EQ(tally.requests, unsigned(requests));
    EXPECT_EQ(tally.clean, unsigned(counts.ok));
    EXPECT_EQ(tally.nak, unsigned(counts.nak));
    if (timeOuts == TimeOuts::Silent) {
        EXPECT_EQ(tally.silent, unsigned(counts.timedOut));
    } else {
        EXPECT_EQ(tally.silent + tally.unwritten + tally.late + tally.cutOff,
                  unsigned(counts.timedOut));
    }
    EXPECT_EQ(tally.broken, unsigned(counts.wrong));
    EXPECT_EQ(counts.other, 0);
}

// "12 ok, 3 NAK, 1 time-outs, 2 wrong", for the run's line on stderr.
inline std::string describe(const ResultCounts &counts) {
    return std::to_string(counts.ok) + " ok, " + std::to_string(counts.nak) + " NAK, " +
           std::to_string(counts.timedOut) + " time-outs, " + std::to_string(counts.wrong) +
           " wrong";
}

// The run of c on the port open to emulator: its status requests, the port
// closed, the results compared with the emulator's tally and written on
// stderr. The tally, or nothing (a failure) when the emulator gave none.
inline std::optional<control::Tally> runAgainstTally(EmulatorProcess &emulator, const TallyCase &c,
                                                     TimeOuts timeOuts) {
    const ResultCounts counts = countStatusResults(c.requests);
    UnInitializePort();
    std::optional<control::Tally> tally = emulator.tally();
    EXPECT_TRUE(tally) << "the emulator gave no tally";
    if (tally) {
        expectResultsMatchTally(counts, c.requests, *tally, timeOuts);
    }
    std::fprintf(stderr, "%s: %s\n", c.name, describe(counts).c_str());
    return tally;
}

} // namespace harness::tally_check
