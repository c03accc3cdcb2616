// A status panel's whole text within reach however narrow the panel: a
// tooltip with the full text, and on the right mouse button (or a double
// click) the text to copy or to read in a window of its own, selectable. The
// panel itself looks the same at rest.
#pragma once

#include <QLabel>
#include <QString>

namespace status_panel_text {

// Gives the panel its context menu, double click and tooltip.
void offerFullText(QLabel *panel);

// Sets the panel's text and its tooltip, the same full text.
void show(QLabel *panel, const QString &text);

// The window that shows the panel's full text, selectable; modal, returns
// when it is closed.
void showFullText(QLabel *panel);

} // namespace status_panel_text
