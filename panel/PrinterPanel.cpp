/*
 * Builds the printer's window and keeps it in step with the emulator over one ControlConnection.
 * The controls send short text commands; answers arrive in onReply and unasked news in onEvent,
 * and both lead to showStatus and showSettings, which set the widgets with their signals blocked
 * so that a shown value is not sent back as a command. Object names tie the two directions
 * together: the word a box sends is also the word looked for in status and settings lines.
 * Requests wait in newRequests_ until the timer calls refresh, which also asks for the tally; the
 * timer runs only while connected.
 */
#include "PrinterPanel.h"

#include "PanelTexts.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The command is both the word sent and the object name, by which showStatus finds the condition
// switches again. Ticking "paper-out" sends "paper-out on", clearing it "paper-out off". The box
// changes at the click, before the emulator has answered; a refusal is put right by the status and
// settings that onReply asks for.
QCheckBox *conditionSwitch(const QString &text, const QString &command, ControlConnection *link,
                           QWidget *parent) {
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(command);
    // clicked: the operator's own change, not one shown from the emulator.
    QObject::connect(box, &QCheckBox::clicked, parent, [=](bool on) {
        link->send(command + (on ? QStringLiteral(" on") : QStringLiteral(" off")));
    });
    return box;
}

// Unlike clicked on a switch, valueChanged also fires on setValue, so code that shows an
// emulator's value here must block the box's signals, as showSettings does. The object name is the
// key of this value in a settings line.
QDoubleSpinBox *shareBox(const QString &command, ControlConnection *link, QWidget *parent) {
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(command);
    box->setRange(0.0, 1.0);
    box->setDecimals(3);
    box->setSingleStep(0.05);
    box->setKeyboardTracking(false); // a typed value is sent once, when it is complete
    QObject::connect(box, &QDoubleSpinBox::valueChanged, parent, [=](double share) {
        // QString::number writes a decimal point whatever the locale shows in the box: a quarter,
        // 0,25 on a Polish screen, goes out as "nak-rate 0.25". Six significant digits cover the
        // box's three decimals.
        link->send(command + QLatin1Char(' ') + QString::number(share, 'g', 6));
    });
    return box;
}

} // namespace

