/*
 * Finds a control of the window by its object name, among the actions first and then among the
 * tool buttons, and sets it off.
 */
#include "CommandDriver.h"

#include <QAction>
#include <QToolButton>

QStringList printerCommandControls() {
    return {
        QStringLiteral("Paragon1"),         QStringLiteral("SBParagon3"),
        QStringLiteral("Paragonzkorekt1"),  QStringLiteral("SBKorekta"),
        QStringLiteral("Stawki"),           QStringLiteral("SBStawki"),
        QStringLiteral("Wprowadstawki1"),   QStringLiteral("SBStawkiVat"),
        QStringLiteral("SBOdczytajStawki"), QStringLiteral("Raportdobowy1"),
        QStringLiteral("SBRaport"),         QStringLiteral("Wyswietlacz"),
        QStringLiteral("SBWyswietlacz"),
    };
}

bool fireControl(TForm1 *form, const QString &objectName) {
    // True means that the control was found, not that a command ran: click() on a disabled button
    // does nothing.
    if (auto *action = form->findChild<QAction *>(objectName)) {
        action->trigger();
        return true;
    }
    if (auto *button = form->findChild<QToolButton *>(objectName)) {
        button->click();
        return true;
    }
    return false;
}
