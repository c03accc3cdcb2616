// report.html: one self-contained page of a burn-in run, in Polish, for a
// person: verdicts first, failed ports on top, then per port its counts and
// plots of the run (requests and failures by kind over time, the answer-time
// distribution, the status byte over time), inlined as PNG images; nothing
// is fetched. Laid out to print on A4, a page per port.
//
// The plots are painted with Qt; this is the only part of parag-burnin that
// links it (target burnin_html).
#pragma once

#include "burnin/report.h"

#include <filesystem>
#include <string>

namespace burnin {

// The whole page.
std::string htmlReport(const Report &report);

// Writes the whole page to path (the caller's temporary file, which it then
// renames into place). Returns false when the file cannot be written.
bool writeHtmlReport(const Report &report, const std::filesystem::path &path);

} // namespace burnin
