/*
 * Answers the library's four C functions from one State that the test fills beforehand. Queued
 * results are used up in order, and an empty queue falls back to its default. Each call is
 * recorded before its result is chosen, so the record keeps the order in which calls arrived. The
 * State outlives each test, so reset() is needed between them.
 */
#include "ScriptedLink.h"

#include "kestrane.h"

#include <algorithm>
#include <cstring>

namespace scripted {
namespace {

struct State {
    std::deque<std::int32_t> initializeResults;
    std::int32_t defaultInitializeResult = 0;
    std::int32_t errorNumber = 0;
    std::string errorBytes;
    std::deque<SequenceStep> sequenceSteps;
    std::int32_t defaultSequenceResult = 0;
    std::vector<Call> calls;
};

State &state() {
    static State s;
    return s;
}

} // namespace

void queueInitializeResult(std::int32_t result) {
    state().initializeResults.push_back(result);
}
void setDefaultInitializeResult(std::int32_t result) {
    state().defaultInitializeResult = result;
}

void setError(std::int32_t number, const std::string &bytes) {
    state().errorNumber = number;
    state().errorBytes = bytes;
}

void queueSequence(SequenceStep step) {
    state().sequenceSteps.push_back(std::move(step));
}
void setDefaultSequenceResult(std::int32_t result) {
    state().defaultSequenceResult = result;
}

// A reference to the live record: later calls add to it and reset() empties it. callsOf() returns
// a copy.
const std::vector<Call> &calls() {
    return state().calls;
}

std::vector<Call> callsOf(Function function) {
    std::vector<Call> matching;
    std::copy_if(state().calls.begin(), state().calls.end(), std::back_inserter(matching),
                 [function](const Call &call) { return call.function == function; });
    return matching;
}

void clearCalls() {
    state().calls.clear();
}

void reset() {
    state() = State{};
}

} // namespace scripted

using scripted::Call;
using scripted::Function;
using scripted::state;

extern "C" {

int32_t iInitializePort(int32_t Port, int32_t Baud, int32_t TimeoutA, int32_t TimeoutB) {
    state().calls.push_back(Call{Function::InitializePort, {Port, Baud, TimeoutA, TimeoutB}});
    // With 4 queued and default 0, the first call returns 4 and the next 0.
    if (state().initializeResults.empty()) {
        return state().defaultInitializeResult;
    }
    const std::int32_t result = state().initializeResults.front();
    state().initializeResults.pop_front();
    return result;
}

int32_t UnInitializePort(void) {
    state().calls.push_back(Call{Function::UnInitializePort, {}});
    return 0;
}

int32_t IsError(char **Message, int32_t *ErrorNumber) {
    // Records the number the caller passed in, before it is overwritten below.
    state().calls.push_back(Call{Function::IsError, {*ErrorNumber}});
    const std::string &bytes = state().errorBytes;
    // A text that fills the whole block is left without a terminating NUL.
    std::memcpy(*Message, bytes.data(), std::min<std::size_t>(bytes.size(), KESTRANE_BLOCK_SIZE));
    if (bytes.size() < KESTRANE_BLOCK_SIZE) {
        (*Message)[bytes.size()] = '\0';
    }
    *ErrorNumber = state().errorNumber;
    return 0;
}

int32_t RSSequence(int32_t Sequence, int32_t Mode, int32_t ParamLength, unsigned char *Answer,
                   const unsigned char *Params) {
    Call call{Function::RSSequence, {Sequence, Mode, ParamLength}};
    // Whole blocks are copied whatever ParamLength says, and before the step writes to either, so
    // the record shows what the caller sent.
    std::memcpy(call.params.data(), Params, KESTRANE_BLOCK_SIZE);
    std::memcpy(call.answerBefore.data(), Answer, KESTRANE_BLOCK_SIZE);
    state().calls.push_back(std::move(call));

    if (state().sequenceSteps.empty()) {
        return state().defaultSequenceResult;
    }
    // Taken off the queue before its callback runs, so a request made from inside the callback
    // gets the next step.
    scripted::SequenceStep step = std::move(state().sequenceSteps.front());
    state().sequenceSteps.pop_front();
    // std::copy_n, not memcpy: an empty step has no data pointer at all.
    std::copy_n(step.answer.begin(), std::min<std::size_t>(step.answer.size(), KESTRANE_BLOCK_SIZE),
                Answer);
    // The caller's block is writable; only the declaration promises otherwise.
    std::copy_n(step.scribbleOnParams.begin(),
                std::min<std::size_t>(step.scribbleOnParams.size(), KESTRANE_BLOCK_SIZE),
                const_cast<unsigned char *>(Params));
    // The answer is already in the caller's block when this runs.
    if (step.during) {
        step.during();
    }
    return step.result;
}

} // extern "C"
