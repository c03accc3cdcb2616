// The block-mode test receipt as the bench prints it: the begin block with
// the total 20000, two sale lines of one "KASZKA MANNA 1kg" at 100,00, the
// end of the lines and the receipt closed.
#pragma once

#include <array>
#include <cstdint>

namespace burnin {

// Prints it through the library on the open port; whether it was printed:
// the begin and both sale lines gave 0 (the end's two results are not
// looked at, as in the bench).
bool printBlockModeReceipt();

// The 49 bytes of the sale line.
std::array<std::uint8_t, 49> saleLineRecord();

} // namespace burnin
