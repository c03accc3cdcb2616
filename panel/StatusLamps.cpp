/*
 * Draws a status byte as eight lamps and a line of text. The constructor walks kBits once to make
 * a lamp and a label for each bit, all unlit; setStatus then recolours those same lamps and
 * records in each whether it is lit, which is what isLit reads back.
 */
#include "StatusLamps.h"

#include "ControlWords.h"
#include "control_channel/protocol.h"
#include "printer/status_byte.h"

#include <QGridLayout>

namespace {

namespace status_bits = printer::status_bits;

struct BitName {
    std::uint8_t bit;
    const char *name;
    const char *colour; // of the lamp when lit: red for what stops printing
};

// From the most significant bit down, as the byte is written.
const BitName kBits[] = {
    {status_bits::kCoverOpen, "pokrywa otwarta", "#d62020"},
    {status_bits::kPaperOut, "brak papieru", "#d62020"},
    {status_bits::kReady, "na linii", "#20a020"},
    {status_bits::kPaperLow, "kończy się papier", "#e0a000"},
    {status_bits::kLinesEnded, "pozycje zakończone", "#2070d0"},
    {status_bits::kReceiptOpen, "paragon otwarty", "#2070d0"},
    {status_bits::kUnused, "(bit wolny)", "#808080"},
    {status_bits::kReceiptsSinceReport, "paragony od raportu", "#2070d0"},
};

// The radius is half the lamp's fixed size of 14, which makes the square label a circle.
QString lampStyle(const char *colour, bool lit) {
    return QStringLiteral("border: 1px solid #505050; border-radius: 7px; background: %1;")
        .arg(lit ? QString::fromLatin1(colour) : QStringLiteral("#e8e8e8"));
}

} // namespace

StatusLamps::StatusLamps(QWidget *parent) : QWidget(parent) {
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    hex_ = new QLabel(QStringLiteral("bajt statusu: --"), this);
    hex_->setObjectName(QStringLiteral("statusHex"));
    grid->addWidget(hex_, 0, 0, 1, 4);
    int row = 1;
    int column = 0;
    for (const BitName &b : kBits) {
        auto *light = new QLabel(this);
        light->setFixedSize(14, 14);
        light->setStyleSheet(lampStyle(b.colour, false));
        // The bit as the status answer writes a status byte: "0x40 brak papieru".
        auto *name =
            new QLabel(QStringLiteral("%1 %2").arg(controlWord(control::statusByteText(b.bit)),
                                                   QString::fromUtf8(b.name)),
                       this);
        grid->addWidget(light, row, column);
        grid->addWidget(name, row, column + 1);
        lamps_.push_back({b.bit, light});
        // Two lamps a row: the column goes 0, 2, 0, and the row advances only on the return to 0.
        // The first lamp lands at (1, 0), the second at (1, 2), the third at (2, 0).
        column = column == 0 ? 2 : 0;
        row += column == 0 ? 1 : 0;
    }
}

void StatusLamps::setStatus(int status) {
    status_ = status;
    hex_->setText(status < 0 ? QStringLiteral("bajt statusu: --")
                             : QStringLiteral("bajt statusu: %1 (%2)")
                                   .arg(controlWord(
                                       control::statusByteText(static_cast<std::uint8_t>(status))))
                                   .arg(status));
    for (Lamp &lamp : lamps_) {
        // The sign test matters because -1 has every bit set and would light all the lamps. A
        // status of 0x64 lights 0x40, 0x20 and 0x04.
        lamp.lit = status >= 0 && (status & lamp.bit) != 0;
        for (const BitName &b : kBits) {
            // A lamp keeps no colour of its own, so it is found again in kBits by the bit.
            if (b.bit == lamp.bit) {
                lamp.light->setStyleSheet(lampStyle(b.colour, lamp.lit));
            }
        }
    }
}

// Takes exactly one bit: a mask such as 0x60 matches no lamp and gives false, even with both of
// its lamps lit.
bool StatusLamps::isLit(int bit) const {
    for (const Lamp &lamp : lamps_) {
        if (lamp.bit == bit) {
            return lamp.lit;
        }
    }
    return false;
}
