/*
 * Shows which scenario the emulator follows and sends the commands that load one or query its
 * rules. showState takes each state text, decides whether the rules held still apply and, if not,
 * asks for them one by one; showRule stores each answer under its number. Both end in showRules,
 * which joins rules_ with fired_ by the rule's line in the file. loadFile only sends: the label
 * and the list change once a state text reaches showState.
 */
#include "ScenarioView.h"

#include "ControlWords.h"
#include "PanelTexts.h"
#include "control_channel/protocol.h"
#include "text/polish_count.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

#include <algorithm>

namespace {

namespace command = control::command;

constexpr polish::CountedNoun kTimes{"raz", "razy", "razy"};

// The words the scenario commands begin with.
QString scenarioCommand(std::string_view word) {
    return controlWord(command::kScenario) + QLatin1Char(' ') + controlWord(word) +
           QLatin1Char(' ');
}

} // namespace

ScenarioView::ScenarioView(ControlConnection *connection, QWidget *parent)
    : QGroupBox(QStringLiteral("Scenariusz"), parent), connection_(connection) {
    setObjectName(QStringLiteral("scenario"));
    file = new QLabel(this);
    file->setObjectName(QStringLiteral("scenarioFile"));
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path never widens the panel.
    file->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rules = new QListWidget(this);
    rules->setObjectName(QStringLiteral("scenarioRules"));
    rules->setToolTip(QStringLiteral("Reguły scenariusza; zaznaczone te, które już zadziałały"));
    rules->setMaximumHeight(5 * rules->fontMetrics().lineSpacing() + 6);
    rules->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rules->setWordWrap(true);
    rules->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    path = new QLineEdit(this);
    path->setObjectName(QStringLiteral("scenarioPath"));
    path->setPlaceholderText(QStringLiteral("plik scenariusza"));
    load = new QPushButton(QStringLiteral("Wczytaj"), this);
    load->setObjectName(QStringLiteral("scenarioLoad"));
    load->setToolTip(QStringLiteral("Emulator wykonuje odtąd reguły tego pliku"));
    choose = new QPushButton(QStringLiteral("Wybierz plik…"), this);
    choose->setObjectName(QStringLiteral("scenarioChoose"));
    connect(load, &QPushButton::clicked, this, [this] { loadFile(path->text()); });
    connect(path, &QLineEdit::returnPressed, this, [this] { loadFile(path->text()); });
    connect(choose, &QPushButton::clicked, this, [this] {
        // Opens in the folder of the scenario in force. Cancelling returns an empty name, and then
        // neither the path field nor the emulator is touched.
        const QString chosen = QFileDialog::getOpenFileName(
            this, QStringLiteral("Wybierz plik scenariusza"),
            fileName_.isEmpty() ? QString() : QFileInfo(fileName_).absolutePath(),
            QStringLiteral("Scenariusze (*.txt);;Wszystkie pliki (*)"));
        if (!chosen.isEmpty()) {
            path->setText(chosen);
            loadFile(chosen);
        }
    });
    auto *layout = new QGridLayout(this);
    layout->setVerticalSpacing(2);
    layout->addWidget(file, 0, 0, 1, 3);
    layout->addWidget(rules, 1, 0, 1, 3);
    layout->addWidget(path, 2, 0);
    layout->addWidget(load, 2, 1);
    layout->addWidget(choose, 2, 2);
    layout->setColumnStretch(0, 1);
    // Needs the label and the list made above. It sends nothing: no name and 0 rules equal the
    // initial members, so no rule is asked for.
    showState(QString());
}

void ScenarioView::loadFile(const QString &name) {
    // One command a line: a line end in the path would end the command.
    if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'))) {
        if (refusal_) {
            refusal_(QStringLiteral("Ścieżki ze znakiem końca wiersza nie można przekazać "
                                    "emulatorowi"));
        }
        return;
    }
    if (name.trimmed().isEmpty()) {
        return;
    }
    connection_->send(scenarioCommand(command::kLoad) + name);
}

