/*
 * Builds the panel's window and keeps it in step with the emulator over one ControlConnection. The
 * constructor makes the connection, then the widgets whose handlers send commands through it, and
 * listens to its signals last. Once connected, the panel asks for the whole state; onReply and
 * onEvent hand the answers to the show methods, which set the input widgets with their signals
 * blocked, so that a shown value does not go back as a command. Request events gather in
 * newRequests_ until the refresh timer writes them out and asks for the tally.
 */
#include "PrinterPanel.h"

#include "ControlWords.h"
#include "PanelTexts.h"
#include "control_channel/protocol.h"
#include "printer/errors.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

namespace command = control::command;

// The most of a refusal the panel shows: the rest of a long one (a peer's
// bytes, up to a whole control line) is cut off.
constexpr qsizetype kShownRefusalChars = 300;

// Counts QString characters, not bytes: a text of 300 is shown whole, one of 301 loses its last
// character and gets the " …".
QString cutToShow(const QString &text) {
    return text.size() <= kShownRefusalChars ? text
                                             : text.left(kShownRefusalChars) + QStringLiteral(" …");
}

// A command line of the protocol: the command and its argument.
QString commandLine(std::string_view name, const QString &argument) {
    // Joined by one space, which is where onReply and refusalText split the command word off
    // again.
    return controlWord(name) + QLatin1Char(' ') + argument;
}

// The handler keeps a copy of the string view, not of its characters, so command must view text
// that outlives the box. With parent as the context object, the handler is disconnected when the
// parent goes.
QCheckBox *conditionSwitch(const QString &text, std::string_view command, ControlConnection *link,
                           QWidget *parent) {
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(controlWord(command));
    // clicked: the operator's own change, not one shown from the emulator.
    QObject::connect(box, &QCheckBox::clicked, parent, [=](bool on) {
        link->send(commandLine(command, controlWord(on ? control::kOn : control::kOff)));
    });
    return box;
}

QDoubleSpinBox *shareBox(std::string_view command, ControlConnection *link, QWidget *parent) {
    auto *box = new QDoubleSpinBox(parent);
    // More than a label here: showSettings looks the box's value up among the settings under this
    // name.
    box->setObjectName(controlWord(command));
    box->setRange(0.0, 1.0);
    box->setDecimals(3);
    box->setSingleStep(0.05);
    box->setKeyboardTracking(false); // a typed value is sent once, when it is complete
    // Unlike a check box's clicked, valueChanged also fires when the program sets the value, so
    // showSettings has to block it.
    QObject::connect(box, &QDoubleSpinBox::valueChanged, parent, [=](double share) {
        // QString::number writes a decimal point whatever the locale, though the box may show a
        // comma. The 'g' format drops trailing zeros: 0.050 in the box goes out as 0.05.
        link->send(commandLine(command, QString::number(share, 'g', 6)));
    });
    return box;
}

// What the panel asks by itself to show the emulator (the refresh, the
// state read back after a refusal): its answers say nothing of the
// engineer's commands.
bool isPanelsOwnQuestion(const QString &command) {
    // The whole command is compared, so the tally question counts as the panel's own, while the
    // tally command with the reset argument is the engineer's.
    for (std::string_view question : {command::kStatus, command::kSettings, command::kTally,
                                      command::kHelp, command::kScenario}) {
        if (command == controlWord(question)) {
            return true;
        }
    }
    // These questions carry an argument, so they are known by their beginning. The space at its
    // end keeps out a longer word that starts with the same letters.
    return command.startsWith(controlWord(command::kWatch) + QLatin1Char(' ')) ||
           command.startsWith(controlWord(command::kScenario) + QLatin1Char(' ') +
                              controlWord(command::kRule) + QLatin1Char(' '));
}

std::string_view conditionName(printer::Condition condition) {
    return printer::conditionInfo(condition).name;
}

