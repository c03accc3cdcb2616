/*
 * Drives a child process by text: one command line out, one answer line back. The constructor
 * waits for the child's "ready", and each later command goes through ask(), which checks and
 * removes the answer's first word. The callers then read the remaining values by position, so
 * their order must match what the child prints. A failed command gives an empty result and leaves
 * the reason in lastError_, which a later success does not clear.
 */
#include "WindowWorker.h"

#include <sstream>
#include <stdexcept>

namespace {

using harness::ChildProcess;

// The display variables are added after the platform; with an empty list the platform is the only
// variable set here.
ChildProcess::Setup workerSetup(const std::string &program, const std::string &platform,
                                const std::vector<std::pair<std::string, std::string>> &display) {
    ChildProcess::Setup setup;
    setup.argv = {program};
    setup.environment = {{"QT_QPA_PLATFORM", platform}};
    setup.environment.insert(setup.environment.end(), display.begin(), display.end());
    return setup;
}

// A soak of 100 000 requests may wait out a hundred receive time-outs.
constexpr std::chrono::minutes kAnswerLimit{30};

} // namespace

WindowWorker::WindowWorker(const std::string &program, const std::string &platform,
                           const std::vector<std::pair<std::string, std::string>> &display)
    : process_(workerSetup(program, platform, display)) {
    // No line within 60 seconds and a line other than "ready" are treated alike. process_ is
    // already constructed at this point, so its destructor runs when the exception leaves.
    const auto ready = process_.readLine(std::chrono::seconds(60));
    if (!ready || *ready != "ready") {
        throw std::runtime_error("the window on " + platform + " did not come up");
    }
}

// Returns what follows the answer word: for "round", the line "round 400 1 2.0 0.1 0.3" gives "400
// 1 2.0 0.1 0.3".
std::optional<std::string> WindowWorker::ask(const std::string &command,
                                             const std::string &answerWord) {
    if (!process_.writeLine(command)) {
        lastError_ = "the window's process has gone";
        return std::nullopt;
    }
    const auto answer = process_.readLine(kAnswerLimit);
    if (!answer) {
        lastError_ = "no answer to \"" + command + "\"";
        return std::nullopt;
    }
    // The space belongs to the test, so a longer word with the same beginning does not match. A
    // line that does not match is kept whole as the error text.
    if (!answer->starts_with(answerWord + ' ')) {
        lastError_ = *answer;
        return std::nullopt;
    }
    return answer->substr(answerWord.size() + 1);
}

std::optional<SideFigures> WindowWorker::round(const std::string &path, int baud,
                                               int milliseconds) {
    const auto answer = ask(
        "round " + path + ' ' + std::to_string(baud) + ' ' + std::to_string(milliseconds), "round");
    if (!answer) {
        return std::nullopt;
    }
    std::istringstream in(*answer);
    SideFigures figures;
    // One value that cannot be read fails the whole chain, so partly filled figures are never
    // returned. In the example above, 400 requests in 2.0 seconds make a rate of 200.
    if (!(in >> figures.requests >> figures.failures >> figures.seconds >> figures.threadCpu >>
          figures.processCpu)) {
        lastError_ = "unreadable: " + *answer;
        return std::nullopt;
    }
    return figures;
}

std::optional<WindowWorker::LongRun>
WindowWorker::longRun(const std::string &path, std::uint64_t checkpoint, std::uint64_t requests) {
    const auto answer = ask(
        "long " + path + ' ' + std::to_string(checkpoint) + ' ' + std::to_string(requests), "long");
    if (!answer) {
        return std::nullopt;
    }
    std::istringstream in(*answer);
    LongRun run;
    // This answer carries no failure count, so run.run.failures stays 0 whatever happened. The
    // memory figures come in pairs, peak then resident, first for the checkpoint and then for the
    // end.
    if (!(in >> run.run.requests >> run.run.seconds >> run.run.threadCpu >> run.run.processCpu >>
          run.checkpointRequests >> run.atCheckpoint.peakKb >> run.atCheckpoint.residentKb >>
          run.atEnd.peakKb >> run.atEnd.residentKb)) {
        lastError_ = "unreadable: " + *answer;
        return std::nullopt;
    }
    return run;
}

std::optional<WindowWorker::Soak> WindowWorker::soak(const std::string &path,
                                                     std::uint64_t requests) {
    const auto answer = ask("soak " + path + ' ' + std::to_string(requests), "soak");
    if (!answer) {
        return std::nullopt;
    }
    std::istringstream in(*answer);
    Soak soak;
    in >> soak.seconds;
    // The eight counters are stored in the order in which they arrive. After them come both peaks
    // and then both resident sizes, unlike the pairs of longRun().
    for (std::uint64_t &field : soak.fields) {
        in >> field;
    }
    in >> soak.before.peakKb >> soak.after.peakKb >> soak.before.residentKb >>
        soak.after.residentKb;
    // A stream that has failed stays failed, so this one check covers all 13 values read above.
    if (!in) {
        lastError_ = "unreadable: " + *answer;
        return std::nullopt;
    }
    return soak;
}
