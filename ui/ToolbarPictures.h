// The pictures of the toolbar buttons and the window's icon, drawn as pixel
// maps in the source: 16 x 16 in 16 colours, each with a greyed twin for the
// disabled state, the colour of the bottom-left pixel drawn transparent.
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
