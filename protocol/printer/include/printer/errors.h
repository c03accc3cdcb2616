// The printer's own error numbers: the ERR byte of an ACK reply when the
// printer refuses a sequence. The emulator raises them, the library names them
// in its error text.
#pragma once

#include <cstdint>
#include <string_view>

namespace printer {

enum PrinterError : std::uint8_t {
    kUnknownSequence = 1,  // no such sequence
    kWrongMode = 2,        // the mode does not fit the sequence
    kWrongParamLength = 3, // the parameter length does not fit the sequence
    kNoReceiptOpen = 4,    // sale line or receipt end without a receipt begun
    kReceiptOpen = 5,      // refused while a receipt is open
    kReceiptLinesOpen = 6, // receipt closed before its sale lines were ended
    kBadParameter = 7,     // a parameter value the printer cannot take
    kTooManyLines = 8,     // the receipt holds as many sale lines as it can
    kReceiptSumRange = 9,  // the sale line would take the receipt's sum out of range
    kDaySalesRange = 10,   // the sale line would take the day's sales out of range
    kPaperOut = 11,        // a sequence that prints, refused while the paper is out
    kCoverOpen = 12,       // a sequence that prints, refused while the cover is open
    kOffline = 13,         // anything but the status request, refused while off line
    kMemoryFault = 14,     // a fiscal sequence, refused while the fiscal memory cannot be kept
};

// The meaning of a printer error number, in Polish (UTF-8); empty when unknown.
constexpr std::string_view printerErrorMeaning(int number) {
    switch (number) {
    case kUnknownSequence:
        return "nieznana sekwencja";
    case kWrongMode:
        return "niewłaściwy tryb sekwencji";
    case kWrongParamLength:
        return "niewłaściwa długość parametrów";
    case kNoReceiptOpen:
        return "paragon nie został rozpoczęty";
    case kReceiptOpen:
        return "paragon jest otwarty";
    case kReceiptLinesOpen:
        return "pozycje paragonu nie zostały zakończone";
    case kBadParameter:
        return "niepoprawna wartość parametru";
    case kTooManyLines:
        return "za dużo pozycji na paragonie";
    case kReceiptSumRange:
        return "suma paragonu poza zakresem";
    case kDaySalesRange:
        return "sprzedaż dnia poza zakresem";
    case kPaperOut:
        return "brak papieru";
    case kCoverOpen:
        return "otwarta pokrywa drukarki";
    case kOffline:
        return "drukarka wyłączona z linii (off-line)";
    case kMemoryFault:
        return "błąd zapisu pamięci fiskalnej";
    default:
        return {};
    }
}

} // namespace printer
