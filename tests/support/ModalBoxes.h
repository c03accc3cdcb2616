// Watches for message boxes while alive: records each one that opens (title,
// text, icon, buttons) and closes it with OK, after running an optional
// callback while the box is still open.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    bool modal = false;
    Qt::TextFormat textFormat = Qt::AutoText;
};

class ModalBoxes : public QObject {
  public:
    ModalBoxes();
    ~ModalBoxes() override;

    // Runs while a box is open, before it is closed with OK.
    void whileOpen(std::function<void(QMessageBox *)> callback) {
        whileOpen_ = std::move(callback);
    }

    const QList<SeenBox> &seen() const { return seen_; }
    int count() const { return seen_.size(); }
    const SeenBox &last() const { return seen_.constLast(); }
    void clear() { seen_.clear(); }

  private:
    void poll();

    QTimer poller_;
    QList<QPointer<QMessageBox>> handled_;
    QList<SeenBox> seen_;
    std::function<void(QMessageBox *)> whileOpen_;
};
