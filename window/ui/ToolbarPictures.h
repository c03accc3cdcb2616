// The pictures of the toolbar buttons and the window's icon, kept as image
// files in ui/pictures/ and built into the program as Qt resources. Each
// toolbar picture is 32 x 16 in 16 colours: the normal 16 x 16 image on the
// left, its greyed twin for the disabled state on the right. The colour of the
// bottom-left pixel is drawn transparent.
#pragma once

#include <QIcon>
#include <QImage>

enum class ToolbarPicture {
    GreenLamp,
    RedLamp,
    HandWriting,
    HandWithPen,
    ListWithArrow,
    LetterA,
    HandWithPrintout,
    LightBulb,
    TwoLettersUnderArrow,
};

// The 32 x 16 picture: the normal image on the left, the greyed one on the right.
QImage toolbarBitmap(ToolbarPicture picture);

// The icon of a toolbar button: the left half as the normal, the right half as
// the disabled image.
QIcon toolbarPicture(ToolbarPicture picture);

QIcon windowPicture();
