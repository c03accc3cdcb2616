// How the window reads with the faces and styles of the platform it runs on:
// every label's text ends before the field of its row, and the display
// fields draw their numbers in the window's text colour, as the labels are
// drawn, in every style the platform offers, also under a colour scheme that
// gives the text of edit fields a colour of its own. Under Wine it runs on
// Qt's Windows platform (GDI's fonts and metrics, the Windows styles).
#include "FormFixture.h"

#include "ui/TForm1.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

namespace {

// Pixels of a widget's picture whose colour leans clearly to red or to blue.
struct Leaning {
    int red = 0;
    int blue = 0;
};

Leaning leaningOf(QWidget *widget) {
    const QImage picture = widget->grab().toImage();
    Leaning leaning;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            if (colour.red() > colour.blue() + 60 && colour.red() > colour.green() + 60) {
                ++leaning.red;
            } else if (colour.blue() > colour.red() + 60 && colour.blue() > colour.green() + 60) {
                ++leaning.blue;
            }
        }
    }
    return leaning;
}

} // namespace

class LabelsAndDisplays : public QObject {
    Q_OBJECT

    FormFixture fixture;
    TForm1 *form = nullptr;
    QString startStyle;

    QList<QLineEdit *> displays() const {
        return {form->EditStatus,   form->EditStZmiana, form->EditLicznik, form->EditStatusOK,
                form->EditStatusBe, form->EditTNad,     form->EditTOdb,    form->EditZlaOdp,
                form->EditNak,      form->EditBledy,    form->EditCzas};
    }

  private slots:
    void initTestCase() { startStyle = QApplication::style()->name(); }

    void cleanup() {
        fixture.destroy();
        QApplication::setStyle(startStyle);
        QApplication::setPalette(QApplication::style()->standardPalette());
        QApplication::setPalette(QPalette());
    }

    void labelsEndBeforeTheirFields() {
        form = fixture.create();
        const struct {
            QLabel *label;
            QWidget *field;
        } rows[] = {
            {form->Label6, form->CBPort},        {form->Label7, form->CBPredkosc},
            {form->Label5, form->ETime},         {form->Label8, form->EditStatus},
            {form->Label9, form->EditStZmiana},  {form->Label1, form->EditLicznik},
            {form->Label10, form->EditStatusOK}, {form->Label11, form->EditStatusBe},
            {form->Label2, form->EditTNad},      {form->Label3, form->EditTOdb},
            {form->Label12, form->EditZlaOdp},   {form->Label13, form->EditNak},
            {form->Label4, form->EditBledy},
        };
        const QFontInfo face(form->Label8->font());
        for (const auto &[label, field] : rows) {
            const int textEnd = label->x() + label->fontMetrics().horizontalAdvance(label->text());
            QVERIFY2(label->geometry().right() < field->x() && textEnd <= field->x(),
                     qPrintable(QStringLiteral("\"%1\" in %2 %3 px: its text ends at %4, its "
                                               "label at %5, its field begins at %6")
                                    .arg(label->text(), face.family())
                                    .arg(face.pixelSize())
                                    .arg(textEnd)
                                    .arg(label->geometry().right() + 1)
                                    .arg(field->x())));
        }
        // The time's label stands above its field, and ends before the group beside it.
        QVERIFY(form->LabelCzas->geometry().bottom() < form->EditCzas->y());
        QVERIFY(form->LabelCzas->x() +
                    form->LabelCzas->fontMetrics().horizontalAdvance(form->LabelCzas->text()) <=
                form->GBTest->x());
    }

    void displaysInTheWindowTextColour_data() {
        QTest::addColumn<QString>("style");
        for (const QString &style : QStyleFactory::keys()) {
            QTest::newRow(qPrintable(style)) << style;
        }
    }

    void displaysInTheWindowTextColour() {
        QFETCH(QString, style);
        QApplication::setStyle(style);
        // A scheme in which an edit field's text and the window's text differ.
        QPalette scheme = QApplication::palette();
        scheme.setColor(QPalette::Active, QPalette::Text, QColor(220, 0, 0));
        scheme.setColor(QPalette::Inactive, QPalette::Text, QColor(220, 0, 0));
        scheme.setColor(QPalette::Active, QPalette::WindowText, QColor(0, 0, 220));
        scheme.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0, 0, 220));
        QApplication::setPalette(scheme);
        form = fixture.create();

        for (QLineEdit *field : displays()) {
            const char *name = qPrintable(field->objectName());
            QVERIFY2(field->isReadOnly() && field->isEnabled(), name);
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                QVERIFY2(field->palette().color(group, QPalette::Text) ==
                             field->palette().color(group, QPalette::WindowText),
                         name);
            }
            field->setText(QStringLiteral("8888"));
            const Leaning leaning = leaningOf(field);
            QVERIFY2(leaning.red == 0 && leaning.blue > 0,
                     qPrintable(QStringLiteral("%1 in %2: %3 red pixels, %4 blue")
                                    .arg(field->objectName(), style)
                                    .arg(leaning.red)
                                    .arg(leaning.blue)));
        }
        // The input fields keep the edit fields' text colour.
        form->ETime->setText(QStringLiteral("8888"));
        QCOMPARE(form->ETime->palette().color(QPalette::Active, QPalette::Text), QColor(220, 0, 0));
        QVERIFY(leaningOf(form->ETime).red > 0);

        // A group disabled for a run greys its displays; enabled again, they
        // read as before.
        form->GBTest->setEnabled(false);
        QVERIFY(leaningOf(form->EditLicznik).blue == 0);
        form->GBTest->setEnabled(true);
        QVERIFY(leaningOf(form->EditLicznik).blue > 0);
    }
};

QTEST_MAIN(LabelsAndDisplays)
#include "tst_labels_and_displays.moc"
