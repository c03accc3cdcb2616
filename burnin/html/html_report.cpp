/*
 * Builds a Polish HTML page from a finished run's Report and can write it to a file, with the
 * style sheet inline and the plots embedded as data URIs. htmlReport orders pointers to the ports,
 * failed ones first, then hands that list to the summary and each port in turn to the detail
 * section; both append to one growing string. Small formatting helpers return text that is already
 * HTML, while strings from outside pass through escaped first. The plot helpers convert a port's
 * counters to minutes and milliseconds for the painting functions. A Qt GUI application has to
 * exist while those run, so htmlReport creates it before anything else and keeps it until the page
 * is complete.
 */
#include "burnin/html_report.h"

#include "chart_painting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>
#include <QGuiApplication>
#include <QString>

namespace burnin {
namespace {

using html::FailureSeries;
using html::HistogramBar;
using html::StatusPoint;

// Text from outside (device names, the library's error texts) as HTML:
// invalid UTF-8 replaced, control characters shown as "?", markup escaped.
std::string escaped(std::string_view text) {
    // The length is passed along, so a NUL inside the text does not cut it short; it is replaced
    // below like the other control characters.
    QString clean = QString::fromUtf8(text.data(), qsizetype(text.size()));
    for (QChar &c : clean) {
        // Tabs and line breaks fall in this range too, so a multi-line error text comes out as one
        // line with "?" at the joins.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = QLatin1Char('?');
        }
    }
    // Escaping comes last and covers double quotes as well as angle brackets and ampersands, so
    // the result fits both element text and a double-quoted attribute.
    return clean.toHtmlEscaped().toStdString();
}

std::string number(std::uint64_t value) {
    return std::to_string(value);
}

// A decimal in Polish notation, with a comma.
std::string decimal(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    std::string result = text;
    // Swapping the point here keeps the output independent of the C locale: if snprintf already
    // wrote a comma, nothing is left to replace.
    std::replace(result.begin(), result.end(), '.', ',');
    return result;
}

// Takes a fraction, not a percentage: 0.0125 becomes "1,25 %". The result holds an HTML entity, so
// it must not go through escaped afterwards.
std::string percent(double share) {
    return decimal(share * 100.0, 2) + "&nbsp;%";
}

std::string milliseconds(double ms) {
    return decimal(ms, ms < 10 ? 2 : 1) + "&nbsp;ms";
}

// Qt reads the count as milliseconds since 1970 UTC, so Clock has to count from that same epoch.
// The zone name at the end comes from the system, hence the escaping.
std::string localTime(Clock::time_point when) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t"))
        .toHtmlEscaped()
        .toStdString();
}

std::string durationText(std::int64_t seconds) {
    // A negative span, as when the clock was set back during a run, is shown as 0 s.
    seconds = std::max<std::int64_t>(0, seconds);
    const std::int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    std::string text;
    if (h > 0) {
        text += std::to_string(h) + "&nbsp;h ";
    }
    // Minutes appear once hours do, even when zero: 3600 gives "1 h 0 min 0 s", 65 gives "1 min 5
    // s" and 5 gives just "5 s".
    if (h > 0 || m > 0) {
        text += std::to_string(m) + "&nbsp;min ";
    }
    return text + std::to_string(s) + "&nbsp;s";
}

// The one test behind the wording, the row colours, the failed count and the order of ports. A
// verdict other than Failed is therefore presented as passed.
bool failed(const PortReport &port) {
    return port.verdict == Verdict::Failed;
}

// Failure is checked first, so a port can be shown as failed with no threshold set. Without a
// threshold a pass carries a remark, because the counts had no say in it.
std::string verdictText(const Report &report, const PortReport &port) {
    if (failed(port)) {
        return "NIEZALICZONY";
    }
    return report.options.failAbove ? "ZALICZONY" : "ZALICZONY (bez progu)";
}

