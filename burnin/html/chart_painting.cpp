/*
 * Paints three charts of a run with Qt, held in memory, and hands each back as PNG bytes, which
 * can then be turned into a data URI for a page. A chart goes from a blank canvas to its title,
 * then to a "no data" text or to axes and marks, and last to the encoder. A Panel carries the
 * scale from the axis code to the marks, so both must use the same one. The helpers leave their
 * own font and pen set on the shared painter, so callers set theirs again after each call.
 */
#include "chart_painting.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace burnin::html {
namespace {

// Painted at twice the size the page shows, so that print stays sharp.
constexpr int kScale = 2;
// In page units, not pixels: the image is 1800 pixels wide. The plots take off their left margin
// plus 16 on the right, so 86 is 70 + 16 and 100 is 84 + 16.
constexpr double kWidth = 900;
const QColor kAxis(0x55, 0x55, 0x55);
const QColor kGrid(0xe3, 0xe3, 0xe3);
const QColor kRequests(0x2f, 0x6d, 0xb5);
const QColor kStatus(0x1b, 0x8a, 0x4c);

QImage canvas(double height) {
    QImage image(int(kWidth * kScale), int(height * kScale), QImage::Format_RGB32);
    // From here on the painter counts in page units and Qt scales by two, so no drawing code
    // multiplies by kScale.
    image.setDevicePixelRatio(kScale);
    // A new QImage holds uninitialised pixels, so the fill has to come before any drawing.
    image.fill(Qt::white);
    return image;
}

// The size is in pixels, not points, so that text keeps its proportion to the fixed margins; a
// fraction is cut off.
QFont chartFont(double pixels, bool bold = false) {
    QFont font;
    font.setFamilies(
        {QStringLiteral("DejaVu Sans"), QStringLiteral("Segoe UI"), QStringLiteral("Arial")});
    font.setPixelSize(int(pixels));
    font.setBold(bold);
    return font;
}

// The buffer writes straight into bytes, so no temporary file is needed. Callers end their painter
// first, so that the drawing is complete.
std::string encodePng(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A step of 1, 2 or 5 times a power of ten that gives about `ticks` lines.
double niceStep(double maximum, int ticks) {
    // The logarithm below has no finite value for zero; a step of 1 still gives an empty chart an
    // axis.
    if (maximum <= 0) {
        return 1;
    }
    // For a maximum of 870 and 4 ticks, raw is 217.5 and power 100; 100 and 200 are too small, so
    // the step is 500.
    const double raw = maximum / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * power) {
            // Never below 1, so that an axis of small whole counts has no fractional lines.
            return std::max(1.0, factor * power);
        }
    }
    // Reached when raw lies above 5 times the power: 700 gives 1000.
    return std::max(1.0, 10 * power);
}

// Three significant digits with a decimal comma from ten thousand up: 12500 becomes "12,5 tys.",
// while 9800 stays in full.
QString countText(double value) {
    if (value >= 1e6) {
        return QString::number(value / 1e6, 'g', 3).replace(QLatin1Char('.'), QLatin1Char(',')) +
               QStringLiteral(" mln");
    }
    if (value >= 1e4) {
        return QString::number(value / 1e3, 'g', 3).replace(QLatin1Char('.'), QLatin1Char(',')) +
               QStringLiteral(" tys.");
    }
    return QString::number(value, 'f', 0);
}

// Minutes on the time axis; hours once the run is long.
QString minuteText(double minute, double span) {
    // timeAxis tests the same limit of 180 to choose its step; change both together, or hour
    // labels would stand at minute steps.
    if (span > 180) {
        return QString::number(minute / 60, 'g', 3).replace(QLatin1Char('.'), QLatin1Char(',')) +
               QStringLiteral(" h");
    }
    return QString::number(minute, 'f', 0) + QStringLiteral(" min");
}

