/*
 * Turns character drawings into Qt icons. The map of a picture is chosen, each character is looked
 * up as a position in one 16-colour palette, and the positions are written as pixel values into an
 * indexed image twice as wide as the drawing, its right half taking a computed greyed twin. The
 * icon functions then cut out the halves they need and blank the background through the colour
 * table. This relies on palette order, colour table and pixel values agreeing. Icons hold pixmaps,
 * so the application object must exist before they are built.
 */
#include "ui/ToolbarPictures.h"

#include <QPixmap>

#include <array>

namespace {

// Each of a map's 16 strings must hold at least 16 characters, since map[y][x] is read without a
// length check.
constexpr int kSide = 16;
using PixelMap = std::array<const char *, kSide>;

// The 16 colours, one character each. '.' is the background; as the
// bottom-left pixel of every map it is the colour drawn transparent.
struct PaletteEntry {
    char key;
    QRgb colour;
};
// An entry's position is the pixel value stored in the images, so reordering the table means
// adjusting kGrey and kWhite too, and '.' must stay first because paletteIndex falls back to 0.
constexpr PaletteEntry kPalette[16] = {
    {'.', 0xFF808000}, // olive: background
    {'k', 0xFF000000}, // black
    {'r', 0xFF800000}, // maroon
    {'g', 0xFF008000}, // green
    {'n', 0xFF000080}, // navy
    {'p', 0xFF800080}, // purple
    {'t', 0xFF008080}, // teal
    {'d', 0xFF808080}, // grey
    {'s', 0xFFC0C0C0}, // silver
    {'R', 0xFFFF0000}, // red
    {'G', 0xFF00FF00}, // lime
    {'Y', 0xFFFFFF00}, // yellow
    {'B', 0xFF0000FF}, // blue
    {'M', 0xFFFF00FF}, // fuchsia
    {'C', 0xFF00FFFF}, // aqua
    {'w', 0xFFFFFFFF}, // white
};
constexpr int kGrey = 7;
constexpr int kWhite = 15;

int paletteIndex(char key) {
    for (int i = 0; i < 16; ++i) {
        if (kPalette[i].key == key) {
            return i;
        }
    }
    // An unknown character counts as background, so a slip in a map shows up as a transparent
    // hole.
    return 0;
}

// clang-format off
constexpr PixelMap kGreenLamp = {
    "................",
    ".....kkkkkk.....",
    "...kksssssskk...",
    "..ksdkkkkkkdsk..",
    "..kdkgGGGGgkdk..",
    ".ksdkGwwGGGgkdsk",
    ".ksdkGwGGGGgkdsk",
    ".ksdkGGGGGGgkdsk",
    ".ksdkGGGGGggkdsk",
    ".ksdkgGGGgggkdsk",
    "..kdkkggggkkdk..",
    "..ksdkkkkkkdsk..",
    "...kksssssskk...",
    ".....kkkkkk.....",
    "................",
    "................",
};
// Same shape as the green lamp, with r and R in place of g and G. All four colours count as dark,
// so the two greyed twins are identical.
constexpr PixelMap kRedLamp = {
    "................",
    ".....kkkkkk.....",
    "...kksssssskk...",
    "..ksdkkkkkkdsk..",
    "..kdkrRRRRrkdk..",
    ".ksdkRwwRRRrkdsk",
    ".ksdkRwRRRRrkdsk",
    ".ksdkRRRRRRrkdsk",
    ".ksdkRRRRRrrkdsk",
    ".ksdkrRRRrrrkdsk",
    "..kdkkrrrrkkdk..",
    "..ksdkkkkkkdsk..",
    "...kksssssskk...",
    ".....kkkkkk.....",
    "................",
    "................",
};
constexpr PixelMap kHandWriting = {
    "...........kkk..",
    "..........kwwwk.",
    ".........kwkwwwk",
    "........kwkwwwwk",
    ".......kBkwwwwwk",
    "kkkkkkkBnkwwwwk.",
    "kwwwwwBnkkkwkk..",
    "kwdddBnkwwwkk...",
    "kwwwBnkwwwwwk...",
    "kwddYkdddddwk...",
    "kwwwkwwwwwwwk...",
    "kwddddddddwwk...",
    "kwwwwwwwwwwwk...",
    "kwdddddddddwk...",
    "kkkkkkkkkkkkk...",
    "................",
};
constexpr PixelMap kHandWithPen = {
    "................",
    "..........kkk...",
    ".......kkkwwwk..",
    "......kwwwkwwwk.",
    ".....kBkkkwwwwk.",
    "....kBnkwwkwwwk.",
    "...kBnkwwwwkwwk.",
    "..kBnk.kkkwwwwk.",
    ".kBnk.kwwwwwwk..",
    ".kYk...kkkwwk...",
    "kkk.......kk....",
    "k...............",
    "................",
    "................",
    "................",
    "................",
};
constexpr PixelMap kListWithArrow = {
    "................",
    "kkkkkkkkk.......",
    "kwwwwwwwk.......",
    "kwkwdddwk.......",
    "kwwwwwwwk.......",
    "kwkwdddwk..R....",
    "kwwwwwwwk..RR...",
    "kwkwdddRRRRRRR..",
    "kwwwwwwRRRRRRRR.",
    "kwkwdddRRRRRRR..",
    "kwwwwwwwk..RR...",
    "kwkwdddwk..R....",
    "kwwwwwwwk.......",
    "kkkkkkkkk.......",
    "................",
    "................",
};
constexpr PixelMap kLetterA = {
    "................",
    ".......nn.......",
    "......nnnn......",
    "......nnnn......",
    ".....nnn.nn.....",
    ".....nn..nnn....",
    "....nnn...nn....",
    "....nn....nnn...",
    "...nnnnnnnnnn...",
    "...nnnnnnnnnnn..",
    "..nnn......nnn..",
    "..nn........nn..",
    ".nnn........nnn.",
    "nnnnn......nnnnn",
    "................",
    "................",
};
constexpr PixelMap kHandWithPrintout = {
    "....kkkkkkkkk...",
    "....kwwwwwwwk...",
    "....kwkkkkkwk...",
    "....kwwwwwwwk...",
    "....kwkkkkwwk...",
    "....kwwwwwwwk...",
    "....kwkkkkkwk...",
    "..kkkwwwwwwwk...",
    ".kwwwkkkkwwwk...",
    "kwwkwkwwwwwwk...",
    "kwwwkkwwwwwwk...",
    "kwwwwkkkkkkkk...",
    "kwkwwwwk........",
    "kwwkwwwk........",
    ".kkkkkk.........",
    "................",
};
// Yellow counts as light, so the rays and the glass vanish from the greyed twin, leaving the
// outline and the dark pixels of the base.
constexpr PixelMap kLightBulb = {
    "...Y...Y...Y....",
    "....Y.kkk.Y.....",
    "....kkYYYkk.....",
    "...kYwwYYYYk....",
    "..kYwYYYYYYYk...",
    "YYkYYYYYYYYYkYY.",
    "..kYYYYYYYYYk...",
    "...kYYYYYYYk....",
    "....kYYYYYk.....",
    ".....kYYYk......",
    ".....kdsdk......",
    ".....ksdsk......",
    ".....kdsdk......",
    "......kkk.......",
    "................",
    "................",
};
constexpr PixelMap kTwoLettersUnderArrow = {
    "................",
    "..R.........R...",
    ".RR.........RR..",
    "RRRRRRRRRRRRRRR.",
    ".RR.........RR..",
    "..R.........R...",
    "................",
    "..n........n....",
    ".nnn......nnn...",
    ".n.n......n.n...",
    "nn.nn....nn.nn..",
    "nnnnn....nnnnn..",
    "n...n....n...n..",
    "n...n....n...n..",
    "................",
    "................",
};
constexpr PixelMap kWindowPicture = {
    "................",
    "....kkkkkkk.....",
    "....kwwwwwk.....",
    "....kwkkkwk.....",
    "....kwwwwwk.....",
    ".kkkkkkkkkkkkk..",
    "kssssssssssssk..",
    "ksssssssssGssk..",
    "kddddddddddddk..",
    "kdkkkkkkkkkkdk..",
    "kdkwwwwwwwwkdk..",
    "kkkwkkkkkkwkkk..",
    "...kwwwwwwk.....",
    "...kwkkkkwk.....",
    "...kkkkkkkk.....",
    "................",
};
// clang-format on

const PixelMap &pixelMap(ToolbarPicture picture) {
    switch (picture) {
    case ToolbarPicture::GreenLamp:
        return kGreenLamp;
    case ToolbarPicture::RedLamp:
        return kRedLamp;
    case ToolbarPicture::HandWriting:
        return kHandWriting;
    case ToolbarPicture::HandWithPen:
        return kHandWithPen;
    case ToolbarPicture::ListWithArrow:
        return kListWithArrow;
    case ToolbarPicture::LetterA:
        return kLetterA;
    case ToolbarPicture::HandWithPrintout:
        return kHandWithPrintout;
    case ToolbarPicture::LightBulb:
        return kLightBulb;
    case ToolbarPicture::TwoLettersUnderArrow:
        return kTwoLettersUnderArrow;
    }
    // Reached by a value that has no case above, such as an enumerator added to the header alone.
    return kGreenLamp;
}

QImage emptyBitmap(int width) {
    QImage image(width, kSide, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (const PaletteEntry &entry : kPalette) {
        table.append(entry.colour);
    }
    // setPixel takes only indices that lie inside this table, so it has to be set before pixels
    // are written.
    image.setColorTable(table);
    return image;
}

// The normal image at x 0 and, at x 16, its greyed twin: every dark pixel of
// the drawing becomes grey with a white one below right, every light pixel
// becomes background.
QImage twoImageBitmap(const PixelMap &map) {
    QImage image = emptyBitmap(2 * kSide);
    const int background = paletteIndex(map[kSide - 1][0]);
    // A new QImage has undefined pixels, and on an indexed one fill takes a colour index. The
    // right half depends on this, as light pixels are skipped below and simply stay background.
    image.fill(background);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            image.setPixel(x, y, static_cast<uint>(paletteIndex(map[y][x])));
        }
    }
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int index = paletteIndex(map[y][x]);
            // qGray weighs red, green and blue by 11, 16 and 5 out of 32. Silver gives exactly 192
            // and is light, like yellow (215) and white; aqua (167) and lime (127) are dark.
            if (index == background || qGray(kPalette[index].colour) >= 192) {
                continue;
            }
            image.setPixel(kSide + x, y, kGrey);
            // The bounds keep the write inside the image and the read inside the map. White goes
            // only where the drawing itself has background: in the green lamp, black at (13, 3)
            // gives grey at (29, 3) and white at (30, 4), while black at (5, 1) gives no white
            // because (6, 2) is silver.
            if (x + 1 < kSide && y + 1 < kSide &&
                image.pixelIndex(kSide + x + 1, y + 1) == background &&
                paletteIndex(map[y + 1][x + 1]) == background) {
                image.setPixel(kSide + x + 1, y + 1, kWhite);
            }
        }
    }
    return image;
}