// The kinds of failure, each with the colour it has in every plot.
struct FailureKind {
    ResultKind kind;
    // UTF-8 text, decoded with fromUtf8 when the series is built; a Latin-1 conversion would
    // garble the Polish letters.
    const char *name;
    QColor colour;
};
// The order here is the order in which the series reach the failures plot. A new failure kind
// needs an entry to show up there; without one its results still count in the requests plot above.
const FailureKind kFailureKinds[] = {
    {ResultKind::TransmitTimeout, "timeout nadawania", QColor(0xe6, 0x9f, 0x00)},
    {ResultKind::ReceiveTimeout, "timeout odbierania", QColor(0xd5, 0x3e, 0x2a)},
    {ResultKind::BadAnswer, "niepoprawna odpowiedź", QColor(0x8e, 0x44, 0xad)},
    {ResultKind::Nak, "NAK", QColor(0x56, 0xb4, 0xe9)},
    {ResultKind::OtherError, "inne błędy", QColor(0x9c, 0x6b, 0x30)},
};

std::string requestsPlot(const PortReport &port) {
    const Timeline &timeline = port.timeline;
    std::vector<std::uint64_t> requests;
    requests.reserve(timeline.buckets.size());
    for (const TimeBucket &bucket : timeline.buckets) {
        requests.push_back(bucket.requests());
    }
    std::vector<FailureSeries> failures;
    for (const FailureKind &kind : kFailureKinds) {
        FailureSeries series{QString::fromUtf8(kind.name), kind.colour, {}};
        for (const TimeBucket &bucket : timeline.buckets) {
            // The enum value doubles as the index into the bucket's results, so the numbering of
            // ResultKind and the layout of that array must change together. A minute with no
            // failures still adds a zero, which keeps the series as long as the requests vector.
            series.perMinute.push_back(bucket.results[std::size_t(kind.kind)]);
        }
        failures.push_back(std::move(series));
    }
    return html::perMinutePng(requests, failures, double(timeline.bucketSeconds) / 60.0);
}

// The histogram's buckets from the shortest to the longest answer, merged
// in runs of equal length so that the plot has at most kBars bars.
std::string answerTimePlot(const AnswerTimes &times) {
    constexpr std::size_t kBars = 80;
    std::vector<HistogramBar> bars;
    // With no answers the minimum and maximum mean nothing, so the painter gets an empty list
    // instead of a made-up range.
    if (times.count > 0) {
        const std::size_t first = AnswerTimes::bucketOf(times.minMicroseconds);
        const std::size_t last = AnswerTimes::bucketOf(times.maxMicroseconds);
        // Rounding down and adding one keeps the bars within the limit. Buckets 10 to 89 give 79 /
        // 80 + 1 = 1, so 80 single bars; buckets 10 to 90 give 80 / 80 + 1 = 2, so 41 bars.
        const std::size_t group = (last - first) / kBars + 1;
        for (std::size_t from = first; from <= last; from += group) {
            // The last run may be shorter than the others; clipping it to the bucket of the
            // longest answer stops the axis from reaching past the data. With buckets 10 to 90 in
            // pairs, the last bar holds bucket 90 alone.
            const std::size_t to = std::min(last, from + group - 1);
            HistogramBar bar{double(AnswerTimes::bucketLower(from)) / 1000.0,
                             double(AnswerTimes::bucketUpper(to)) / 1000.0, 0};
            for (std::size_t b = from; b <= to; ++b) {
                bar.count += times.counts[b];
            }
            bars.push_back(bar);
        }
    }
    return html::answerTimePng(bars);
}

// Length of the status plot's time axis. It takes the longer of the clock time and the span of the
// timeline buckets: a 90-second run with two 60-second buckets gives 2 minutes, not 1.5. The floor
// of one second keeps the axis from having zero length.
double runMinutes(const Report &report, const PortReport &port) {
    const double run = double(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  report.endedAt - report.startedAt)
                                  .count()) /
                       60000.0;
    const double buckets =
        double(port.timeline.buckets.size()) * double(port.timeline.bucketSeconds) / 60.0;
    return std::max({run, buckets, 1.0 / 60.0});
}