// An answer time as the axis shows it: fewer decimals as it grows.
QString msText(double ms) {
    // So 7.256 gives "7,26", 45.2 gives "45,2" and 130 gives "130".
    const int decimals = ms >= 100 ? 0 : ms >= 10 ? 1 : 2;
    return QString::number(ms, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Maps chart values to page units within plot. Both yMax and xSpan are divisors, so whoever builds
// a Panel must keep them above zero.
struct Panel {
    QRectF plot;
    double yMax;
    double xSpan;

    double x(double minute) const { return plot.left() + plot.width() * minute / xSpan; }
    // Subtracted from the bottom because the painter's y grows downwards: with the bottom at 356,
    // a height of 150 and yMax 10, the value 5 lands at 281.
    double y(double value) const { return plot.bottom() - plot.height() * value / yMax; }
};

// The title lies in the 24 units above the plot, so a plot must leave that much room over its top.
void drawTitle(QPainter &painter, const QRectF &plot, const QString &title) {
    painter.setFont(chartFont(13, true));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(plot.left(), plot.top() - 24, plot.width(), 20),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
}

// Horizontal grid with the counts on the left; returns the panel's scale.
Panel valueAxis(QPainter &painter, const QRectF &plot, double maximum, double xSpan) {
    const double step = niceStep(maximum, 4);
    // Rounded up to a whole step, so that the top line is at or above the highest value: 870 with
    // step 500 gives 1000. The lower bound matters when maximum is 0, where yMax would otherwise
    // be 0 and Panel::y would divide by it.
    const double yMax = std::max(step, std::ceil(maximum / step) * step);
    Panel panel{plot, yMax, std::max(1.0, xSpan)};
    painter.setFont(chartFont(11));
    // The half step of slack keeps the top line even if the repeated additions overshoot yMax
    // slightly.
    for (double v = 0; v <= yMax + step / 2; v += step) {
        const double y = panel.y(v);
        painter.setPen(QPen(kGrid, 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(kAxis);
        painter.drawText(QRectF(0, y - 8, plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                         countText(v));
    }
    return panel;
}

void timeAxis(QPainter &painter, const Panel &panel) {
    // Long spans get their step in whole hours: 600 minutes are 10 hours, niceStep gives 2, so a
    // tick falls every 120 minutes.
    const double step =
        panel.xSpan > 180 ? 60 * niceStep(panel.xSpan / 60, 8) : niceStep(panel.xSpan, 8);
    painter.setFont(chartFont(11));
    painter.setPen(QPen(kAxis, 1));
    painter.drawLine(panel.plot.bottomLeft(), panel.plot.bottomRight());
    // The slack is far smaller than in valueAxis because xSpan need not be a multiple of the step:
    // with a span of 90 and step 20, half a step would let a tick at 100 fall outside the plot.
    for (double m = 0; m <= panel.xSpan + step / 100; m += step) {
        const double x = panel.x(m);
        painter.drawLine(QPointF(x, panel.plot.bottom()), QPointF(x, panel.plot.bottom() + 4));
        painter.drawText(QRectF(x - 40, panel.plot.bottom() + 5, 80, 16), Qt::AlignCenter,
                         minuteText(m, panel.xSpan));
    }
}

void noData(QPainter &painter, const QRectF &plot) {
    painter.setFont(chartFont(13));
    painter.setPen(kAxis);
    painter.drawText(plot, Qt::AlignCenter, QStringLiteral("brak danych"));
}

} // namespace

// One element covers bucketMinutes minutes, in the requests and in every failure series alike.
// Requests are a filled area above, failures are stacked bars below, both over the same time span.
std::string perMinutePng(const std::vector<std::uint64_t> &requestsPerMinute,
                         const std::vector<FailureSeries> &failures, double bucketMinutes) {
    QImage image = canvas(420);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double minutes = double(requestsPerMinute.size()) * bucketMinutes;
    const QString per = bucketMinutes == 1
                            ? QStringLiteral("minutę")
                            : QString::number(bucketMinutes) + QStringLiteral(" min");
    const QRectF top(70, 30, kWidth - 86, 120);
    const QRectF bottom(70, 206, kWidth - 86, 150);

    drawTitle(painter, top, QStringLiteral("Zapytania na ") + per);
    if (requestsPerMinute.empty()) {
        noData(painter, top);
    } else {
        const double maximum =
            double(*std::max_element(requestsPerMinute.begin(), requestsPerMinute.end()));
        const Panel panel = valueAxis(painter, top, maximum, minutes);
        // Two points at equal height make each bucket a flat stair; the next bucket starts at the
        // same x, which draws the vertical edge. The path starts and ends on the zero line so that
        // the fill closes there.
        QPainterPath area(QPointF(panel.x(0), panel.y(0)));
        for (std::size_t m = 0; m < requestsPerMinute.size(); ++m) {
            area.lineTo(panel.x(double(m) * bucketMinutes), panel.y(double(requestsPerMinute[m])));
            area.lineTo(panel.x(double(m + 1) * bucketMinutes),
                        panel.y(double(requestsPerMinute[m])));
        }
        area.lineTo(panel.x(minutes), panel.y(0));
        area.closeSubpath();
        painter.setPen(QPen(kRequests, 1.2));
        painter.setBrush(QColor(kRequests.red(), kRequests.green(), kRequests.blue(), 70));
        painter.drawPath(area);
        painter.setBrush(Qt::NoBrush);
        timeAxis(painter, panel);
    }

    drawTitle(painter, bottom,
              QStringLiteral("Błędy na ") + per + QStringLiteral(" według rodzaju"));
    // The height of each whole stack, needed before drawing to scale the axis. The number of
    // request buckets rules: a longer series is cut off, a shorter one counts as zero after its
    // end.
    std::vector<std::uint64_t> totals(requestsPerMinute.size(), 0);
    for (const FailureSeries &series : failures) {
        for (std::size_t m = 0; m < series.perMinute.size() && m < totals.size(); ++m) {
            totals[m] += series.perMinute[m];
        }
    }
    const double maximum =
        totals.empty() ? 0 : double(*std::max_element(totals.begin(), totals.end()));
    if (requestsPerMinute.empty()) {
        noData(painter, bottom);
    } else {
        const Panel panel = valueAxis(painter, bottom, maximum, minutes);
        // How high each bucket's stack already is. Series stack in the order given, the first at
        // the bottom: with 3 below and 2 to add, the bar runs from 3 to 5.
        std::vector<std::uint64_t> base(totals.size(), 0);
        painter.setPen(Qt::NoPen);
        for (const FailureSeries &series : failures) {
            painter.setBrush(series.colour);
            for (std::size_t m = 0; m < series.perMinute.size() && m < base.size(); ++m) {
                if (series.perMinute[m] == 0) {
                    continue;
                }
                const double from = panel.y(double(base[m]));
                base[m] += series.perMinute[m];
                const double to = panel.y(double(base[m]));
                // At least a visible sliver, so that a lone failure shows.
                const double left = panel.x(double(m) * bucketMinutes);
                // Half a unit is left as a gap between bars. With 1440 buckets on 814 units a
                // bucket is about 0.57 wide, so the minimum of 1 applies and neighbours overlap.
                const double width =
                    std::max(1.0, panel.x(double(m + 1) * bucketMinutes) - left - 0.5);
                // The top edge stays exact; a bar raised to the minimum height reaches down past
                // its base instead.
                painter.drawRect(QRectF(left, to, width, std::max(1.5, from - to)));
            }
        }
        painter.setBrush(Qt::NoBrush);
        timeAxis(painter, panel);
        if (maximum == 0) {
            painter.setFont(chartFont(12));
            painter.setPen(kStatus);
            painter.drawText(bottom, Qt::AlignCenter, QStringLiteral("bez błędów"));
        }
    }

    // The legend, one square per kind.
    painter.setFont(chartFont(11));
    double x = bottom.left();
    // Just below the time labels, which end 21 units under the plot.
    const double y = bottom.bottom() + 26;
    const QFontMetricsF metrics(painter.font());
    for (const FailureSeries &series : failures) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(series.colour);
        painter.drawRect(QRectF(x, y, 11, 11));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x + 15, y + 10), series.name);
        // 15 units for the square and its gap, 15 more before the next entry.
        x += 30 + metrics.horizontalAdvance(series.name);
    }
    painter.end();
    return encodePng(image);
}

std::string answerTimePng(const std::vector<HistogramBar> &bars) {
    QImage image = canvas(260);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot(70, 30, kWidth - 86, 180);
    drawTitle(painter, plot, QStringLiteral("Rozkład czasu odpowiedzi"));

    // Only the bins from the first to the last answer.
    std::size_t first = bars.size(), last = 0;
    // first starts at a value no index has and keeps it if no bin has a count, which also covers
    // an empty list. Counts 0, 0, 4, 0, 7, 0 give first 2 and last 4.
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (bars[i].count > 0) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first == bars.size()) {
        noData(painter, plot);
        painter.end();
        return encodePng(image);
    }
    const std::size_t shown = last - first + 1;
    double maximum = 0;
    for (std::size_t i = first; i <= last; ++i) {
        maximum = std::max(maximum, double(bars[i].count));
    }
    // Only the vertical scale is used from this panel; bars are placed by bin number, so each bin
    // is equally wide whatever range of times it covers.
    const Panel panel = valueAxis(painter, plot, maximum, double(shown));
    const double width = plot.width() / double(shown);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kRequests);
    for (std::size_t i = first; i <= last; ++i) {
        // Without this the minimum height below would draw a sliver for a bin with no answers.
        if (bars[i].count == 0) {
            continue;
        }
        const double x = plot.left() + width * double(i - first);
        const double top = panel.y(double(bars[i].count));
        painter.drawRect(
            QRectF(x + 0.5, top, std::max(1.0, width - 1), std::max(1.5, plot.bottom() - top)));
    }
    // The bins' lower bounds, as many as fit.
    painter.setFont(chartFont(11));
    painter.setPen(QPen(kAxis, 1));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    // Labels stand at least 70 units apart: 40 bins on 814 units are 20.35 wide each, so every
    // fourth is labelled.
    const std::size_t every = std::max<std::size_t>(1, std::size_t(std::ceil(70.0 / width)));
    // Runs one past the last bin, so that the upper edge is labelled too when the stride lands on
    // it.
    for (std::size_t i = first; i <= last + 1 && i < bars.size() + 1; i += every) {
        const double x = plot.left() + width * double(i - first);
        // Past the end of the list there is no next lower bound, so the last bin's upper bound
        // stands in.
        const double ms = i < bars.size() ? bars[i].fromMs : bars.back().toMs;
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        painter.drawText(QRectF(x - 40, plot.bottom() + 5, 80, 16), Qt::AlignCenter, msText(ms));
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + 24, plot.width(), 18), Qt::AlignCenter,
                     QStringLiteral("czas odpowiedzi (ms)"));
    painter.end();
    return encodePng(image);
}