// The order matters: the connection exists before the switches and boxes that capture it, and its
// signals are connected only near the end, when the widgets written to by the slots are there.
PrinterPanel::PrinterPanel(const QString &socketPath, QWidget *parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Panel drukarki – %1").arg(socketPath));
    connection = new ControlConnection(socketPath, this);

    paper = new PaperRoll(this);
    paper->setObjectName(QStringLiteral("paper"));

    connectionState = new QLabel(this);
    lamps = new StatusLamps(this);

    auto *conditions = new QGroupBox(QStringLiteral("Stan drukarki"), this);
    paperOut = conditionSwitch(QStringLiteral("brak papieru"), QStringLiteral("paper-out"),
                               connection, this);
    paperLow = conditionSwitch(QStringLiteral("kończy się papier"), QStringLiteral("paper-low"),
                               connection, this);
    coverOpen = conditionSwitch(QStringLiteral("pokrywa otwarta"), QStringLiteral("cover-open"),
                                connection, this);
    offline = conditionSwitch(QStringLiteral("poza linią (off-line)"), QStringLiteral("offline"),
                              connection, this);
    cancelReceipt = new QPushButton(QStringLiteral("Anuluj paragon"), this);
    connect(cancelReceipt, &QPushButton::clicked, this,
            [this] { connection->send(QStringLiteral("cancel-receipt")); });
    auto *conditionGrid = new QGridLayout(conditions);
    conditionGrid->addWidget(paperOut, 0, 0);
    conditionGrid->addWidget(paperLow, 0, 1);
    conditionGrid->addWidget(coverOpen, 1, 0);
    conditionGrid->addWidget(offline, 1, 1);
    // Spans both rows beside the four switches.
    conditionGrid->addWidget(cancelReceipt, 0, 2, 2, 1);

    auto *faults = new QGroupBox(QStringLiteral("Zakłócenia"), this);
    silent = conditionSwitch(QStringLiteral("milczy (nie odpowiada)"), QStringLiteral("silent"),
                             connection, this);
    nakRate = shareBox(QStringLiteral("nak-rate"), connection, this);
    silentRate = shareBox(QStringLiteral("silent-rate"), connection, this);
    corruptRate = shareBox(QStringLiteral("corrupt-rate"), connection, this);
    garbageRate = shareBox(QStringLiteral("garbage-rate"), connection, this);
    delay = new QSpinBox(this);
    delay->setObjectName(QStringLiteral("delay"));
    delay->setRange(0, 60000);
    delay->setSuffix(QStringLiteral(" ms"));
    delay->setKeyboardTracking(false);
    // Fires on setValue as well, so delay needs the same signal blocking as the share boxes.
    connect(delay, &QSpinBox::valueChanged, this,
            [this](int ms) { connection->send(QStringLiteral("delay %1").arg(ms)); });
    auto *faultForm = new QFormLayout(faults);
    faultForm->setVerticalSpacing(1); // the whole panel fits in 820 x 660
    faultForm->addRow(silent);
    faultForm->addRow(QStringLiteral("udział NAK"), nakRate);
    faultForm->addRow(QStringLiteral("udział bez odpowiedzi"), silentRate);
    faultForm->addRow(QStringLiteral("udział uszkodzonych odpowiedzi"), corruptRate);
    faultForm->addRow(QStringLiteral("udział szumu przed odpowiedzią"), garbageRate);
    faultForm->addRow(QStringLiteral("opóźnienie odpowiedzi"), delay);

    auto *tallyBox = new QGroupBox(QStringLiteral("Bilans żądań"), this);
    tally = new TallyCounters(tallyBox);
    tally->setObjectName(QStringLiteral("tally"));
    auto *tallyLayout = new QVBoxLayout(tallyBox);
    tallyLayout->addWidget(tally);

    auto *requestBox = new QGroupBox(QStringLiteral("Ostatnie żądania i odpowiedzi"), this);
    requests = new QPlainTextEdit(requestBox);
    requests->setObjectName(QStringLiteral("requests"));
    requests->setReadOnly(true);
    // One request a paragraph, wrapped to the panel's width: read, not scrolled.
    requests->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    requests->setMaximumBlockCount(kShownRequests);
    // A few lines at least; the rest of the panel's height goes to it.
    requests->setMinimumHeight(3 * requests->fontMetrics().lineSpacing());
    auto *requestLayout = new QVBoxLayout(requestBox);
    requestLayout->addWidget(requests);

    lastError = new QLabel(this);
    lastError->setObjectName(QStringLiteral("lastError"));
    lastError->setStyleSheet(QStringLiteral("color: #b00000;"));
    lastError->setWordWrap(true);
    lastError->setTextInteractionFlags(Qt::TextSelectableByMouse);

    savePaper = new QPushButton(QStringLiteral("Zapisz papier…"), this);
    savePaper->setToolTip(QStringLiteral("Kopia papieru w pliku tekstowym"));
    // Both paper buttons act on the widget alone and send no command, so they stay enabled without
    // a connection.
    connect(savePaper, &QPushButton::clicked, paper, &PaperRoll::saveWithDialog);
    clearPaper = new QPushButton(QStringLiteral("Wyczyść papier"), this);
    clearPaper->setToolTip(
        QStringLiteral("Czyści papier na panelu; wydruki emulatora pozostają na jego wyjściu"));
    connect(clearPaper, &QPushButton::clicked, paper, &PaperRoll::clear);
    auto *paperButtons = new QHBoxLayout;
    paperButtons->addWidget(savePaper);
    paperButtons->addWidget(clearPaper);
    auto *paperColumn = new QVBoxLayout;
    paperColumn->addWidget(paper, 1);
    paperColumn->addLayout(paperButtons);

    auto *side = new QVBoxLayout;
    side->addWidget(connectionState);
    side->addWidget(lamps);
    side->addWidget(conditions);
    side->addWidget(faults);
    side->addWidget(tallyBox);
    side->addWidget(requestBox, 1);
    side->addWidget(lastError);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(paperColumn);
    // The paper's width is fixed, so all spare width goes to this side.
    layout->addLayout(side, 1);

    connect(connection, &ControlConnection::connectedChanged, this,
            &PrinterPanel::onConnectedChanged);
    connect(connection, &ControlConnection::replied, this, &PrinterPanel::onReply);
    connect(connection, &ControlConnection::eventReceived, this, &PrinterPanel::onEvent);
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &PrinterPanel::refresh);
    // Nothing listened to the connection before the lines above, so its present state is applied
    // by hand; without an emulator this disables the controls.
    onConnectedChanged(connection->isConnected());
}

void PrinterPanel::onConnectedChanged(bool connected) {
    connectionState->setText((connected ? QStringLiteral("połączony z emulatorem: %1")
                                        : QStringLiteral("brak połączenia z emulatorem: %1"))
                                 .arg(connection->socketPath()));
    // The casts give the braced list a single element type, which the loop needs to deduce it. A
    // new control that sends commands belongs in this list too.
    for (QWidget *w : {static_cast<QWidget *>(paperOut), static_cast<QWidget *>(paperLow),
                       static_cast<QWidget *>(coverOpen), static_cast<QWidget *>(offline),
                       static_cast<QWidget *>(cancelReceipt), static_cast<QWidget *>(silent),
                       static_cast<QWidget *>(nakRate), static_cast<QWidget *>(silentRate),
                       static_cast<QWidget *>(corruptRate), static_cast<QWidget *>(garbageRate),
                       static_cast<QWidget *>(delay)}) {
        w->setEnabled(connected);
    }
    if (!connected) {
        // Requests still waiting in newRequests_ stay there and are shown at the first tick after
        // reconnecting.
        refresh_.stop();
        // The byte is unknown now, so the lamps go dark; the switches and boxes keep their last
        // values, greyed out.
        lamps->setStatus(-1);
        return;
    }
    // Follow first, then ask: nothing that happens in between is missed.
    connection->send(QStringLiteral("watch on"));
    connection->send(QStringLiteral("status"));
    connection->send(QStringLiteral("settings"));
    connection->send(QStringLiteral("tally"));
    refresh_.start();
}

