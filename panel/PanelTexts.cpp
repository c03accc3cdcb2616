/*
 * Turns the control channel's field lines and error replies into Polish sentences, keeping nothing
 * between calls but constant tables. requestText splits an event with pairs, then builds its
 * sentence from the sequence, the reply and the optional data and noise. refusalText works on a
 * command and its reply line instead: it strips the error prefix, looks for a refusal of the
 * connection, then for a printer error number, and otherwise quotes the emulator. Both paths go
 * through printerError, so a printer error reads the same in either.
 */
#include "PanelTexts.h"

#include "ControlWords.h"
#include "control_channel/protocol.h"

#include "printer/commands.h"
#include "printer/errors.h"
#include "text/hex_text.h"
#include "text/polish_count.h"
#include "text/whole_number.h"
#include "wire/frame.h"

#include <QMap>
#include <QRegularExpression>

namespace panel_texts {

namespace {

namespace command = control::command;
namespace field = control::request_field;
namespace reply_kind = control::reply_kind;

// The three forms Polish needs after a number, in the order one, few, many: 1 żądanie, 3 żądania,
// 5 żądań. polish::countOf chooses between them, so the order here must hold.
constexpr polish::CountedNoun kRequests{"żądanie", "żądania", "żądań"};
constexpr polish::CountedNoun kNoiseBytes{"bajt szumu", "bajty szumu", "bajtów szumu"};
constexpr polish::CountedNoun kConnections{"połączenie", "połączenia", "połączeń"};
constexpr polish::CountedNoun kParamBytes{"bajt parametrów", "bajty parametrów",
                                          "bajtów parametrów"};

QString countText(qint64 count, const polish::CountedNoun &noun) {
    return QString::fromStdString(polish::countOf(count, noun));
}

// What each sequence of the command set does, as the engineer knows it.
QString sequenceName(int number) {
    struct Named {
        int number;
        const char *name;
    };
    static constexpr Named kNames[] = {
        {printer::kBeginReceipt.number, "początek paragonu"},
        {printer::kSaleLine.number, "pozycja paragonu"},
        {printer::kEndReceiptLines.number, "koniec pozycji"},
        {printer::kCloseReceipt.number, "wydruk paragonu"},
        {printer::kNamesDatabase.number, "baza nazw"},
        {printer::kControlPrintout.number, "wydruk kontrolny"},
        {printer::kDailyReport.number, "raport dobowy"},
        {printer::kDisplayText.number, "wyświetlacz"},
        {printer::kWriteVatRates.number, "zapis stawek VAT"},
        {printer::kReadVatRates.number, "odczyt stawek VAT"},
        {printer::kStatusRequest.number, "bajt statusu"},
    };
    // The table is short, so a plain search will do; the numbers come from the printer's own
    // command constants and are not repeated here.
    for (const Named &named : kNames) {
        if (named.number == number) {
            return QString::fromUtf8(named.name);
        }
    }
    // A number outside the table still gets its sentence: requestText puts this word in the
    // brackets after it.
    return QStringLiteral("nieznana");
}

QString printerError(const QString &number) {
    // toInt gives 0 for text that is no number, but that value serves the lookup alone: the
    // sentence shows number as it came.
    const std::string_view known = printer::printerErrorMeaning(number.toInt());
    const QString meaning = QString::fromUtf8(known.data(), static_cast<qsizetype>(known.size()));
    // Without a known meaning the brackets are left out, so an unlisted error 99 would read "błąd
    // drukarki 99".
    return meaning.isEmpty() ? QStringLiteral("błąd drukarki %1").arg(number)
                             : QStringLiteral("błąd drukarki %1 (%2)").arg(number, meaning);
}

// "2116" -> "21 16"; text that is not hexadecimal bytes as it came.
QString hexBytes(const QString &hex) {
    const auto bytes = hex_text::fromHex(hex.toStdString());
    return bytes ? QString::fromStdString(hex_text::toHex(*bytes, ' ')) : hex;
}

// The printer error a field carries is none: a broken reply to a request the
// printer carried out.
bool noPrinterError(const QString &error) {
    return whole_number::parse<int>(error.toStdString()) == wire::kNoPrinterError;
}

// Compares the reply field with the protocol's reply kinds one by one. The error field is used
// just for the kinds that may carry a refusal.
QString replyText(const QMap<QString, QString> &fields) {
    const QString reply = fields.value(controlWord(field::kReply));
    const QString error = fields.value(controlWord(field::kError));
    if (reply == controlWord(reply_kind::kClean)) {
        return QStringLiteral("odpowiedź poprawna");
    }
    if (reply == controlWord(reply_kind::kRefused)) {
        return QStringLiteral("odmowa: %1").arg(printerError(error));
    }
    if (reply == controlWord(reply_kind::kNak)) {
        return QStringLiteral("odpowiedź NAK");
    }
    if (reply == controlWord(reply_kind::kSilent)) {
        return QStringLiteral("bez odpowiedzi");
    }
    if (reply == controlWord(reply_kind::kBroken)) {
        // A damaged reply covers two cases, a request carried out and a request refused; the error
        // field tells them apart, and a refusal must not be hidden behind the damage.
        return noPrinterError(error)
                   ? QStringLiteral("odpowiedź uszkodzona")
                   : QStringLiteral("odpowiedź uszkodzona, odmowa: %1").arg(printerError(error));
    }
    if (reply == controlWord(reply_kind::kMalformed)) {
        return QStringLiteral("nieczytelna ramka żądania, odpowiedź NAK");
    }
    // A reply kind not listed above is shown by its own word, so that the line still says
    // something of what happened.
    return QStringLiteral("odpowiedź: %1").arg(reply);
}

} // namespace

QMap<QString, QString> pairs(const QString &text) {
    // A named local that outlives the loop below: the fields read from it may be views into its
    // characters.
    const std::string utf8 = text.toStdString();
    QMap<QString, QString> result;
    // The panel shows what it can of a line: not whole is no reason to show nothing.
    for (const control::Field &field : control::readFields(utf8).fields) {
        // insert replaces the value under a name already there, so of two fields with one name the
        // later stays.
        result.insert(controlWord(field.name), controlWord(field.value));
    }
    return result;
}

// For "seq=91 mode=2 len=0 reply=clean data=21" the part after the sequence's name reads "tryb 2,
// 0 bajtów parametrów: odpowiedź poprawna, dane: 21".
QString requestText(const QString &event) {
    const QMap<QString, QString> fields = pairs(event);
    QString text;
    if (fields.contains(controlWord(field::kSequence))) {
        const int sequence = fields.value(controlWord(field::kSequence)).toInt();
        // The sequence number fills %1 first; the call with three arguments then fills %2 to %4 in
        // one pass, so a percent sign inside one of those values is not taken for a place marker.
        text = QStringLiteral("sekwencja %1 (%2), tryb %3, %4: ")
                   .arg(sequence)
                   .arg(sequenceName(sequence), fields.value(controlWord(field::kMode)),
                        countText(fields.value(controlWord(field::kLength)).toLongLong(),
                                  kParamBytes));
    } else {
        text = QStringLiteral("ramka bez sekwencji: ");
    }
    // Both openings end in a colon and a space, so the reply follows directly; data and noise come
    // after it, each bringing its own comma.
    text += replyText(fields);
    if (fields.contains(controlWord(field::kData))) {
        text += QStringLiteral(", dane: ") + hexBytes(fields.value(controlWord(field::kData)));
    }
    if (fields.contains(controlWord(field::kNoise))) {
        text += QStringLiteral(", przed nią ") +
                countText(fields.value(controlWord(field::kNoise)).toLongLong(), kNoiseBytes);
    }
    return text;
}

QString skippedText(qint64 count) {
    return QStringLiteral("(%1 pominięto)").arg(countText(count, kRequests));
}

QString refusalText(const QString &command, const QString &reply) {
    // What the engineer asked for, refused: the participle agrees with it.
    static const QMap<QString, QString> kRefused = {
        {controlWord(command::kCancelReceipt), QStringLiteral("Anulowanie paragonu odrzucone")},
        {controlWord(command::kPaperOut), QStringLiteral("Zmiana stanu „brak papieru” odrzucona")},
        {controlWord(command::kPaperLow),
         QStringLiteral("Zmiana stanu „kończy się papier” odrzucona")},
        {controlWord(command::kCoverOpen),
         QStringLiteral("Zmiana stanu „pokrywa otwarta” odrzucona")},
        {controlWord(command::kOffline), QStringLiteral("Zmiana stanu „poza linią” odrzucona")},
        {controlWord(command::kSilent), QStringLiteral("Zmiana milczenia drukarki odrzucona")},
        {controlWord(command::kDelay), QStringLiteral("Zmiana opóźnienia odpowiedzi odrzucona")},
        {controlWord(command::kPace), QStringLiteral("Zmiana tempa linii odrzucona")},
        {controlWord(command::kNakRate), QStringLiteral("Zmiana udziału zakłóceń odrzucona")},
        {controlWord(command::kSilentRate), QStringLiteral("Zmiana udziału zakłóceń odrzucona")},
        {controlWord(command::kCorruptRate), QStringLiteral("Zmiana udziału zakłóceń odrzucona")},
        {controlWord(command::kGarbageRate), QStringLiteral("Zmiana udziału zakłóceń odrzucona")},
        {controlWord(command::kScenario), QStringLiteral("Wczytanie scenariusza odrzucone")},
    };
    // A connection the panel refused itself (another user's socket): its own
    // Polish reason, which never has the emulator's "error:".
    const QString errorPrefix = controlWord(control::kErrorPrefix).trimmed(); // "error:"
    if (command.isEmpty() && !reply.startsWith(errorPrefix)) {
        return reply;
    }
    // kRefused is keyed by the bare command word, so the argument after the first space is dropped
    // for the lookup. The fallback below quotes the command whole.
    const QString word = command.section(QLatin1Char(' '), 0, 0);
    const QString refused = kRefused.value(
        word, QStringLiteral("Polecenie „%1” odrzucone przez emulator").arg(command));
    QString reason = reply;
    // Leaves the emulator's reason alone: "error: printer error 4 (…)" becomes "printer error 4
    // (…)", which the anchored patterns below can match from its start.
    reason.remove(QRegularExpression(QStringLiteral("^%1\\s*").arg(errorPrefix)));
    // Static, as it is made from protocol constants and need not be compiled at each call. It
    // captures the digits, "4" in the example above; the printer's own explanation after them is
    // replaced by the Polish one.
    static const QRegularExpression printerRefusal(
        QStringLiteral("^%1 (\\d+)").arg(controlWord(control::refusal::kPrinterError)));
    static const QRegularExpression tooMany(
        QStringLiteral("^%1 \\((\\d+)\\)").arg(controlWord(control::refusal::kTooManyConnections)));
    // The two refusals of the connection itself are checked first and return whole sentences: no
    // command of the engineer's is to blame, so no "odrzucone" is put before them.
    if (reason.startsWith(controlWord(control::refusal::kForeignClient))) {
        return QStringLiteral("Emulator nie przyjął panelu: panel nie jest programem "
                              "użytkownika, dla którego działa emulator");
    }
    if (const auto full = tooMany.match(reason); full.hasMatch()) {
        return QStringLiteral("Emulator nie przyjął panelu: ma już %1")
            .arg(countText(full.captured(1).toLongLong(), kConnections));
    }
    // The number is translated through printerError, the same way as in the request lines.
    if (const auto match = printerRefusal.match(reason); match.hasMatch()) {
        reason = printerError(match.captured(1));
    } else {
        // A refusal the panel's own commands do not meet: the emulator's words.
        reason = QStringLiteral("emulator odpowiedział „%1”").arg(reason);
    }
    return command.isEmpty() ? QStringLiteral("Emulator: %1").arg(reason)
                             : QStringLiteral("%1: %2").arg(refused, reason);
}

} // namespace panel_texts
