// Called after a failed open and after every request of the status-byte test,
// so thousands of times a second: one block on the stack, texts set directly.
#include "ui/Parag.h"

#include "kestrane.h"
#include "link/LinkErrorText.h"
#include "ui/TForm1.h"

#include <array>

namespace Parag {

void ShowLinkError() {
    std::array<char, kLinkErrorBlockSize> block; // contents undefined until the call
    char *message = block.data();
    std::int32_t number = 0;
    IsError(&message, &number);
    Form1->setPanelText(1, decodeLinkErrorText(message));
    Form1->setPanelText(0, QStringLiteral("Numer błędu: ") + QString::number(number));
}

} // namespace Parag
