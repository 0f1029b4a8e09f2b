#pragma once
// Screen readers name a menu item after its text without the mnemonic marks. The
// toolkit removes only the first mark: a text with two ("&S&top Monitor") would be
// read as "S&top Monitor". Installed once, this answers for the menu items whose
// text has more than one mark, naming them after the plain text (ui::PlainText),
// and leaves every other item to the toolkit.

class QAccessibleInterface;
class QAction;

namespace ospreon::console {

void InstallMenuItemNames();

// The accessible face of `action` in its menus; null when the toolkit's serves.
QAccessibleInterface* MenuItemAccessible(QAction* action);

} // namespace ospreon::console
