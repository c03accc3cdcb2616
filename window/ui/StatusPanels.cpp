// The texts of the status bar's two panels (TForm1.ui): panel 0, 150 pixels
// wide, and panel 1 up to the right edge.
#include "ui/TForm1.h"

#include <QLabel>

void TForm1::clearPanels() {
    panel1->setText(QString());
    panel0->setText(QString());
}

void TForm1::showErrorStatus(const QString &numberText, const QString &text) {
    panel1->setText(text);
    panel0->setText(numberText);
}

QString TForm1::panelText(int panel) const {
    return panelLabel(panel)->text();
}

void TForm1::setPanelText(int panel, const QString &text) {
    panelLabel(panel)->setText(text);
}
