// A status panel's whole text within reach however narrow the panel: on the
// right mouse button (or a double click) the text to copy or to read in a
// window of its own, selectable. The panel itself looks the same at rest, and
// shows no tooltip: only the toolbar's buttons have one.
#pragma once

#include <QLabel>
#include <QString>

namespace status_panel_text {

// Gives the panel its context menu and double click.
void offerFullText(QLabel *panel);

// The window that shows the panel's full text, selectable; modal, returns
// when it is closed.
void showFullText(QLabel *panel);

} // namespace status_panel_text