// Sorts a reply by the command it answers. The tally and settings are recognised by the command's
// first word, a status by the shape of its value, because several commands answer with one.
void PrinterPanel::onReply(const QString &command, const QString &reply) {
    if (!reply.startsWith(QLatin1String("ok"))) {
        lastError->setText(panel_texts::refusalText(command, reply));
        // A switch the emulator refused goes back to what holds.
        connection->send(QStringLiteral("status"));
        connection->send(QStringLiteral("settings"));
        return;
    }
    // Skips "ok" and the space: "ok 0x64 paper-out" leaves "0x64 paper-out". A bare "ok" leaves an
    // empty string, which after a switch or rate command means there is nothing to show.
    const QString value = reply.mid(3);
    const QString word = command.section(QLatin1Char(' '), 0, 0);
    if (word == QLatin1String("tally")) {
        showTally(value);
    } else if (word == QLatin1String("settings")) {
        showSettings(value);
    } else if (value.startsWith(QLatin1String("0x"))) { // status, conditions, cancel-receipt
        showStatus(value);
    }
}

// An event is a kind word, a space and the rest; a kind not listed here is ignored.
void PrinterPanel::onEvent(const QString &event) {
    const QString kind = event.section(QLatin1Char(' '), 0, 0);
    // Cuts exactly one space, so a printout line keeps its own indentation: with three spaces
    // after "paper", two stay in front of the text. A kind with nothing after it gives an empty
    // rest, and an empty paper line is still added.
    const QString rest = event.mid(kind.size() + 1);
    if (kind == QLatin1String("paper")) {
        paper->addLine(rest);
    } else if (kind == QLatin1String("tear")) {
        paper->tearOff();
    } else if (kind == QLatin1String("status")) {
        showStatus(rest);
    } else if (kind == QLatin1String("settings")) {
        showSettings(rest);
    } else if (kind == QLatin1String("request") || kind == QLatin1String("skipped")) {
        // Only collected here: a burst of requests then costs one change of the list per refresh,
        // not one per event.
        newRequests_.append(kind == QLatin1String("skipped")
                                ? panel_texts::skippedText(rest.toLongLong())
                                : panel_texts::requestText(rest));
        // The list keeps no more than kShownRequests paragraphs, so older waiting entries would be
        // pushed out at once: with 201 waiting, the first is dropped here.
        if (newRequests_.size() > kShownRequests) {
            newRequests_.erase(newRequests_.begin(), newRequests_.end() - kShownRequests);
        }
    }
}

void PrinterPanel::showStatus(const QString &text) {
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    // Base 16 accepts the 0x prefix, so "0x64" gives 100. For an empty text value(0) is an empty
    // string, the conversion fails, and lamps and switches stay as they were.
    const int status = words.value(0).toInt(&ok, 16);
    if (!ok) {
        return;
    }
    lamps->setStatus(status);
    // A condition that is not named is off: "0x64 paper-out" ticks paperOut and clears the other
    // three.
    for (QCheckBox *box : {paperOut, paperLow, coverOpen, offline}) {
        const QSignalBlocker quiet(box);
        box->setChecked(words.contains(box->objectName()));
    }
}

void PrinterPanel::showSettings(const QString &text) {
    const auto values = panel_texts::pairs(text);
    {
        const QSignalBlocker quiet(silent);
        // A missing "silent" clears the switch, whereas a missing number below leaves its box
        // alone.
        silent->setChecked(values.value(QStringLiteral("silent")) == QLatin1String("on"));
    }
    for (QDoubleSpinBox *box : {nakRate, silentRate, corruptRate, garbageRate}) {
        // A box with the focus may hold a half-typed number, so it is passed over; it takes the
        // emulator's value from a later settings line that finds it without the focus.
        if (values.contains(box->objectName()) && !box->hasFocus()) {
            const QSignalBlocker quiet(box);
            box->setValue(values.value(box->objectName()).toDouble());
        }
    }
    if (values.contains(QStringLiteral("delay")) && !delay->hasFocus()) {
        const QSignalBlocker quiet(delay);
        delay->setValue(values.value(QStringLiteral("delay")).toInt());
    }
}

void PrinterPanel::showTally(const QString &text) {
    // A line that cannot be parsed leaves the counters as they were.
    tally->showTally(text);
}

void PrinterPanel::refresh() {
    if (!newRequests_.isEmpty()) {
        // appendPlainText splits at the newlines, so each entry is still a paragraph of its own
        // and counts towards the list's limit.
        requests->appendPlainText(newRequests_.join(QLatin1Char('\n')));
        newRequests_.clear();
    }
    // The answer comes back through onReply, so the counters change a little after the list.
    connection->send(QStringLiteral("tally"));
}