// A face whose glyphs reach far beyond its line: what the system gives for
// its dialog face when that is missing (a math face under Wine without its
// fonts). A line edit centres its text by the glyphs' bounds, so the fault
// boxes' values would be drawn above the box, out of sight.
bool reachesBeyondItsLine(const QFont &face) {
    const QFontMetrics metrics(face);
    return metrics.boundingRect(QStringLiteral("0123456789,. ms")).height() > 2 * metrics.height();
}

// The panel's face: the system's, unless it cannot show a line edit's text;
// then a plain sans face of the same size that is there.
QFont readableFace(QFont face) {
    if (reachesBeyondItsLine(face)) {
        // Families in order of preference, as Qt tries them in turn. The size and weight of the
        // face stay as they were.
        face.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Tahoma"),
                          QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                          QStringLiteral("Noto Sans")});
    }
    return face;
}

} // namespace

PrinterPanel::PrinterPanel(const QString &socketPath, QWidget *parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Panel drukarki – %1").arg(socketPath));
    setFont(readableFace(font())); // before the widgets are made and sized in it
    // Made before the build methods, whose handlers capture this pointer. It does not try to
    // connect until the event loop runs, so no signal is missed although followConnection comes
    // last.
    connection = new ControlConnection(socketPath, this);

    paper = new PaperRoll(this);
    paper->setObjectName(QStringLiteral("paper"));
    connectionState = new QLabel(this);
    lamps = new StatusLamps(this);
    QGroupBox *conditions = buildConditions();
    QGroupBox *faults = buildFaults();
    QGroupBox *tallyBox = buildTally();
    QGroupBox *requestBox = buildRequests();
    buildLastError();
    scenario = new ScenarioView(connection, this);
    // Refusals met by the scenario view go to the same red line as those from onReply, cut to the
    // same length.
    scenario->onRefusal([this](const QString &why) { lastError->setText(cutToShow(why)); });
    QLayout *paperColumn = buildPaperColumn();

    auto *side = new QVBoxLayout;
    side->addWidget(connectionState);
    side->addWidget(lamps);
    side->addWidget(conditions);
    side->addWidget(faults);
    side->addWidget(tallyBox);
    // The stretch gives the spare height of this column to the request list; the boxes above keep
    // the height they ask for.
    side->addWidget(requestBox, 1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(paperColumn);
    // The spare width goes to this side, as the paper column has no stretch of its own.
    layout->addLayout(side, 1);

    // Last, because it calls onConnectedChanged, which sets widgets made by the build methods
    // above.
    followConnection();
}

QGroupBox *PrinterPanel::buildConditions() {
    auto *conditions = new QGroupBox(QStringLiteral("Stan drukarki"), this);
    using printer::Condition;
    paperOut = conditionSwitch(QStringLiteral("brak papieru"), conditionName(Condition::PaperOut),
                               connection, this);
    paperLow = conditionSwitch(QStringLiteral("kończy się papier"),
                               conditionName(Condition::PaperLow), connection, this);
    coverOpen = conditionSwitch(QStringLiteral("pokrywa otwarta"),
                                conditionName(Condition::CoverOpen), connection, this);
    offline = conditionSwitch(QStringLiteral("poza linią (off-line)"),
                              conditionName(Condition::Offline), connection, this);
    cancelReceipt = new QPushButton(QStringLiteral("Anuluj paragon"), this);
    // Changes nothing on the panel itself: what came of it is learned from the reply and from the
    // events.
    connect(cancelReceipt, &QPushButton::clicked, this,
            [this] { connection->send(controlWord(command::kCancelReceipt)); });
    memoryFault = new QLabel(this);
    memoryFault->setObjectName(QStringLiteral("memoryFault"));
    memoryFault->setStyleSheet(QStringLiteral("color: #b00000;"));
    memoryFault->setWordWrap(true);
    // Ignored across: the length of the reason does not set the panel's width, and the text wraps
    // in the width there is.
    memoryFault->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    memoryFault->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *conditionGrid = new QGridLayout(conditions);
    conditionGrid->addWidget(paperOut, 0, 0);
    conditionGrid->addWidget(paperLow, 0, 1);
    conditionGrid->addWidget(coverOpen, 1, 0);
    conditionGrid->addWidget(offline, 1, 1);
    // Spans both rows of switches; the memory fault in the row below spans the three columns.
    conditionGrid->addWidget(cancelReceipt, 0, 2, 2, 1);
    conditionGrid->addWidget(memoryFault, 2, 0, 1, 3);
    return conditions;
}

QGroupBox *PrinterPanel::buildFaults() {
    auto *faults = new QGroupBox(QStringLiteral("Zakłócenia"), this);
    silent = conditionSwitch(QStringLiteral("milczy (nie odpowiada)"), command::kSilent, connection,
                             this);
    nakRate = shareBox(command::kNakRate, connection, this);
    silentRate = shareBox(command::kSilentRate, connection, this);
    corruptRate = shareBox(command::kCorruptRate, connection, this);
    garbageRate = shareBox(command::kGarbageRate, connection, this);
    delay = new QSpinBox(this);
    delay->setObjectName(controlWord(command::kDelay));
    // The protocol's own limit, so that the box cannot hold a delay longer than that.
    delay->setRange(0, control::kMaxReplyDelayMs);
    delay->setSuffix(QStringLiteral(" ms"));
    // Typing 250 sends one command when the entry is finished, not one each for 2, 25 and 250.
    delay->setKeyboardTracking(false);
    connect(delay, &QSpinBox::valueChanged, this, [this](int ms) {
        connection->send(commandLine(command::kDelay, QString::number(ms)));
    });
    pace = new QComboBox(this);
    pace->setObjectName(controlWord(command::kPace));
    // The item data is the speed in baud, with 0 for no pacing. showPace finds the entry to select
    // by this number, not by its text.
    pace->addItem(QStringLiteral("tempo linii 9600 bodów"), 9600);
    pace->addItem(QStringLiteral("tempo linii 19200 bodów"), 19200);
    pace->addItem(QStringLiteral("bez tempa (test obciążenia)"), 0);
    pace->setToolTip(QStringLiteral(
        "Każdy bajt żądania i odpowiedzi trwa tyle, co na linii tej prędkości; bez tempa "
        "drukarka odpowiada tak szybko, jak pozwala komputer"));
    // activated comes from the user's choice, not from setCurrentIndex, so showing the emulator's
    // pace sends nothing.
    connect(pace, &QComboBox::activated, this, [this](int index) {
        const int baud = pace->itemData(index).toInt();
        // The 0 of the last entry stands for no pacing within the panel alone; the protocol has
        // the word kOff for it. The second entry sends 19200.
        connection->send(commandLine(command::kPace, baud > 0 ? QString::number(baud)
                                                              : controlWord(control::kOff)));
    });
    auto *faultForm = new QFormLayout(faults);
    faultForm->setVerticalSpacing(1); // the whole panel fits in 820 x 660
    faultForm->addRow(silent, pace);
    faultForm->addRow(QStringLiteral("udział NAK"), nakRate);
    faultForm->addRow(QStringLiteral("udział bez odpowiedzi"), silentRate);
    faultForm->addRow(QStringLiteral("udział uszkodzonych odpowiedzi"), corruptRate);
    faultForm->addRow(QStringLiteral("udział szumu przed odpowiedzią"), garbageRate);
    faultForm->addRow(QStringLiteral("opóźnienie odpowiedzi"), delay);
    return faults;
}

QGroupBox *PrinterPanel::buildTally() {
    auto *tallyBox = new QGroupBox(QStringLiteral("Bilans żądań"), this);
    tally = new TallyCounters(tallyBox);
    tally->setObjectName(QStringLiteral("tally"));
    resetTally = new QPushButton(QStringLiteral("Zeruj bilans"), tallyBox);
    resetTally->setObjectName(QStringLiteral("resetTally"));
    resetTally->setToolTip(
        QStringLiteral("Emulator liczy żądania od zera, np. przed następnym testem bajtu statusu"));
    // The counters on screen are not touched here: if the reply does not bring the new numbers,
    // the tally asked for at the next refresh does.
    connect(resetTally, &QPushButton::clicked, this, [this] {
        connection->send(commandLine(command::kTally, controlWord(control::kReset)));
    });
    auto *tallyLayout = new QVBoxLayout(tallyBox);
    tallyLayout->addWidget(tally);
    tally->addBelowRight(resetTally);
    return tallyBox;
}

QGroupBox *PrinterPanel::buildRequests() {
    auto *requestBox = new QGroupBox(QStringLiteral("Ostatnie żądania i odpowiedzi"), this);
    requests = new QPlainTextEdit(requestBox);
    requests->setObjectName(QStringLiteral("requests"));
    requests->setReadOnly(true);
    // One request a paragraph, wrapped to the panel's width: read, not scrolled.
    requests->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Beyond this many paragraphs the view itself drops the oldest. onEvent keeps the waiting
    // lines within the same number.
    requests->setMaximumBlockCount(kShownRequests);
    // A few lines at least; the rest of the panel's height goes to it.
    requests->setMinimumHeight(3 * requests->fontMetrics().lineSpacing());
    auto *requestLayout = new QVBoxLayout(requestBox);
    requestLayout->addWidget(requests);
    return requestBox;
}

void PrinterPanel::buildLastError() {
    lastError = new QLabel(this);
    lastError->setObjectName(QStringLiteral("lastError"));
    lastError->setStyleSheet(QStringLiteral("color: #b00000;"));
    lastError->setWordWrap(true);
    // Its text never widens the panel: a word longer than the line is
    // clipped, not given the width it asks for.
    lastError->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lastError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lastError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Under the paper, whose height gives way: two lines are kept while it is
    // empty, and a refusal wraps in them rather than widening the panel.
    lastError->setMinimumHeight(2 * lastError->fontMetrics().lineSpacing() + 2);
    lastError->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// Needs paper, lastError and scenario made already: it connects the buttons to the first and
// places the three in the column. The layout returned has no parent until the constructor adds it
// to its own.
QLayout *PrinterPanel::buildPaperColumn() {
    savePaper = new QPushButton(QStringLiteral("Zapisz papier…"), this);
    savePaper->setToolTip(QStringLiteral("Kopia papieru w pliku tekstowym"));
    connect(savePaper, &QPushButton::clicked, paper, &PaperRoll::saveWithDialog);
    clearPaper = new QPushButton(QStringLiteral("Wyczyść papier"), this);
    clearPaper->setToolTip(
        QStringLiteral("Czyści papier na panelu; wydruki emulatora pozostają na jego wyjściu"));
    connect(clearPaper, &QPushButton::clicked, paper, &PaperRoll::clear);
    auto *paperButtons = new QHBoxLayout;
    paperButtons->addWidget(savePaper);
    paperButtons->addWidget(clearPaper);
    auto *paperColumn = new QVBoxLayout;
    paperColumn->addWidget(buildDisplay());
    paperColumn->addWidget(paper, 1);
    paperColumn->addLayout(paperButtons);
    paperColumn->addWidget(lastError);
    paperColumn->addWidget(scenario);
    return paperColumn;
}

QGroupBox *PrinterPanel::buildDisplay() {
    auto *box = new QGroupBox(QStringLiteral("Wyświetlacz"), this);
    display = new QLabel(box);
    display->setObjectName(QStringLiteral("display"));
    display->setToolTip(QStringLiteral("Tekst, który drukarka pokazuje na wyświetlaczu"));
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(digits.pointSizeF() * 1.6);
    digits.setBold(true);
    display->setFont(digits);
    display->setStyleSheet(QStringLiteral(
        "background: #0c1a0c; color: #4cff6a; padding: 2px 6px; border-radius: 3px;"));
    // Taken from the enlarged bold face, with room for the padding, so that the display keeps its
    // height while it has no text.
    display->setMinimumHeight(QFontMetrics(digits).height() + 6);
    display->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(display);
    return box;
}

void PrinterPanel::followConnection() {
    connect(connection, &ControlConnection::connectedChanged, this,
            &PrinterPanel::onConnectedChanged);
    connect(connection, &ControlConnection::replied, this, &PrinterPanel::onReply);
    connect(connection, &ControlConnection::eventReceived, this, &PrinterPanel::onEvent);
    // The interval is set here, but the timer is started by onConnectedChanged, so it does not run
    // while there is no emulator.
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &PrinterPanel::refresh);
    // Called once by hand, as no signal has come yet: it puts up the "brak połączenia" text and
    // disables the inputs from the start.
    onConnectedChanged(connection->isConnected());
}

void PrinterPanel::onConnectedChanged(bool connected) {
    connectionState->setText((connected ? QStringLiteral("połączony z emulatorem: %1")
                                        : QStringLiteral("brak połączenia z emulatorem: %1"))
                                 .arg(connection->socketPath()));
    // The widgets that need the emulator. ControlConnection::send drops commands while there is no
    // connection, so a change made then would be lost without a word. Saving and clearing the
    // paper work on the panel's own copy and stay enabled.
    for (QWidget *w :
         {static_cast<QWidget *>(paperOut), static_cast<QWidget *>(paperLow),
          static_cast<QWidget *>(coverOpen), static_cast<QWidget *>(offline),
          static_cast<QWidget *>(cancelReceipt), static_cast<QWidget *>(silent),
          static_cast<QWidget *>(nakRate), static_cast<QWidget *>(silentRate),
          static_cast<QWidget *>(corruptRate), static_cast<QWidget *>(garbageRate),
          static_cast<QWidget *>(delay), static_cast<QWidget *>(pace),
          static_cast<QWidget *>(resetTally), static_cast<QWidget *>(scenario->path),
          static_cast<QWidget *>(scenario->load), static_cast<QWidget *>(scenario->choose)}) {
        w->setEnabled(connected);
    }
    // Paper, display, switches and request list keep what they last showed. Lines still waiting in
    // newRequests_ are written at the first refresh after the next connection.
    if (!connected) {
        refresh_.stop();
        // A value that no status byte can have, since there is no status to show.
        lamps->setStatus(-1);
        return;
    }
    // Follow first, then ask: nothing that happens in between is missed.
    connection->send(commandLine(command::kWatch, controlWord(control::kOn)));
    // These bring the switches, the fault boxes, the counters and the scenario up to date at once.
    // Replies are paired with commands in the order sent, so the questions can go out together
    // without waiting.
    connection->send(controlWord(command::kStatus));
    connection->send(controlWord(command::kSettings));
    connection->send(controlWord(command::kTally));
    connection->send(controlWord(command::kScenario));
    refresh_.start();
}

void PrinterPanel::onReply(const QString &command, const QString &reply) {
    // Holds the bytes that okValue looks at. It must live to the end of the method, as value may
    // be a view into them.
    const QByteArray line = reply.toUtf8();
    const auto value = control::okValue({line.constData(), static_cast<std::size_t>(line.size())});
    if (!value) {
        // command is empty when the connection itself was refused; refusalText tells that case
        // apart.
        lastError->setText(cutToShow(panel_texts::refusalText(command, reply)));
        // A switch the emulator refused goes back to what holds.
        connection->send(controlWord(command::kStatus));
        // Both are asked because the refused change may be a condition, which the status carries,
        // or a fault, which the settings do. If the panel has itself refused the connection, send
        // does nothing.
        connection->send(controlWord(command::kSettings));
        return;
    }
    const QByteArray name = command.section(QLatin1Char(' '), 0, 0).toUtf8();
    const control::CommandInfo *info =
        control::findCommand({name.constData(), static_cast<std::size_t>(name.size())});
    // A reply whose command is not in the protocol's table has no known form, so nothing is shown
    // of it.
    if (!info) {
        return;
    }
    // The tally is asked for at each refresh: without this test its answer would wipe a refusal
    // off the panel before it could be read.
    if (!isPanelsOwnQuestion(command)) {
        lastError->clear(); // the engineer's next command went through
    }
    // Handled before the switch because this one command word has two forms of answer: one rule,
    // or the state of the whole scenario.
    if (info->name == command::kScenario) {
        const QString rule = controlWord(command::kScenario) + QLatin1Char(' ') +
                             controlWord(command::kRule) + QLatin1Char(' ');
        if (command.startsWith(rule)) {
            // The answer does not have to repeat which rule it is for: the number is taken from
            // the command it was paired with. A command ending in 3 gives showRule(3, …).
            scenario->showRule(command.mid(rule.size()).toInt(), controlWord(*value));
        } else {
            scenario->showState(controlWord(*value));
        }
        return;
    }
    // The command table says what kind of text follows the ok, so a command that sets something
    // and one that asks for it are shown the same way when their kind is the same.
    switch (info->answer) {
    case control::Answer::Tally:
        showTally(controlWord(*value));
        break;
    case control::Answer::Settings:
        showSettings(controlWord(*value));
        break;
    case control::Answer::Status:
        showStatus(controlWord(*value));
        break;
    // Named rather than left to a default, so that a compiler can warn when a kind of answer is
    // added and not handled here.
    case control::Answer::Help:
    case control::Answer::Nothing:
        break;
    }
}

// Sorts events by their first word. Paper, display and state are shown at once, while requests
// wait for refresh; a kind not listed is passed over.
void PrinterPanel::onEvent(const QString &kind, const QString &rest) {
    namespace event = control::event;
    if (kind == controlWord(event::kPaper)) {
        paper->addLine(rest);
    } else if (kind == controlWord(event::kDisplay)) {
        display->setText(rest);
    } else if (kind == controlWord(event::kTear)) {
        paper->tearOff();
    } else if (kind == controlWord(event::kStatus)) {
        showStatus(rest);
    } else if (kind == controlWord(event::kSettings)) {
        showSettings(rest);
    } else if (kind == controlWord(event::kScenario)) {
        scenario->showState(rest);
    } else if (kind == controlWord(event::kMemoryFault)) {
        showMemoryFault(rest);
    } else if (kind == controlWord(event::kMemorySaved)) {
        // An empty reason takes the warning away.
        showMemoryFault(QString());
    } else if (kind == controlWord(event::kRequest) || kind == controlWord(event::kSkipped)) {
        // Gathered rather than shown at once: during a fast test the view then changes once a
        // refresh, not once a request. A note of skipped requests takes its place among them in
        // the order of arrival.
        newRequests_.append(kind == controlWord(event::kSkipped)
                                ? panel_texts::skippedText(rest.toLongLong())
                                : panel_texts::requestText(rest));
        // The view keeps no more than this many lines, so older ones would be dropped as soon as
        // they were written. With one line too many, the single oldest is erased; the list stays
        // bounded between refreshes.
        if (newRequests_.size() > kShownRequests) {
            newRequests_.erase(newRequests_.begin(), newRequests_.end() - kShownRequests);
        }
    }
}

// Serves both the answer to the status question and the status event, so the two must have the
// same form.
void PrinterPanel::showStatus(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    const auto answer =
        control::parseStatus({bytes.constData(), static_cast<std::size_t>(bytes.size())});
    // A text that cannot be parsed changes nothing: lamps and switches keep the last state that
    // was read.
    if (!answer) {
        return;
    }
    lamps->setStatus(answer->status);
    using printer::Condition;
    const std::pair<QCheckBox *, Condition> switches[] = {{paperOut, Condition::PaperOut},
                                                          {paperLow, Condition::PaperLow},
                                                          {coverOpen, Condition::CoverOpen},
                                                          {offline, Condition::Offline}};
    for (const auto &[box, condition] : switches) {
        // setChecked does not emit clicked, which the switch's command hangs on; the blocker holds
        // back toggled as well. It is undone at the end of each turn of the loop.
        const QSignalBlocker quiet(box);
        box->setChecked(answer->holding[condition]);
    }
    // The status answer says whether the memory fails; the event, why.
    if (!answer->memoryFault) {
        showMemoryFault(QString());
    } else if (memoryFault->text().isEmpty()) {
        // A general reason until the event brings the real one. It is set just when the label is
        // empty, so a later status answer does not overwrite the reason already shown.
        showMemoryFault(QStringLiteral("zapis się nie udaje"));
    }
}

// The label's text is also its state: showStatus takes an empty one to mean that no fault is shown
// yet. So no fault has to mean no text at all.
void PrinterPanel::showMemoryFault(const QString &why) {
    memoryFault->setText(why.isEmpty()
                             ? QString()
                             : cutToShow(QStringLiteral("Pamięć fiskalna nie jest zapisywana (%1): "
                                                        "drukarka odmawia sekwencji fiskalnych, "
                                                        "błąd drukarki nr %2")
                                             .arg(why)
                                             .arg(int{printer::kMemoryFault})));
}

void PrinterPanel::showSettings(const QString &text) {
    const auto values = panel_texts::pairs(text);
    {
        // The braces end the blocker's life before the boxes below are set; each of those gets a
        // blocker of its own.
        const QSignalBlocker quiet(silent);
        silent->setChecked(values.value(controlWord(command::kSilent)) ==
                           controlWord(control::kOn));
    }
    for (QDoubleSpinBox *box : {nakRate, silentRate, corruptRate, garbageRate}) {
        // A box with the focus may be in the middle of an edit, so it is left alone and takes the
        // emulator's value from a later settings text. A field missing from the text leaves its
        // box as it is.
        if (values.contains(box->objectName()) && !box->hasFocus()) {
            // Without this, setValue would fire valueChanged, and the share just read from the
            // emulator would be sent back to it as a new command.
            const QSignalBlocker quiet(box);
            box->setValue(values.value(box->objectName()).toDouble());
        }
    }
    if (values.contains(controlWord(command::kDelay)) && !delay->hasFocus()) {
        // As with the shares: setValue would otherwise send the delay straight back.
        const QSignalBlocker quiet(delay);
        delay->setValue(values.value(controlWord(command::kDelay)).toInt());
    }
    if (values.contains(controlWord(command::kPace))) {
        showPace(values.value(controlWord(command::kPace)));
    }
}

void PrinterPanel::showPace(const QString &value) {
    // Maps the protocol's word for no pacing to 0, the item data of "bez tempa". A speed is taken
    // as its number.
    const int baud = value == controlWord(control::kOff) ? 0 : value.toInt();
    int index = pace->findData(baud);
    // findData gives -1 for a speed not in the list. The first time 38400 comes it is added as the
    // fourth entry, index 3; after that it is found, so it is not added twice.
    if (index < 0) {
        // A pace the emulator was started with (--pace 38400): shown as it is.
        pace->addItem(QStringLiteral("tempo linii %1 bodów").arg(baud), baud);
        index = pace->count() - 1;
    }
    // Holds back currentIndexChanged too while the entry is selected.
    const QSignalBlocker quiet(pace);
    pace->setCurrentIndex(index);
}

void PrinterPanel::showTally(const QString &text) {
    tally->showTally(text);
}

void PrinterPanel::refresh() {
    if (!newRequests_.isEmpty()) {
        // One call for the whole batch: the line breaks make a paragraph of each request, so the
        // view's limit counts them one by one.
        requests->appendPlainText(newRequests_.join(QLatin1Char('\n')));
        newRequests_.clear();
    }
    // onEvent has no case for the tally, so the counters move because it is asked for here, at
    // each tick of the timer.
    connection->send(controlWord(command::kTally));
}
