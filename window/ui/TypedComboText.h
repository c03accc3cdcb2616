// An editable combo box whose typed text matches none of its entries has no
// entry selected, while it keeps showing the typed text.
#pragma once

class QComboBox;

void followTypedText(QComboBox *combo);