void ScenarioView::showState(const QString &state) {
    const auto values = panel_texts::pairs(state);
    // The file's name comes as one word, %XX for a blank and a '%'.
    const QString name = QString::fromUtf8(
        QByteArray::fromPercentEncoding(values.value(QStringLiteral("file")).toUtf8()));
    // A missing or unreadable count becomes 0 and a larger one stops at 256, which bounds both the
    // vector and the commands sent below.
    const int count = std::clamp(values.value(QStringLiteral("rules")).toInt(), 0, kMaxRules);
    QMap<int, qint64> fired;
    for (const QString &entry :
         values.value(QStringLiteral("fired")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // "3*2,7*1" becomes {3: 2, 7: 1}; the key is the line in the file, not the rule's number.
        fired.insert(entry.section(QLatin1Char('*'), 0, 0).toInt(),
                     entry.section(QLatin1Char('*'), 1, 1).toLongLong());
    }
    // Another scenario, or the same file loaded again (its counts start anew):
    // its rules are asked for.
    bool another = name != fileName_ || count != rules_.size();
    for (auto it = fired_.cbegin(); it != fired_.cend(); ++it) {
        another = another || fired.value(it.key()) < it.value();
    }
    fileName_ = name;
    fired_ = fired;
    file->setText(name.isEmpty() ? QStringLiteral("Plik: brak (emulator nie wykonuje scenariusza)")
                                 : QStringLiteral("Plik: %1").arg(name));
    file->setToolTip(name);
    if (another) {
        rules_ = QVector<Rule>(count);
        for (int number = 1; number <= count; ++number) {
            connection_->send(scenarioCommand(command::kRule) + QString::number(number));
        }
    }
    showRules();
}

void ScenarioView::showRule(int number, const QString &answer) {
    // Numbers start at 1. An answer for a longer scenario may arrive after a shorter one has
    // replaced it, and would index past the end.
    if (number < 1 || number > rules_.size()) {
        return;
    }
    // The rule's text is the rest of the line, blanks and all.
    const QString textField = QStringLiteral(" text=");
    const qsizetype at = answer.indexOf(textField);
    // Only the part before the text is split into pairs, so a '=' within the rule cannot disturb
    // the line. In "line=12 fired=1 text=..." the cut is at 15 and the text starts at 21. The
    // count here is not read; fired_ supplies it.
    const auto values = panel_texts::pairs(at < 0 ? answer : answer.left(at));
    Rule &rule = rules_[number - 1];
    rule.line = values.value(QStringLiteral("line")).toInt();
    rule.text = at < 0 ? QString() : answer.mid(at + textField.size());
    showRules();
}

void ScenarioView::showRules() {
    rules->clear();
    for (int i = 0; i < rules_.size(); ++i) {
        const Rule &rule = rules_[i];
        // Until the answer brings the line there is no key to look up in fired_, so the rule
        // appears by its number and as not fired.
        const qint64 times = rule.line > 0 ? fired_.value(rule.line) : 0;
        const QString state = times > 0
                                  ? QStringLiteral("zadziałała %1")
                                        .arg(QString::fromStdString(polish::countOf(times, kTimes)))
                                  : QStringLiteral("nie zadziałała");
        // The state first, so that a long rule wraps after it.
        const QString where =
            rule.line > 0 ? QStringLiteral("wiersz %1, %2: %3").arg(rule.line).arg(state, rule.text)
                          : QStringLiteral("reguła %1, %2").arg(i + 1).arg(state);
        // Given the list as its parent, the item adds itself and belongs to the list; clear()
        // deletes it at the next rebuild.
        auto *item = new QListWidgetItem(where, rules);
        // Without the user-checkable flag the box only displays; a click cannot change it.
        item->setFlags(Qt::ItemIsEnabled);
        item->setCheckState(times > 0 ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(item->text());
    }
}
