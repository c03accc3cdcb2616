/*
 * Lays out two tables of counters as label and value pairs in one grid, and fills the values from
 * the emulator's tally line. The constructor registers each pair in two maps under the tally's own
 * name, and showTally, value and label find the widgets again by that name. The names in the
 * tables are therefore what ties the screen to the protocol. Until a line has parsed, every value
 * shows a dash.
 */
#include "TallyCounters.h"

#include "ControlWords.h"
#include "control_channel/tally.h"
#include "printer/errors.h"

#include <QGridLayout>

namespace {

namespace tally_count = control::tally_count;

struct Counter {
    // Has to equal a name in control::kTallyCounts: showTally looks up only those, so a counter
    // under another name would keep its dash.
    std::string_view name; // the tally's own name
    const char *label;
    const char *meaning; // the counter's tooltip
};

// Two columns: the replies the far end saw, then what went wrong besides.
const Counter kLeft[] = {
    {tally_count::kRequests, "żądania razem",
     "Ramki żądań odebrane przez drukarkę: suma pozostałych rodzajów"},
    {tally_count::kClean, "poprawne", "Odpowiedź ACK bez błędu drukarki"},
    {tally_count::kNak, "NAK", "Odpowiedź NAK: wylosowana albo na nieczytelną ramkę żądania"},
    {tally_count::kSilent, "bez odpowiedzi",
     "Żądania bez odpowiedzi: wylosowane albo gdy drukarka milczy"},
    {tally_count::kBroken, "uszkodzone", "Odpowiedzi z uszkodzoną sumą CRC albo znakiem ETX"},
    {tally_count::kBrokenRefusals, "w tym odmowy",
     "Uszkodzone odpowiedzi na żądania, których drukarka nie wykonała"},
};
const Counter kRight[] = {
    {tally_count::kRefused, "odmowy drukarki",
     "Odpowiedź ACK z błędem drukarki: żądanie nie wykonane"},
    {tally_count::kUnwritten, "niewysłane",
     "Odpowiedzi, których linia nie przyjęła w całości (druga strona ich nie widziała)"},
    {tally_count::kLate, "spóźnione",
     "Odpowiedzi wysłane, gdy przyszło już nowsze żądanie: druga strona przestała na nie "
     "czekać (w teście bajtu statusu „timeout odbierania”)"},
    {tally_count::kCutOff, "urwane", "Żądania rozpoczęte i nie dokończone (sekunda ciszy)"},
    {tally_count::kGarbage, "z szumem",
     "Odpowiedzi poprzedzone szumem na linii (liczone też w swoim rodzaju)"},
    {tally_count::kGarbageBytes, "bajty szumu", "Bajty szumu przed tymi odpowiedziami"},
};

} // namespace

TallyCounters::TallyCounters(QWidget *parent) : QWidget(parent) {
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    // Measured in the widget's own font as kDigits zeros, ten of them, plus two pixels to spare.
    const int valueWidth = fontMetrics().horizontalAdvance(QString(kDigits, QLatin1Char('0'))) + 2;
    // Puts the label in the given column and the value in the next one. Both labels are children
    // of this widget, which deletes them, so the maps hold plain pointers and own nothing.
    auto add = [&](const Counter &counter, int row, int column) {
        const QString name = controlWord(counter.name);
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
    // The right-hand table starts again at the top, in columns 3 and 4, beside the left one in
    // columns 0 and 1.
    row = 0;
    for (const Counter &counter : kRight) {
        add(counter, row++, 3);
    }
    // Column 2 holds no widget. It keeps the two halves at least 12 pixels apart and, as the one
    // column with a stretch, takes the spare width.
    grid->setColumnMinimumWidth(2, 12);
    grid->setColumnStretch(2, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The line is parsed in full before a label is touched, so a line that is refused leaves the old
// numbers standing.
bool TallyCounters::showTally(const QString &line) {
    const auto tally = control::parseTally(line.toStdString());
    if (!tally) {
        return false;
    }
    for (const control::TallyCount &count : control::kTallyCounts) {
        // QMap::value gives a null pointer for a name without an entry, so a count that has no
        // counter here is passed over.
        if (QLabel *shown = values_.value(controlWord(count.name))) {
            shown->setText(QString::number(count.of(*tally)));
        }
    }
    // Which printer errors the refusals carried, where the refusals are counted.
    QString byError = labels_.value(controlWord(tally_count::kRefused))->toolTip();
    for (const auto &[error, count] : tally->refused) {
        const std::string_view known = printer::printerErrorMeaning(error);
        const QString meaning =
            QString::fromUtf8(known.data(), static_cast<qsizetype>(known.size()));
        byError += QStringLiteral("\nbłąd %1%2: %3")
                       .arg(error)
                       .arg(meaning.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(meaning))
                       .arg(count);
    }
    values_.value(controlWord(tally_count::kRefused))->setToolTip(byError);
    return true;
}

// rowCount() is the index of the first row not yet used: with six counters a side, rows 0 to 5 are
// taken and the widget goes to row 6. The cast relies on the constructor having installed a
// QGridLayout.
void TallyCounters::addBelowRight(QWidget *widget) {
    auto *grid = static_cast<QGridLayout *>(layout());
    grid->addWidget(widget, grid->rowCount(), 3, 1, 2, Qt::AlignRight);
}

// Returns the text on screen, so a known name gives the dash, not an empty string, before the
// first tally is shown.
QString TallyCounters::value(const QString &name) const {
    const QLabel *shown = values_.value(name);
    return shown ? shown->text() : QString();
}

QString TallyCounters::label(const QString &name) const {
    const QLabel *shown = labels_.value(name);
    return shown ? shown->text() : QString();
}
