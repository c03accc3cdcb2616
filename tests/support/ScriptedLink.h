// A scripted stand-in for the printer-link library, for tests that must choose
// the library's exact results. It defines the library's four C functions, so a
// test executable that links it instead of the real library drives the real
// window code unchanged. Every call is recorded.
#pragma once

#include "kestrane.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace scripted {

using Block = std::array<unsigned char, KESTRANE_BLOCK_SIZE>;

enum class Function { InitializePort, UnInitializePort, IsError, RSSequence };

struct Call {
    Function function;
    // iInitializePort: port, baud, timeoutA, timeoutB; RSSequence: sequence, mode, paramLength.
    std::vector<std::int32_t> args;
    // RSSequence only: both blocks as they were passed in.
    Block params{};
    Block answerBefore{};
};

struct SequenceStep {
    std::int32_t result = 0;
    // Written to the start of the answer block before returning.
    std::vector<unsigned char> answer;
    // Run inside the call, before it returns (e.g. to post a key event or fire a timer).
    std::function<void()> during;
    // Written over the start of the parameter block before returning: a library
    // that breaks its promise to leave the parameters alone, so that a test can
    // see whether the caller clears them again before its next request.
    std::vector<unsigned char> scribbleOnParams{};
};

// Results of the next iInitializePort calls, in order; when none is left, the default.
void queueInitializeResult(std::int32_t result);
void setDefaultInitializeResult(std::int32_t result);

// What the next IsError calls report, until changed. The text is raw bytes
// copied into the caller's block: Windows-1250, with or without a NUL.
void setError(std::int32_t number, const std::string &bytes);

// RSSequence steps, in order; when none is left, the default result is returned
// and nothing is written.
void queueSequence(SequenceStep step);
void setDefaultSequenceResult(std::int32_t result);

const std::vector<Call> &calls();
std::vector<Call> callsOf(Function function);
void clearCalls();

// Back to the start: no queued results, defaults 0, error 0 with an empty text,
// no calls recorded.
void reset();

} // namespace scripted
