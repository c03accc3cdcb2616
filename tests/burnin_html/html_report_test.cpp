// report.html of a run of four ports, one failed: what the page holds, that
// it reaches nothing outside itself, and what a real browser (Chromium,
// headless) shows of it on screen and on A4 paper.
#include "burnin/html_report.h"

#include "harness/child_program.h"
#include "harness/temp_path.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using burnin::PortReport;
using burnin::Report;
namespace fs = std::filesystem;

// One port's run: perMinute requests a minute for `minutes`, answers of
// about 12 ms; from badFrom to badTo a share of them fails, by every kind in
// turn, and the printer reports paper near its end (status 0x28) meanwhile.
PortReport runOnPort(int number, std::string device, int minutes, int perMinute, int badFrom,
                     int badTo, int failEvery) {
    PortReport port;
    port.port = number;
    port.device = std::move(device);
    const int failures[] = {20, 21, 23, 24, 3};
    int failure = 0;
    for (int m = 0; m < minutes; ++m) {
        for (int i = 0; i < perMinute; ++i) {
            const std::int64_t at = std::int64_t(m) * 60000 + std::int64_t(i) * 60000 / perMinute;
            const bool bad = m >= badFrom && m < badTo && i % failEvery == 0;
            const int result = bad ? failures[failure++ % 5] : 0;
            const std::uint64_t micros =
                result == 21 ? 1000000 : 11500 + std::uint64_t(i % 7) * 150;
            const std::uint8_t status = m >= badFrom && m < badTo ? 0x28 : 0x20;
            port.addResult(result, micros, status, at);
            if (bad) {
                port.lastErrorNumber = result;
                port.lastError = "Przekroczony czas oczekiwania na odpowiedź drukarki";
            }
        }
    }
    return port;
}

Report fourPorts() {
    Report report;
    report.toolVersion = "1.0";
    report.startedAt = burnin::Clock::now() - std::chrono::minutes(90);
    report.endedAt = report.startedAt + std::chrono::minutes(90);
    report.options.baud = 9600;
    report.options.timeoutSeconds = 1;
    report.options.durationSeconds = 90 * 60;
    report.options.failAbove = 0.01;
    report.options.ports = {1, 2, 3, 4};
    report.ports.push_back(runOnPort(1, "/dev/ttyS0", 90, 300, 40, 40, 1));
    report.ports.push_back(runOnPort(2, "/dev/ttyS1", 90, 300, 70, 70, 1));
    // The failing printer: a quarter of its answers lost for twenty minutes.
    report.ports.push_back(
        runOnPort(3, "/dev/ttyUSB0 <script>alert(1)</script>", 90, 300, 50, 70, 4));
    PortReport never;
    never.port = 4;
    never.device = "/dev/ttyS3";
    never.openResult = 5;
    never.openError = "Nie można otworzyć portu";
    report.ports.push_back(never);
    burnin::judge(report);
    return report;
}

std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The values of every attribute `name` in the page (std::regex recurses per
// character and overflows the stack on an image's data).
std::vector<std::string> attributeValues(const std::string &page, const std::string &name) {
    std::vector<std::string> values;
    const std::string opening = " " + name + "=\"";
    for (std::size_t at = page.find(opening); at != std::string::npos;
         at = page.find(opening, at)) {
        at += opening.size();
        const std::size_t end = page.find('"', at);
        if (end == std::string::npos) {
            values.push_back(page.substr(at));
            break;
        }
        values.push_back(page.substr(at, end - at));
    }
    return values;
}

// The page without its images' data, so that "//" in base64 is no reference.
std::string withoutImageData(std::string page) {
    const std::string prefix = "data:image/png;base64,";
    for (std::size_t at = page.find(prefix); at != std::string::npos; at = page.find(prefix, at)) {
        at += prefix.size();
        page.erase(at, page.find('"', at) - at);
    }
    return page;
}

// The PNG images the page inlines, decoded.
std::vector<QImage> inlinedImages(const std::string &page) {
    std::vector<QImage> images;
    const std::string prefix = "data:image/png;base64,";
    for (const std::string &source : attributeValues(page, "src")) {
        QImage image;
        if (source.rfind(prefix, 0) == 0) {
            image.loadFromData(
                QByteArray::fromBase64(QByteArray::fromStdString(source.substr(prefix.size()))),
                "PNG");
        }
        images.push_back(image);
    }
    return images;
}

// Whether the image has a pixel within a few steps of colour, in its rows
// above `share` of its height.
bool shows(const QImage &image, QColor colour, double share = 1.0) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < int(rgb.height() * share); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (std::abs(qRed(line[x]) - colour.red()) <= 4 &&
                std::abs(qGreen(line[x]) - colour.green()) <= 4 &&
                std::abs(qBlue(line[x]) - colour.blue()) <= 4) {
                return true;
            }
        }
    }
    return false;
}

