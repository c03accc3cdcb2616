// The status bar along the bottom edge: panel 0, 150 pixels wide, and panel 1
// up to the right edge, both sunken, no size grip.
#include "ui/TForm1.h"

#include <QLabel>
#include <QStatusBar>

namespace {

QLabel *makePanel(QWidget *parent) {
    auto *panel = new QLabel(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    panel->setTextFormat(Qt::PlainText);
    return panel;
}

} // namespace

void TForm1::buildStatusBar() {
    StatusBar1 = new QStatusBar(client_);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, 334, 568, 25);

    panels_[0] = makePanel(StatusBar1);
    panels_[0]->setObjectName(QStringLiteral("panel0"));
    panels_[0]->setFixedWidth(150);
    panels_[1] = makePanel(StatusBar1);
    panels_[1]->setObjectName(QStringLiteral("panel1"));
    // A long text is cut at the right edge instead of widening the panel.
    panels_[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panels_[1]->setMinimumWidth(0);
    StatusBar1->addWidget(panels_[0]);
    StatusBar1->addWidget(panels_[1], 1);
}

QString TForm1::panelText(int panel) const {
    return panels_[panel]->text();
}

void TForm1::setPanelText(int panel, const QString &text) {
    panels_[panel]->setText(text);
}