// Points must be in order of time, since each line is drawn to the next point's minute; minutes is
// where the last one ends.
std::string statusTimelinePng(const std::vector<StatusPoint> &points, double minutes) {
    QImage image = canvas(220);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot(84, 30, kWidth - 100, 150);
    drawTitle(painter, plot, QStringLiteral("Bajt statusu w czasie"));
    if (points.empty()) {
        noData(painter, plot);
        painter.end();
        return encodePng(image);
    }
    // Few values (the usual case: ready, paper near its end, cover open) each
    // get a level of their own, so that a change of one bit shows; many get
    // the byte's whole scale.
    std::set<int> values;
    for (const StatusPoint &point : points) {
        values.insert(point.status);
    }
    // The set has removed duplicates and sorted the values, which the binary search in level
    // relies on.
    const std::vector<int> levels(values.begin(), values.end());
    const bool byLevel = levels.size() <= 8;
    // The half puts a level in the middle of its band: with values 0, 4 and 32, status 4 has index
    // 1 and is drawn at 1.5 of 3.
    const auto level = [&](int status) {
        return byLevel ? double(std::lower_bound(levels.begin(), levels.end(), status) -
                                levels.begin()) +
                             0.5
                       : double(status);
    };
    // points is not empty here, so there is at least one level and yMax cannot be zero.
    const Panel panel{plot, byLevel ? double(levels.size()) : 255.0, std::max(1.0, minutes)};
    const std::vector<int> marks = byLevel ? levels : std::vector<int>{0, 64, 128, 192, 255};
    painter.setFont(chartFont(11));
    for (int v : marks) {
        const double y = panel.y(level(v));
        painter.setPen(QPen(kGrid, 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(kAxis);
        painter.drawText(QRectF(0, y - 8, plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1 (0x%2)").arg(v).arg(v, 2, 16, QLatin1Char('0')));
    }
    // A step line: each status holds until the next point.
    painter.setPen(QPen(kStatus, 2.2));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double until = i + 1 < points.size() ? points[i + 1].minute : minutes;
        const double y = panel.y(level(points[i].status));
        painter.drawLine(QPointF(panel.x(points[i].minute), y), QPointF(panel.x(until), y));
        // The riser is drawn only on a change; equal neighbours simply continue the line.
        if (i + 1 < points.size() && points[i + 1].status != points[i].status) {
            painter.drawLine(QPointF(panel.x(until), y),
                             QPointF(panel.x(until), panel.y(level(points[i + 1].status))));
        }
    }
    timeAxis(painter, panel);
    painter.end();
    return encodePng(image);
}

// Base64 turns every 3 bytes into 4 characters, so the text is about a third longer than the
// image.
std::string pngDataUri(const std::string &png) {
    return "data:image/png;base64," + QByteArray::fromStdString(png).toBase64().toStdString();
}

} // namespace burnin::html