std::size_t colourCount(const QImage &image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> colours;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        colours.insert(line, line + rgb.width());
    }
    return colours.size();
}

// The colours the plots give the failure kinds, the requests and the status.
const QColor kPlotColours[] = {{0xe6, 0x9f, 0x00}, {0xd5, 0x3e, 0x2a}, {0x8e, 0x44, 0xad},
                               {0x56, 0xb4, 0xe9}, {0x9c, 0x6b, 0x30}, {0x2f, 0x6d, 0xb5},
                               {0x1b, 0x8a, 0x4c}};

// Debian's package (scripts/install-deps.sh --test).
const char kChromium[] = "/usr/bin/chromium";

class HtmlReport : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = harness::uniqueTempPath("html-report");
        fs::create_directories(dir_);
        page_ = dir_ / "report.html";
        ASSERT_TRUE(burnin::writeHtmlReport(fourPorts(), page_));
        text_ = readFile(page_);
    }
    void TearDown() override {
        std::error_code ignored;
        // For a look by hand: PARAG_KEEP_REPORT=folder keeps the page, the
        // screenshot and the PDF there.
        if (const char *keep = std::getenv("PARAG_KEEP_REPORT")) {
            fs::create_directories(keep, ignored);
            for (const char *name : {"report.html", "screen.png", "report.pdf"}) {
                fs::copy_file(dir_ / name, fs::path(keep) / name,
                              fs::copy_options::overwrite_existing, ignored);
            }
        }
        fs::remove_all(dir_, ignored);
    }

    // Runs Chromium headless with its profile in the test's folder; false
    // when it did not end within a minute or failed.
    bool chromium(const std::vector<std::string> &arguments) {
        std::vector<std::string> args = {
            "--headless",     "--no-sandbox",
            "--disable-gpu",  "--hide-scrollbars",
            "--no-first-run", "--user-data-dir=" + (dir_ / "profile").string()};
        args.insert(args.end(), arguments.begin(), arguments.end());
        args.push_back("file://" + page_.string());
        const harness::ChildProgram browser(kChromium, args, {{"HOME", dir_.string()}});
        const pid_t pid =
            browser.start({harness::ChildProgram::kNullDevice, harness::ChildProgram::kNullDevice,
                           harness::ChildProgram::kNullDevice});
        std::optional<int> status = harness::waitForEnd(pid, std::chrono::seconds(60));
        if (!status) {
            kill(pid, SIGKILL);
            harness::waitForEnd(pid, std::chrono::seconds(5));
            return false;
        }
        return WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }

    fs::path dir_;
    fs::path page_;
    std::string text_;
};