std::string statusPlot(const Report &report, const PortReport &port) {
    std::vector<StatusPoint> points;
    for (const StatusChange &change : port.statusTimeline.entries) {
        points.push_back({double(change.offsetMs) / 60000.0, change.status});
    }
    return html::statusTimelinePng(points, runMinutes(report, port));
}

// The alt text is inserted as it stands, so callers must pass words free of quotes and markup;
// here they pass fixed phrases and a number.
std::string image(const std::string &png, const char *alt) {
    return "<img src=\"" + html::pngDataUri(png) + "\" alt=\"" + alt + "\">\n";
}

// The class names are shared with the writers below: "passed" and "failed" colour rows and
// headings, "n" aligns numbers, "ports" marks the summary table. In print each port section starts
// on a new page, and the backgrounds are kept because the colours carry the verdict.
const char kStyle[] = R"(
body { font-family: "DejaVu Sans", "Segoe UI", Arial, sans-serif; font-size: 14px; color: #111;
       max-width: 960px; margin: 1.5em auto; padding: 0 1em; }
h1 { font-size: 1.6em; margin: 0 0 .3em; }
h2 { font-size: 1.3em; margin: 0 0 .5em; padding: .3em .5em; border-radius: 3px; }
h3 { font-size: 1.05em; margin: 1em 0 .3em; }
table { border-collapse: collapse; margin: .4em 0 .8em; }
th, td { border: 1px solid #bbb; padding: .2em .5em; text-align: left; vertical-align: top; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
table.ports { width: 100%; }
table.ports td { overflow-wrap: anywhere; }
table.ports td.n, table.ports td.verdict, table.ports td:first-child { overflow-wrap: normal; white-space: nowrap; }
th { background: #f0f0f0; }
.passed { background: #dff3e4; }
.failed { background: #f9d6d2; }
.verdict { font-weight: bold; white-space: nowrap; }
.failed .verdict, h2.failed { color: #9b1c10; }
.passed .verdict, h2.passed { color: #1b6b34; }
.summary { font-size: 1.15em; font-weight: bold; margin: .5em 0; }
.note { color: #555; font-size: .9em; }
img { display: block; width: 100%; height: auto; margin: .3em 0 .8em; }
.counts { display: flex; gap: 1.5em; flex-wrap: wrap; }
section.port { margin-top: 2em; }
@page { size: A4; margin: 14mm 12mm; }
@media print {
  body { max-width: none; margin: 0; padding: 0; font-size: 9.5pt; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  section.port { break-before: page; margin-top: 0; }
  img, table { break-inside: avoid; }
}
)";

// Expects the list as ordered by htmlReport and writes the rows in that order. Its size is also
// the total in the headline, as in "1 z 4" for one failed port out of four.
void writeSummary(std::string &out, const Report &report,
                  const std::vector<const PortReport *> &ports) {
    const auto failedCount = std::size_t(std::count_if(
        ports.begin(), ports.end(), [](const PortReport *port) { return failed(*port); }));
    out += "<h1>Raport wygrzewania drukarek</h1>\n<p class=\"summary\">";
    if (ports.empty()) {
        out += "Brak portów w raporcie";
    } else if (failedCount > 0) {
        out += "Niezaliczone porty: " + number(failedCount) + " z " + number(ports.size());
    } else {
        out += "Wszystkie porty zaliczone (" + number(ports.size()) + ")";
    }
    out += "</p>\n";
    if (report.interrupted) {
        out += "<p class=\"failed\">Przebieg przerwany (" + escaped(report.interruptedBy) +
               "): liczby obejmują to, co zdążono wykonać.</p>\n";
    }

    out += "<table>\n<tr><th>Początek</th><td>" + localTime(report.startedAt) +
           "</td></tr>\n<tr><th>Koniec</th><td>" + localTime(report.endedAt) +
           "</td></tr>\n<tr><th>Czas trwania</th><td>" +
           durationText(
               std::chrono::duration_cast<std::chrono::seconds>(report.endedAt - report.startedAt)
                   .count()) +
           "</td></tr>\n";
    const RunOptions &options = report.options;
    // A report read from a trace names its source; the speed, timeout and task rows are written
    // for the other sources.
    if (report.source == Source::Trace) {
        out +=
            "<tr><th>Źródło</th><td>ślad biblioteki " + escaped(options.fromTrace) + "</td></tr>\n";
    } else {
        out += "<tr><th>Prędkość, timeout</th><td>" + std::to_string(options.baud) + " bit/s, " +
               std::to_string(options.timeoutSeconds) + "&nbsp;s</td></tr>\n";
        out += "<tr><th>Zadanie</th><td>";
        // A request count takes precedence over a duration when both are set.
        if (options.requests) {
            out += number(*options.requests) + " zapytań na port";
        } else if (options.durationSeconds) {
            out += "czas " + durationText(*options.durationSeconds);
        }
        if (options.receiptEverySeconds) {
            out += ", paragon co " + durationText(*options.receiptEverySeconds);
        }
        out += "</td></tr>\n";
    }
    out += "<tr><th>Próg</th><td>";
    out += options.failAbove ? "port nie zalicza przy udziale wyników negatywnych powyżej " +
                                   percent(*options.failAbove)
                             : std::string("brak (--fail-above nie podano): liczby nie decydują "
                                           "o wyniku");
    out += "</td></tr>\n";
    if (!report.toolVersion.empty()) {
        out +=
            "<tr><th>Program</th><td>parag-burnin " + escaped(report.toolVersion) + "</td></tr>\n";
    }
    out += "</table>\n";

    out += "<h3>Wyniki portów</h3>\n<table "
           "class=\"ports\">\n<tr><th>Port</th><th>Urządzenie</th><th>Wynik</th>"
           "<th>Zapytań</th><th>Negatywnych</th><th>Udział</th><th>Mediana</th><th>p99</th>"
           "<th>Ostatni status</th><th>Uwagi</th></tr>\n";
    for (const PortReport *port : ports) {
        // The summary is computed even for a port without answers; the cells below then show a
        // dash, so that an absent measurement is not read as 0,00 ms.
        const AnswerTimeSummary times = summarize(port->answerTimes);
        out +=
            std::string("<tr class=\"") + (failed(*port) ? "failed" : "passed") +
            "\"><td><a href=\"#port-" + std::to_string(port->port) + "\">Com" +
            std::to_string(port->port) + "</a></td><td>" + escaped(port->device) +
            "</td><td class=\"verdict\">" + verdictText(report, *port) + "</td><td class=\"n\">" +
            number(port->requests) + "</td><td class=\"n\">" + number(port->negative) +
            "</td><td class=\"n\">" + percent(port->negativeShare()) + "</td><td class=\"n\">" +
            (port->answerTimes.count ? milliseconds(times.median) : "–") + "</td><td class=\"n\">" +
            (port->answerTimes.count ? milliseconds(times.p99) : "–") + "</td><td class=\"n\">" +
            (port->lastStatus ? std::to_string(*port->lastStatus) : std::string("–")) +
            "</td><td>" + escaped(port->verdictReason) + "</td></tr>\n";
    }
    out += "</table>\n";
}

// Label and value go in unescaped, since values such as percentages already contain entities. Text
// from outside would have to be escaped by the caller.
void writeCountRow(std::string &out, const char *label, const std::string &value) {
    out += std::string("<tr><th>") + label + "</th><td class=\"n\">" + value + "</td></tr>\n";
}

void writePort(std::string &out, const Report &report, const PortReport &port, bool plots) {
    const char *state = failed(port) ? "failed" : "passed";
    out += "<section class=\"port\" id=\"port-" + std::to_string(port.port) + "\">\n<h2 class=\"" +
           state + "\">Com" + std::to_string(port.port) + " (" + escaped(port.device) +
           "): " + verdictText(report, port) + "</h2>\n";
    if (!port.verdictReason.empty()) {
        out += "<p>" + escaped(port.verdictReason) + "</p>\n";
    }
    // A port that did not open has no measurements, so its section ends here, without tables or
    // plots. The open error is written just when no verdict reason was printed above, and the
    // section tag must be closed before returning.
    if (port.openResult != 0) {
        if (port.verdictReason.empty()) {
            out += "<p>Port nie został otwarty: błąd nr " + std::to_string(port.openResult) + ", " +
                   escaped(port.openError) + "</p>\n";
        }
        out += "</section>\n";
        return;
    }

    out += "<div class=\"counts\">\n<table>\n";
    writeCountRow(out, "nr testu (zapytań)", number(port.requests));
    writeCountRow(out, "wyników pozytywnych", number(port.positive));
    writeCountRow(out, "wyników negatywnych",
                  number(port.negative) + " (" + percent(port.negativeShare()) + ")");
    writeCountRow(out, "timeout nadawania", number(port.transmitTimeouts));
    writeCountRow(out, "timeout odbierania", number(port.receiveTimeouts));
    writeCountRow(out, "niepoprawna odp. z kasy", number(port.badAnswers));
    writeCountRow(out, "odebrano NAK", number(port.naks));
    writeCountRow(out, "inne błędy", number(port.otherErrors));
    out += "</table>\n<table>\n";
    writeCountRow(out, "ilość zmian statusu", number(port.statusChanges));
    writeCountRow(out, "ostatnio poprawnie odebrany status",
                  port.lastStatus ? std::to_string(*port.lastStatus) : std::string("–"));
    const AnswerTimeSummary times = summarize(port.answerTimes);
    const bool anyTime = port.answerTimes.count > 0;
    writeCountRow(out, "czas odpowiedzi: min", anyTime ? milliseconds(times.min) : "–");
    writeCountRow(out, "mediana", anyTime ? milliseconds(times.median) : "–");
    writeCountRow(out, "p95", anyTime ? milliseconds(times.p95) : "–");
    writeCountRow(out, "p99", anyTime ? milliseconds(times.p99) : "–");
    writeCountRow(out, "max", anyTime ? milliseconds(times.max) : "–");
    // The rows also appear when receipts were counted though no interval is set in the options, so
    // such counts are not lost.
    if (report.options.receiptEverySeconds || port.receiptsPrinted || port.receiptsFailed) {
        writeCountRow(out, "paragony wydrukowane", number(port.receiptsPrinted));
        writeCountRow(out, "paragony nieudane", number(port.receiptsFailed));
    }
    out += "</table>\n</div>\n";
    // Either half is enough: a number without a text is reported, and so is a text without a
    // number.
    if (port.lastErrorNumber != 0 || !port.lastError.empty()) {
        out += "<p>Ostatni błąd biblioteki: nr " + std::to_string(port.lastErrorNumber) + ", " +
               escaped(port.lastError) + "</p>\n";
    }
    // Other errors by their result code, which the kinds do not tell apart.
    std::string others;
    for (std::size_t code = 0; code < port.resultCounts.size(); ++code) {
        // The index is the result code itself. Codes that classify as one of the named kinds are
        // skipped, as the table above already counts them; the rest are listed as "code: count",
        // separated by commas.
        if (port.resultCounts[code] > 0 && classifyResult(int(code)) == ResultKind::OtherError) {
            others += (others.empty() ? "" : ", ") + std::to_string(code) + ": " +
                      number(port.resultCounts[code]);
        }
    }
    if (!others.empty()) {
        out += "<p>Inne błędy według kodu wyniku: " + others + "</p>\n";
    }

    if (plots) {
        const std::int64_t stretch = port.timeline.bucketSeconds;
        // The caption follows the bucket length: 60 seconds reads as per minute, 300 seconds as "5
        // min".
        const std::string per =
            stretch == 60 ? std::string("minutę") : std::to_string(stretch / 60) + " min";
        out += image(requestsPlot(port), ("Zapytania i błędy na " + per).c_str());
        out += image(answerTimePlot(port.answerTimes), "Rozkład czasu odpowiedzi");
        out += image(statusPlot(report, port), "Bajt statusu w czasie");
    } else {
        out += "<p class=\"note\">Wykresy niedostępne: program nie mógł rysować.</p>\n";
    }
    if (port.statusTimeline.omitted > 0) {
        out += "<p class=\"note\">Pominięto " + number(port.statusTimeline.omitted) +
               " zmian statusu w środku przebiegu (zachowano pierwsze i ostatnie).</p>\n";
    }
    out += "</section>\n";
}

// Qt's note that it picked a runtime folder of its own, which it needs
// nowhere here; every other message goes on to the usual handler.
QtMessageHandler g_previousHandler = nullptr;

void quietRuntimeFolderNote(QtMsgType type, const QMessageLogContext &context,
                            const QString &message) {
    // Both the warning level and the prefix must match, so more serious messages from the same
    // source still get through.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: "))) {
        return;
    }
    if (g_previousHandler != nullptr) {
        g_previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

// Qt paints text only with a GUI application, which the runner does not
// have: one lives while the page is drawn, on a platform that needs no
// display.
class PaintingApplication {
  public:
    PaintingApplication() {
        // Qt allows one application object per process, so an existing one is used and left alone.
        // The handler goes in first because the note can appear while the application is being
        // constructed.
        if (QCoreApplication::instance() == nullptr) {
            g_previousHandler = qInstallMessageHandler(quietRuntimeFolderNote);
            app_ = std::make_unique<QGuiApplication>(argc_, argv_);
        }
    }
    ~PaintingApplication() {
        if (app_) {
            // The application goes before the handler is put back, so messages from its shutdown
            // are still filtered. When the constructor created nothing, the handler was not
            // changed and stays as it is.
            app_.reset();
            qInstallMessageHandler(g_previousHandler);
        }
    }
    // argv_ points into this object's own arrays, and the application holds on to argc_ and argv_,
    // so a copy would refer to the wrong object.
    PaintingApplication(const PaintingApplication &) = delete;
    PaintingApplication &operator=(const PaintingApplication &) = delete;
    // False when the process already runs a plain QCoreApplication, which cannot paint text;
    // writePort then prints a note in place of the plots.
    bool canPaint() const { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()); }

  private:
    // Writable arrays rather than literals, because Qt takes a non-const argv and removes the
    // options it recognises, lowering argc_ as well. Each size includes the closing NUL: 12
    // letters make 13.
    char name_[13] = "parag-burnin";
#ifdef _WIN32
    char *argv_[2] = {name_, nullptr};
    int argc_ = 1;
#else
    char option_[10] = "-platform";
    char platform_[10] = "offscreen";
    char *argv_[4] = {name_, option_, platform_, nullptr};
    // Counts the name, the option and its value, without the closing null pointer; it must follow
    // any change to argv_.
    int argc_ = 3;
#endif
    std::unique_ptr<QGuiApplication> app_;
};

} // namespace

std::string htmlReport(const Report &report) {
    // Has to stay in scope until the last port is written, since the plots are painted inside
    // writePort.
    PaintingApplication painting;
    // Failed ports on top, otherwise in the order given.
    std::vector<const PortReport *> ports;
    for (const PortReport &port : report.ports) {
        // Pointers into report.ports, so reordering moves no port data; they hold as long as the
        // caller's report is left unchanged during the call.
        ports.push_back(&port);
    }
    std::stable_partition(ports.begin(), ports.end(),
                          [](const PortReport *port) { return failed(*port); });

    std::string out = "<!DOCTYPE html>\n<html lang=\"pl\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<title>Raport wygrzewania drukarek</title>\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n";
    writeSummary(out, report, ports);
    for (const PortReport *port : ports) {
        writePort(out, report, *port, painting.canPaint());
    }
    out += "</body>\n</html>\n";
    return out;
}

bool writeHtmlReport(const Report &report, const std::filesystem::path &path) {
    // The page is complete before the file is opened, so an exception while building it leaves an
    // existing file untouched.
    const std::string page = htmlReport(report);
    // Binary mode keeps the line ends as written on Windows too; an existing file is replaced.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << page;
    // Flushing before the check lets a late write error, such as a full disk, show in the result.
    // If the file could not be opened, the stream has already failed, the writes do nothing and
    // the function returns false.
    out.flush();
    return static_cast<bool>(out);
}

} // namespace burnin
