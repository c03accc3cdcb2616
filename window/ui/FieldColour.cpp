#include "ui/FieldColour.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace {

QColor systemColour(FieldColour colour) {
    const QPalette system = QApplication::palette();
    return colour == FieldColour::Window ? system.color(QPalette::Active, QPalette::Base)
                                         : system.color(QPalette::Active, QPalette::Button);
}

} // namespace

void setFieldColour(QWidget *field, FieldColour colour) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, systemColour(colour)); // in every colour group
    field->setPalette(palette);
}

FieldColour fieldColour(const QWidget *field) {
    return field->palette().color(QPalette::Active, QPalette::Base) ==
                   systemColour(FieldColour::ButtonFace)
               ? FieldColour::ButtonFace
               : FieldColour::Window;
}