TEST_F(HtmlReport, VerdictsFirstFailedPortsOnTopTextsEscaped) {
    EXPECT_EQ(text_.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(text_.find("<html lang=\"pl\">"), std::string::npos);
    EXPECT_NE(text_.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(text_.find("Niezaliczone porty: 2 z 4"), std::string::npos);
    // The ports' table, then their sections, each with the failed ports
    // (3 over its threshold, 4 never opened) first, in the order given.
    const std::vector<std::string> order = {"#port-3",       "#port-4",       "#port-1",
                                            "#port-2",       "id=\"port-3\"", "id=\"port-4\"",
                                            "id=\"port-1\"", "id=\"port-2\""};
    std::size_t at = 0;
    for (const std::string &mark : order) {
        const std::size_t next = text_.find(mark, at);
        ASSERT_NE(next, std::string::npos) << mark << " missing or out of order";
        at = next;
    }
    EXPECT_EQ(text_.find("<script"), std::string::npos);
    EXPECT_NE(text_.find("/dev/ttyUSB0 &lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(text_.find("NIEZALICZONY"), std::string::npos);
    EXPECT_NE(text_.find("Nie można otworzyć portu"), std::string::npos);
    EXPECT_NE(text_.find("@media print"), std::string::npos);
}

TEST_F(HtmlReport, ReachesNothingOutsideItself) {
    // Outside the images' data no "//" at all: the page has no comment of
    // that kind, so any would be a reference to another host.
    const std::string markup = withoutImageData(text_);
    for (const char *outside : {"http:", "https:", "//", "url(", "@import", "<link", "<script",
                                "<iframe", "<object", "<embed", "file:", "srcset"}) {
        EXPECT_EQ(markup.find(outside), std::string::npos) << outside;
    }
    std::vector<std::string> references = attributeValues(text_, "src");
    for (const std::string &target : attributeValues(text_, "href")) {
        references.push_back(target);
    }
    EXPECT_GT(references.size(), 9u);
    for (const std::string &target : references) {
        EXPECT_TRUE(target.rfind("data:image/png;base64,", 0) == 0 ||
                    target.rfind("#port-", 0) == 0)
            << target.substr(0, 80);
    }
}

TEST_F(HtmlReport, ThreePlotsPerOpenedPortEachDrawn) {
    const std::vector<QImage> images = inlinedImages(text_);
    ASSERT_EQ(images.size(), 9u); // three ports opened, three plots each
    for (const QImage &image : images) {
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 1200);
        // Axes, labels in anti-aliased text and the data: never a blank card.
        EXPECT_GT(colourCount(image), 50u);
    }
    // The failed port's plots come first: its failures by every kind, its
    // requests, and its status line.
    for (const QColor &colour : kPlotColours) {
        EXPECT_TRUE(shows(images[0], colour) || shows(images[2], colour))
            << colour.name().toStdString();
    }
    // A port without failures has no failure colour above the legend.
    for (std::size_t kind = 0; kind < 5; ++kind) {
        EXPECT_FALSE(shows(images[3], kPlotColours[kind], 0.85)) << kind;
        EXPECT_TRUE(shows(images[0], kPlotColours[kind], 0.85)) << kind;
    }
}

TEST_F(HtmlReport, ChromiumShowsThePlotsAndPrintsA4Pages) {
    const fs::path screenshot = dir_ / "screen.png";
    ASSERT_TRUE(chromium({"--screenshot=" + screenshot.string(), "--window-size=1200,3000"}))
        << "chromium (scripts/install-deps.sh --test) did not take the screenshot";
    QImage screen(QString::fromStdString(screenshot.string()));
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(screen.width(), 1200);
    EXPECT_GT(colourCount(screen), 200u);
    // The failed port's section is at the top: its plots are on screen.
    for (const QColor &colour : kPlotColours) {
        EXPECT_TRUE(shows(screen, colour)) << colour.name().toStdString();
    }

    const fs::path pdf = dir_ / "report.pdf";
    ASSERT_TRUE(chromium({"--no-pdf-header-footer", "--print-to-pdf=" + pdf.string()}));
    const std::string printed = readFile(pdf);
    ASSERT_EQ(printed.rfind("%PDF-", 0), 0u);
    // Each port on a page of its own after the summary's: five at least; a
    // port's counts and three plots fit one or two A4 pages.
    int pages = 0;
    for (std::size_t at = printed.find("/Type /Page"); at != std::string::npos;
         at = printed.find("/Type /Page", at + 1)) {
        pages += printed.compare(at, 12, "/Type /Pages") != 0;
    }
    EXPECT_GE(pages, 5);
    EXPECT_LE(pages, 9);
    // A4 portrait: 595 x 842 points, as Chromium writes it.
    EXPECT_NE(printed.find("/MediaBox [0 0 594.9"), std::string::npos);
}

// Two days on one port: the run outgrows a day of minutes, so its stretches
// double; the status byte takes a dozen values (the whole byte's scale).
TEST(HtmlReportOfALongRun, DrawnOnTheRunsOwnScale) {
    Report report;
    report.startedAt = burnin::Clock::now() - std::chrono::hours(48);
    report.endedAt = report.startedAt + std::chrono::hours(48);
    report.options.durationSeconds = 48 * 3600;
    PortReport port;
    port.port = 7;
    port.device = "socket://127.0.0.1:4001";
    for (int m = 0; m < 48 * 60; ++m) {
        for (int i = 0; i < 10; ++i) {
            const int result = (m % 97 == 0 && i < 3) ? 21 : 0;
            port.addResult(result, 18000 + std::uint64_t(m % 50) * 100,
                           std::uint8_t(0x20 + (m / 240) * 4), std::int64_t(m) * 60000 + i * 6000);
        }
    }
    ASSERT_GT(port.timeline.bucketSeconds, 60); // the stretches did double
    report.ports.push_back(port);
    burnin::judge(report);
    const std::string page = burnin::htmlReport(report);
    EXPECT_NE(page.find("alt=\"Zapytania i błędy na " +
                        std::to_string(port.timeline.bucketSeconds / 60) + " min\""),
              std::string::npos);
    const std::vector<QImage> images = inlinedImages(page);
    ASSERT_EQ(images.size(), 3u);
    for (const QImage &image : images) {
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(colourCount(image), 50u);
    }
    EXPECT_TRUE(shows(images[0], kPlotColours[1], 0.85)); // the receive time-outs
    EXPECT_TRUE(shows(images[1], kPlotColours[5]));       // the answer times' bars
    EXPECT_TRUE(shows(images[2], kPlotColours[6]));       // the status line
    if (const char *keep = std::getenv("PARAG_KEEP_REPORT")) {
        std::ofstream(fs::path(keep) / "long-run.html") << page;
    }
}

} // namespace
