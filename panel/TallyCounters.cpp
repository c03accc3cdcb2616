/*
 * Shows the emulator's tally as two columns of labelled numbers. The constructor lays out kLeft
 * and kRight and files each label and value under the counter's name in labels_ and values_;
 * showTally parses a tally line and writes the numbers through those maps. The names must
 * therefore agree between the tables and the map in showTally. The refusals counter also lists its
 * printer errors in the tooltip.
 */
#include "TallyCounters.h"

#include "emulator/tally.h"
#include "protocol/printer_errors.h"

#include <QGridLayout>

namespace {

// The name is the key in both maps and the value label's object name; label and meaning are UTF-8
// text for the screen.
struct Counter {
    const char *name; // the tally's own name
    const char *label;
    const char *meaning; // the counter's tooltip
};

// Two columns: the replies the far end saw, then what went wrong besides.
const Counter kLeft[] = {
    {"requests", "żądania razem", "Ramki żądań odebrane przez drukarkę: suma pozostałych rodzajów"},
    {"clean", "poprawne", "Odpowiedź ACK bez błędu drukarki"},
    {"nak", "NAK", "Odpowiedź NAK: wylosowana albo na nieczytelną ramkę żądania"},
    {"silent", "bez odpowiedzi", "Żądania bez odpowiedzi: wylosowane albo gdy drukarka milczy"},
    {"broken", "uszkodzone", "Odpowiedzi z uszkodzoną sumą CRC albo znakiem ETX"},
    {"broken-refusals", "w tym odmowy",
     "Uszkodzone odpowiedzi na żądania, których drukarka nie wykonała"},
};
const Counter kRight[] = {
    {"refused", "odmowy drukarki", "Odpowiedź ACK z błędem drukarki: żądanie nie wykonane"},
    {"unwritten", "niewysłane",
     "Odpowiedzi, których linia nie przyjęła w całości (druga strona ich nie widziała)"},
    {"cut-off", "urwane", "Żądania rozpoczęte i nie dokończone (sekunda ciszy)"},
    {"garbage", "z szumem", "Odpowiedzi poprzedzone szumem na linii (liczone też w swoim rodzaju)"},
    {"garbage-bytes", "bajty szumu", "Bajty szumu przed tymi odpowiedziami"},
};

} // namespace

TallyCounters::TallyCounters(QWidget *parent) : QWidget(parent) {
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    // Room for kDigits digits from the start, so the columns do not shift as the numbers grow.
    const int valueWidth = fontMetrics().horizontalAdvance(QString(kDigits, QLatin1Char('0'))) + 2;
    // Places one counter in two neighbouring columns, label then value. The dash stays until the
    // first tally that can be parsed.
    auto add = [&](const Counter &counter, int row, int column) {
        const QString name = QString::fromLatin1(counter.name);
        auto *label = new QLabel(QString::fromUtf8(counter.label), this);
        auto *value = new QLabel(QStringLiteral("–"), this);
        value->setObjectName(name);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(valueWidth); // wider only past kDigits: never cut
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setToolTip(QString::fromUtf8(counter.meaning));
        value->setToolTip(label->toolTip());
        grid->addWidget(label, row, column);
        grid->addWidget(value, row, column + 1);
        labels_.insert(name, label);
        values_.insert(name, value);
    };
    int row = 0;
    for (const Counter &counter : kLeft) {
        add(counter, row++, 0);
    }
    row = 0;
    for (const Counter &counter : kRight) {
        // Starts at column 3, since the left counters take 0 and 1 and column 2 is the gap.
        add(counter, row++, 3);
    }
    grid->setColumnMinimumWidth(2, 12);
    // Spare width goes into the gap, which keeps each number next to its label.
    grid->setColumnStretch(2, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Returns false for a line that parseTally does not accept, before any counter is touched, so the
// old numbers stay on screen.
bool TallyCounters::showTally(const QString &line) {
    const auto tally = emulator::parseTally(line.toStdString());
    if (!tally) {
        return false;
    }
    // Keys are the names from kLeft and kRight; refused is the total over all printer errors,
    // broken down in the tooltip below.
    const QMap<QString, std::uint64_t> counts = {
        {QStringLiteral("requests"), tally->requests},
        {QStringLiteral("clean"), tally->clean},
        {QStringLiteral("nak"), tally->nak},
        {QStringLiteral("silent"), tally->silent},
        {QStringLiteral("broken"), tally->broken},
        {QStringLiteral("broken-refusals"), tally->brokenRefusals},
        {QStringLiteral("refused"), tally->refusedTotal()},
        {QStringLiteral("unwritten"), tally->unwritten},
        {QStringLiteral("cut-off"), tally->cutOff},
        {QStringLiteral("garbage"), tally->garbage},
        {QStringLiteral("garbage-bytes"), tally->garbageBytes},
    };
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        // A key without a row would give a null label here, so a counter added to counts needs an
        // entry in kLeft or kRight as well.
        values_.value(it.key())->setText(QString::number(it.value()));
    }
    // Which printer errors the refusals carried, where the refusals are counted.
    QString byError = labels_.value(QStringLiteral("refused"))->toolTip();
    for (const auto &[error, count] : tally->refused) {
        const std::string_view known = printer::printerErrorMeaning(error);
        // A string_view need not end in a zero byte, so its length is passed along.
        const QString meaning =
            QString::fromUtf8(known.data(), static_cast<qsizetype>(known.size()));
        // Adds a line per error: error 4 counted twice gives "błąd 4 (meaning): 2", or "błąd 4: 2"
        // when no meaning is known.
        byError += QStringLiteral("\nbłąd %1%2: %3")
                       .arg(error)
                       .arg(meaning.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(meaning))
                       .arg(count);
    }
    // Only the value's tooltip gets the error lines. The label keeps the plain meaning, from which
    // the next call starts again; otherwise the lines would pile up with every tally.
    values_.value(QStringLiteral("refused"))->setToolTip(byError);
    return true;
}

// Gives the text on screen, so a dash before the first tally; an unknown name gives an empty
// string.
QString TallyCounters::value(const QString &name) const {
    const QLabel *shown = values_.value(name);
    return shown ? shown->text() : QString();
}

QString TallyCounters::label(const QString &name) const {
    const QLabel *shown = labels_.value(name);
    return shown ? shown->text() : QString();
}
