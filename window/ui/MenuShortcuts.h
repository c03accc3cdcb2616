// Shortcut keys of the menu: a key that matches a menu item's shortcut
// anywhere in the window, also with no control focused, is consumed; the
// item's command runs only if the item is enabled. So F10 never reaches the
// menu bar, whether "Przerwij test bajtu" is enabled or not.
#pragma once

class TForm1;

void installMenuShortcuts(TForm1 *form);