// The colour of the bottom-left pixel made transparent.
QPixmap transparentPixmap(QImage image) {
    // One table entry changes, so every pixel with the corner's index turns transparent, not just
    // the corner. The twin's corner is still background, since white lands one column right of its
    // source and never in column 0.
    const int transparent = image.pixelIndex(0, image.height() - 1);
    image.setColor(transparent, qRgba(0, 0, 0, 0));
    return QPixmap::fromImage(image);
}

} // namespace

// The background is still opaque olive in this image; it becomes transparent only in the icons.
QImage toolbarBitmap(ToolbarPicture picture) {
    return twoImageBitmap(pixelMap(picture));
}

QIcon toolbarPicture(ToolbarPicture picture) {
    const QImage bitmap = toolbarBitmap(picture);
    QIcon icon;
    icon.addPixmap(transparentPixmap(bitmap.copy(0, 0, kSide, kSide)), QIcon::Normal);
    // With no disabled pixmap of its own, the icon would get one that Qt derives from the normal
    // image.
    icon.addPixmap(transparentPixmap(bitmap.copy(kSide, 0, kSide, kSide)), QIcon::Disabled);
    return icon;
}

QIcon windowPicture() {
    // Only the left half is kept, so the twin is computed and dropped.
    QImage image = twoImageBitmap(kWindowPicture).copy(0, 0, kSide, kSide);
    QIcon icon;
    icon.addPixmap(transparentPixmap(image));
    return icon;
}
