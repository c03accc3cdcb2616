// report.html: one self-contained page of a burn-in run, in Polish, for a
// person (verdicts first, failed ports on top, plots of the run).
//
// Placeholder: the real page (plots, print layout) is built on its own
// branch (burnin-html), which replaces src/html_report.cpp and keeps this
// declaration. Until it is merged the page is a minimal valid one with the
// verdicts alone.
#pragma once

#include "burnin/report.h"

#include <filesystem>

namespace burnin {

// Writes the whole page to path (the caller's temporary file, which it then
// renames into place). Returns false when the file cannot be written.
bool writeHtmlReport(const Report &report, const std::filesystem::path &path);

} // namespace burnin
