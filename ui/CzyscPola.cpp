/*
 * Resets the display: both status panels go blank, the counter and status fields show "0", and the
 * flag is raised last.
 */
#include "ui/Parag.h"
#include "ui/TForm1.h"

#include <QLineEdit>

void TForm1::CzyscPola() {
    setPanelText(1, QString());
    setPanelText(0, QString());
    const QString zero = QStringLiteral("0");
    for (QLineEdit *field : {EditLicznik, EditTNad, EditTOdb, EditBledy, EditStatusOK, EditStatusBe,
                             EditZlaOdp, EditNak, EditStZmiana, EditStatus, EditCzas}) {
        field->setText(zero);
    }
    Parag::FieldsCleared = true;
}
