// The two background colours of the window's fields: the window colour of an
// input field and the button-face colour of a locked field or a display.
#pragma once

class QWidget;

enum class FieldColour { Window, ButtonFace };

void setFieldColour(QWidget *field, FieldColour colour);
FieldColour fieldColour(const QWidget *field);
