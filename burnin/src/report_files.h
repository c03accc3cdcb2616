// The report's three files in the report folder, each written to a new
// temporary file there and renamed into place: a run that dies while it
// writes leaves the old file or the new one, never half of one.
#pragma once

#include "burnin/report.h"

#include <filesystem>
#include <string>

namespace burnin {

// Makes the folder if it is missing and proves it can be written (a file
// created and removed); false with the reason otherwise.
bool prepareReportDirectory(const std::filesystem::path &directory, std::string &error);

// report.json, report.xml and report.html; false with the reason when one
// could not be written.
bool writeReportFiles(const Report &report, const std::filesystem::path &directory,
                      std::string &error);

} // namespace burnin
