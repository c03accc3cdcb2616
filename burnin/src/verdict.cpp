/*
 * Gives each port its verdict and, when it failed, a reason in Polish. The open result is looked
 * at first, so the share of negative results decides only for a port that did open.
 */
#include "burnin/report.h"

#include <cstdio>
#include <string>

namespace burnin {

namespace {

// A share as a percentage in Polish notation: "2,35%".
std::string percent(double share) {
    char text[32];
    // Rounded for display only; judge compares the raw shares, and two that differ can print
    // alike.
    std::snprintf(text, sizeof text, "%.2f%%", share * 100.0);
    std::string result = text;
    for (char &c : result) {
        if (c == '.') {
            c = ',';
        }
    }
    return result;
}

} // namespace

void judge(Report &report) {
    for (PortReport &port : report.ports) {
        // Resetting first lets judge run again on the same report without keeping an old verdict.
        port.verdict = Verdict::Passed;
        port.verdictReason.clear();
        if (port.openResult < 0) {
            // Its process did not run, or ended without its report.
            port.verdict = Verdict::Failed;
            port.verdictReason = "proces portu: " + port.openError;
        } else if (port.openResult != 0) {
            port.verdict = Verdict::Failed;
            port.verdictReason = "port nie został otwarty (błąd nr " +
                                 std::to_string(port.openResult) + "): " + port.openError;
        } else if (report.options.failAbove && port.negativeShare() > *report.options.failAbove) {
            port.verdict = Verdict::Failed;
            port.verdictReason = "wyniki negatywne " + percent(port.negativeShare()) + " (" +
                                 std::to_string(port.negative) + " z " +
                                 std::to_string(port.requests) + ") powyżej progu " +
                                 percent(*report.options.failAbove);
        }
    }
}

} // namespace burnin
