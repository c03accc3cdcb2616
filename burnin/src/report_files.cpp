/*
 * Writes the run's three report files into one folder, and checks beforehand that the folder can
 * be used. Every file takes the same path: a new temporary file is created beside the target,
 * filled, then put in the target's place, and removed if a step fails. Errors come back as text
 * for the user, with false.
 */
#include "report_files.h"

#include "burnin/html_report.h"
#include "burnin/report_json.h"
#include "burnin/report_junit.h"
#include "platform.h"
#include "utf8_path.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <system_error>

namespace burnin {

namespace {

std::atomic<unsigned> g_tempCount{0};

// The counter keeps two names made within one clock tick apart. The file lies in the target's own
// folder, so replacing the target need not cross to another volume.
std::filesystem::path tempPath(const std::filesystem::path &directory, const std::string &name) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return directory / ("." + name + "." + std::to_string(stamp) + "." +
                        std::to_string(g_tempCount++) + ".tmp");
}

// Writes one file through a temporary one: write fills the temporary path.
bool writeAtomically(const std::filesystem::path &directory, const std::string &name,
                     const std::function<bool(const std::filesystem::path &)> &write,
                     std::string &error) {
    const std::filesystem::path temp = tempPath(directory, name);
    std::string reason;
    // Created before the writer runs, so a failure here comes with the system's reason; the writer
    // itself only tells yes or no.
    if (!platform::createNewFile(temp, reason)) {
        error = "nie można utworzyć pliku " + utf8Name(temp) + ": " + reason;
        return false;
    }
    // A failed removal is passed over, so it does not hide the error that led to it.
    std::error_code ignored;
    if (!write(temp)) {
        std::filesystem::remove(temp, ignored);
        error = "nie można zapisać pliku " + utf8Name(temp);
        return false;
    }
    // Reached only after the writer has succeeded; until then the old file stays untouched.
    if (!platform::replaceFile(temp, directory / name, reason)) {
        std::filesystem::remove(temp, ignored);
        error = "nie można zapisać pliku " + utf8Name(directory / name) + ": " + reason;
        return false;
    }
    return true;
}

// Binary mode keeps the line ends as they are in text. The flush comes before the check so that an
// error in writing buffered data is seen; a file that did not open gives false too.
bool writeText(const std::filesystem::path &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return static_cast<bool>(out);
}

} // namespace

bool prepareReportDirectory(const std::filesystem::path &directory, std::string &error) {
    std::error_code code;
    if (!std::filesystem::is_directory(directory, code)) {
        // Something else already has this name, which gets a clearer message than a failed
        // creation would.
        if (std::filesystem::exists(directory, code)) {
            error = "katalog raportu " + utf8Name(directory) + " nie jest katalogiem";
            return false;
        }
        if (!std::filesystem::create_directories(directory, code) || code) {
            error = "nie można utworzyć katalogu raportu " + utf8Name(directory) + ": " +
                    code.message();
            return false;
        }
    }
    // Creating a file is the test itself, as permissions alone may not tell. The name is a
    // temporary one, so no report already there is touched.
    const std::filesystem::path probe = tempPath(directory, "probe");
    std::string reason;
    if (!platform::createNewFile(probe, reason)) {
        error = "nie można pisać w katalogu raportu " + utf8Name(directory) + ": " + reason;
        return false;
    }
    std::filesystem::remove(probe, code);
    return true;
}

// Both texts are built before the first file is touched. The files go out in turn and the first
// failure stops the rest, so the ones already replaced stay new beside older ones; only each file
// by itself is whole.
bool writeReportFiles(const Report &report, const std::filesystem::path &directory,
                      std::string &error) {
    const std::string json = reportJson(report);
    const std::string xml = reportJunit(report);
    return writeAtomically(
               directory, "report.json",
               [&](const std::filesystem::path &path) { return writeText(path, json); }, error) &&
           writeAtomically(
               directory, "report.xml",
               [&](const std::filesystem::path &path) { return writeText(path, xml); }, error) &&
           writeAtomically(
               directory, "report.html",
               [&](const std::filesystem::path &path) { return writeHtmlReport(report, path); },
               error);
}

} // namespace burnin
