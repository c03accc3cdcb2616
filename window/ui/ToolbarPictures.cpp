/*
 * Loads the button and window pictures from the program's resources and makes icons of them. A
 * toolbar picture is a strip of two squares, which toolbarPicture cuts apart, makes transparent
 * and files under the normal and disabled modes. The window's picture is used whole.
 */
#include "ui/ToolbarPictures.h"

#include <QPixmap>

// Outside any namespace, as Q_INIT_RESOURCE requires. The resources live in a
// static library, so nothing would pull them into the program otherwise.
static void registerPictures() {
    Q_INIT_RESOURCE(toolbar_pictures);
}

namespace {

constexpr int kSide = 16;

QString resourcePath(ToolbarPicture picture) {
    switch (picture) {
    case ToolbarPicture::GreenLamp:
        return QStringLiteral(":/pictures/green-lamp.png");
    case ToolbarPicture::RedLamp:
        return QStringLiteral(":/pictures/red-lamp.png");
    case ToolbarPicture::HandWriting:
        return QStringLiteral(":/pictures/hand-writing.png");
    case ToolbarPicture::HandWithPen:
        return QStringLiteral(":/pictures/hand-with-pen.png");
    case ToolbarPicture::ListWithArrow:
        return QStringLiteral(":/pictures/list-with-arrow.png");
    case ToolbarPicture::LetterA:
        return QStringLiteral(":/pictures/letter-a.png");
    case ToolbarPicture::HandWithPrintout:
        return QStringLiteral(":/pictures/hand-with-printout.png");
    case ToolbarPicture::LightBulb:
        return QStringLiteral(":/pictures/light-bulb.png");
    case ToolbarPicture::TwoLettersUnderArrow:
        return QStringLiteral(":/pictures/two-letters-under-arrow.png");
    }
    return QStringLiteral(":/pictures/green-lamp.png");
}

QImage loadPicture(const QString &path) {
    // A static local is initialised once, so registration runs before the first load and isn't
    // repeated; the comma expression merely supplies a value to store.
    static const bool registered = (registerPictures(), true);
    Q_UNUSED(registered);
    return QImage(path);
}

// The colour of the bottom-left pixel made transparent.
QPixmap transparentPixmap(QImage image) {
    // This works on the colour table, so the image must be an indexed one. Every pixel that shares
    // the corner's index turns transparent, wherever it lies. The image is passed by value, which
    // leaves the caller's unchanged.
    const int transparent = image.pixelIndex(0, image.height() - 1);
    image.setColor(transparent, qRgba(0, 0, 0, 0));
    return QPixmap::fromImage(image);
}

} // namespace

QImage toolbarBitmap(ToolbarPicture picture) {
    return loadPicture(resourcePath(picture));
}

QIcon toolbarPicture(ToolbarPicture picture) {
    const QImage bitmap = toolbarBitmap(picture);
    QIcon icon;
    // Columns 0 to 15 hold the normal picture and 16 to 31 the disabled one. Each half is cut out
    // first, so its own bottom-left pixel picks its transparent colour.
    icon.addPixmap(transparentPixmap(bitmap.copy(0, 0, kSide, kSide)), QIcon::Normal);
    icon.addPixmap(transparentPixmap(bitmap.copy(kSide, 0, kSide, kSide)), QIcon::Disabled);
    return icon;
}

QIcon windowPicture() {
    QIcon icon;
    icon.addPixmap(transparentPixmap(loadPicture(QStringLiteral(":/pictures/window.png"))));
    return icon;
}
