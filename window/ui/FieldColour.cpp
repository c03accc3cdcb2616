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
    const QPalette system = QApplication::palette();
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, systemColour(colour)); // in every colour group
    // A field in the button-face colour is read like the window's labels:
    // its text in the window's text colour, whatever colour a style or
    // scheme gives the text of a read-only edit field. Disabled, it is
    // greyed as any control.
    const QPalette::ColorRole text =
        colour == FieldColour::ButtonFace ? QPalette::WindowText : QPalette::Text;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, system.color(group, text));
    }
    field->setPalette(palette);
}

FieldColour fieldColour(const QWidget *field) {
    return field->palette().color(QPalette::Active, QPalette::Base) ==
                   systemColour(FieldColour::ButtonFace)
               ? FieldColour::ButtonFace
               : FieldColour::Window;
}
