// The box through which every command reports to the operator: the information
// icon, the title "Information", the text and one OK button (Enter and Esc),
// modal and centred on the screen. Returns when the box has been closed; the
// event loop runs meanwhile, so timers keep firing.
#pragma once

class QString;

void showInformation(const QString &text);
