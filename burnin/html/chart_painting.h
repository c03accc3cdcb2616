// The report page's plots, painted with Qt onto images: per-minute requests
// and failures by kind, the answer-time distribution, the status-byte
// timeline. Each returns a PNG ready to be inlined as a data URI.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QColor>
#include <QString>

namespace burnin::html {

// One kind of failure over the run's minutes, stacked in the failures plot.
struct FailureSeries {
    QString name;
    QColor colour;
    std::vector<std::uint64_t> perMinute;
};

// One bar of the answer-time histogram: the answers in [fromMs, toMs).
struct HistogramBar {
    double fromMs;
    double toMs;
    std::uint64_t count;
};

// The status byte from a minute of the run on; minutes without an answer
// carry no point.
struct StatusPoint {
    double minute;
    int status;
};

// Requests per stretch of the run above, the failures stacked by kind below;
// each stretch is bucketMinutes long (one minute, longer on a long run).
std::string perMinutePng(const std::vector<std::uint64_t> &requestsPerMinute,
                         const std::vector<FailureSeries> &failures, double bucketMinutes);
// Bars over the answer time, the bins as the report holds them.
std::string answerTimePng(const std::vector<HistogramBar> &bars);
// The status byte as a step line over the run's minutes.
std::string statusTimelinePng(const std::vector<StatusPoint> &points, double minutes);

// "data:image/png;base64,..." of the given PNG bytes.
std::string pngDataUri(const std::string &png);

} // namespace burnin::html
