/*
 * Turns a finished Report into JUnit XML: one suite, a test case for each port, a failure element
 * where the port's verdict is Failed, and the port's counts as its output. Verdicts are only read
 * here, so judge has to run on the report first. Values pass through xmlText in attributes and
 * xmlContent in element bodies, and a new field needs one of the two as well.
 */
#include "burnin/report_junit.h"

#include "burnin/report_json.h"
#include "text_escape.h"

#include <chrono>
#include <cstdio>

namespace burnin {

namespace {

// Three decimals keep whole milliseconds: 1500 ms gives 1.500.
std::string seconds(Clock::duration duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double>(duration).count());
    return text;
}

// The leading space lets calls be joined straight after an element's name. The value is escaped
// here, so callers pass it raw; escaped beforehand, an ampersand would be escaped twice.
std::string attribute(const char *name, const std::string &value) {
    return std::string(" ") + name + "=\"" + xmlText(value) + "\"";
}

// The port's counts as its test case's output, one name=value a line.
std::string portCounts(const PortReport &port) {
    const AnswerTimeSummary times = summarize(port.answerTimes);
    char answer[160];
    std::snprintf(answer, sizeof answer,
                  "answer_ms min=%.3f median=%.3f p95=%.3f p99=%.3f max=%.3f\n", times.min,
                  times.median, times.p95, times.p99, times.max);
    // The text is built raw and escaped by the caller. A port without a status gets "-", which
    // keeps it apart from a status of 0.
    return "device=" + port.device + "\nrequests=" + std::to_string(port.requests) +
           "\npositive=" + std::to_string(port.positive) +
           "\nnegative=" + std::to_string(port.negative) +
           "\ntransmit_timeouts=" + std::to_string(port.transmitTimeouts) +
           "\nreceive_timeouts=" + std::to_string(port.receiveTimeouts) +
           "\nbad_answers=" + std::to_string(port.badAnswers) +
           "\nnaks=" + std::to_string(port.naks) +
           "\nother_errors=" + std::to_string(port.otherErrors) +
           "\nstatus_changes=" + std::to_string(port.statusChanges) + "\nlast_status=" +
           (port.lastStatus ? std::to_string(*port.lastStatus) : std::string("-")) +
           "\nreceipts_printed=" + std::to_string(port.receiptsPrinted) +
           "\nreceipts_failed=" + std::to_string(port.receiptsFailed) + "\n" + answer +
           "last_error=" + port.lastError + "\n";
}

} // namespace

std::string reportJunit(const Report &report) {
    // Counted before any output, since the opening tags already carry the number.
    std::size_t failures = 0;
    for (const PortReport &port : report.ports) {
        failures += port.verdict == Verdict::Failed ? 1 : 0;
    }
    const std::string total = std::to_string(report.ports.size());
    const std::string failed = std::to_string(failures);
    // The span of the whole run also serves as the time of every test case.
    const std::string time = seconds(report.endedAt - report.startedAt);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites" + attribute("name", "parag-burnin") + attribute("tests", total) +
           attribute("failures", failed) + attribute("errors", "0") + attribute("time", time) +
           ">\n";
    out += "  <testsuite" + attribute("name", "burn-in") + attribute("tests", total) +
           attribute("failures", failed) + attribute("errors", "0") + attribute("skipped", "0") +
           attribute("time", time) + attribute("timestamp", isoTime(report.startedAt)) + ">\n";
    out += "    <properties>\n";
    // Appends to out through the reference, so calls must stay between the opening and closing
    // properties tags.
    const auto property = [&](const char *name, const std::string &value) {
        out += "      <property" + attribute("name", name) + attribute("value", value) + "/>\n";
    };
    property("source", sourceName(report.source));
    property("baud", std::to_string(report.options.baud));
    property("timeout_seconds", std::to_string(report.options.timeoutSeconds));
    if (report.options.failAbove) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", *report.options.failAbove);
        property("fail_above", rate);
    }
    if (report.interrupted) {
        property("interrupted_by", report.interruptedBy);
    }
    out += "    </properties>\n";
    for (const PortReport &port : report.ports) {
        const std::string name = "COM" + std::to_string(port.port) + " (" + port.device + ")";
        out += "    <testcase" + attribute("classname", "burnin.port") + attribute("name", name) +
               attribute("time", time) + ">\n";
        if (port.verdict == Verdict::Failed) {
            // With openResult 0, judge sets Failed only for a share above failAbove, so the type
            // needs no other case. A new ground for failure in judge would need its own type here.
            out += "      <failure" + attribute("message", port.verdictReason) +
                   attribute("type", port.openResult != 0 ? "open" : "threshold") + ">" +
                   xmlContent(port.verdictReason) + "</failure>\n";
        }
        out += "      <system-out>" + xmlContent(portCounts(port)) + "</system-out>\n";
        out += "    </testcase>\n";
    }
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}

} // namespace burnin
