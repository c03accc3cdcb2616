// The five-second timer of the status-byte test. The seconds are counted from
// delivered timer events, not read from a clock: every event adds the timer's
// interval, in whole seconds, and asks the run to refresh its request and
// positive-result counts at the next chance.
#include "ui/TForm1.h"

#include "ui/Parag.h"

#include <QLineEdit>
#include <QTimer>

#include <cmath>

void TForm1::Timer1Timer(QObject * /*Sender*/) {
    Parag::TimerTick = true;
    // nearbyint under the default rounding mode rounds halves to the even neighbour.
    const auto seconds = static_cast<std::int32_t>(std::nearbyint(Timer1->interval() * 0.001));
    Parag::ElapsedSeconds = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(Parag::ElapsedSeconds) + static_cast<std::uint32_t>(seconds));
    EditCzas->setText(QString::number(Parag::ElapsedSeconds));
}
