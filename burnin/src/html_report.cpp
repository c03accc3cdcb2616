// Placeholder of report.html until the page with plots is merged (branch
// burnin-html replaces this file): a valid page with the verdict per port.
#include "burnin/html_report.h"

#include <fstream>
#include <string>
#include <string_view>

namespace burnin {

namespace {

// Replaces the characters that have a meaning in HTML, going over the text once, so the ampersands
// it writes are not replaced again: "a<b" becomes "a&lt;b". Other bytes, those of UTF-8 letters
// included, pass unchanged.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

bool writeHtmlReport(const Report &report, const std::filesystem::path &path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out << "<!DOCTYPE html>\n<html lang=\"pl\"><head><meta charset=\"utf-8\">"
           "<title>Raport wygrzewania</title></head><body>\n<h1>Raport wygrzewania</h1>\n"
           "<table><tr><th>Port</th><th>Urządzenie</th><th>Wynik</th><th>Zapytań</th>"
           "<th>Negatywnych</th><th>Uwagi</th></tr>\n";
    for (const PortReport &port : report.ports) {
        // Device and reason are free text and go through escaped; the other cells are numbers or
        // fixed words. The verdict is only read here, so judge() must have run before: a port
        // starts out as Passed.
        out << "<tr><td>" << port.port << "</td><td>" << escaped(port.device) << "</td><td>"
            << (port.verdict == Verdict::Passed ? "zaliczony" : "niezaliczony") << "</td><td>"
            << port.requests << "</td><td>" << port.negative << "</td><td>"
            << escaped(port.verdictReason) << "</td></tr>\n";
    }
    out << "</table>\n</body></html>\n";
    // Flushed before the check, so that a failure to write the buffered rest also gives false.
    out.flush();
    return static_cast<bool>(out);
}

} // namespace burnin
