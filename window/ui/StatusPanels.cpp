// The status bar along the bottom edge: panel 0, 150 pixels wide, and panel 1
// up to the right edge, both sunken, no size grip.
#include "ui/TForm1.h"

#include "ui/StatusPanelText.h"
#include "ui/WindowLayout.h"

#include <QLabel>
#include <QStatusBar>

namespace {

QLabel *makePanel(QWidget *parent) {
    auto *panel = new QLabel(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    panel->setTextFormat(Qt::PlainText);
    status_panel_text::offerFullText(panel);
    return panel;
}

} // namespace

void TForm1::buildStatusBar() {
    StatusBar1 = new QStatusBar(client_);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, window_layout::kStatusBarTop, window_layout::kClientWidth,
                            window_layout::kStatusBarHeight);

    // Placed by hand rather than through the bar's own layout, whose margins
    // and spacing would move panel 1 away from the end of panel 0.
    constexpr int kPanelTop = 2;
    using window_layout::kPanel0Width;
    const int height = StatusBar1->height() - kPanelTop;
    panels_[0] = makePanel(StatusBar1);
    panels_[0]->setObjectName(QStringLiteral("panel0"));
    panels_[0]->setGeometry(0, kPanelTop, kPanel0Width, height);
    panels_[1] = makePanel(StatusBar1);
    panels_[1]->setObjectName(QStringLiteral("panel1"));
    // The rest of the bar; a long text is cut at its right edge, and reached
    // whole through the panel's context menu or a double click.
    panels_[1]->setGeometry(kPanel0Width, kPanelTop, StatusBar1->width() - kPanel0Width, height);
}

void TForm1::clearPanels() {
    panels_[1]->setText(QString());
    panels_[0]->setText(QString());
}

void TForm1::showErrorStatus(const QString &numberText, const QString &text) {
    panels_[1]->setText(text);
    panels_[0]->setText(numberText);
}

QString TForm1::panelText(int panel) const {
    return panels_[panel]->text();
}

void TForm1::setPanelText(int panel, const QString &text) {
    panels_[panel]->setText(text);
}
