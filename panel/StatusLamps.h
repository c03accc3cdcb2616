// The status byte as a row of lamps, one per bit with its name, and the byte
// in hexadecimal.
#pragma once

#include <QLabel>
#include <QVector>
#include <QWidget>

class StatusLamps : public QWidget {
    Q_OBJECT

  public:
    explicit StatusLamps(QWidget *parent = nullptr);

    // -1: not known (no connection).
    void setStatus(int status);
    int status() const { return status_; }
    // Whether the lamp of this bit (0x01 .. 0x80) is lit.
    bool isLit(int bit) const;
    QString hexText() const { return hex_->text(); }

  private:
    struct Lamp {
        int bit;
        QLabel *light;
        bool lit = false;
    };
    QVector<Lamp> lamps_;
    QLabel *hex_;
    int status_ = -1;
};
