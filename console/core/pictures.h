#pragma once
// The console's pictures: our own drawings (SVG files compiled into the library as
// the resource folder ":/ospreon/pictures") and the desktop's icon theme.

#include <QIcon>
#include <QImage>
#include <QString>

namespace ospreon::console {

// Our drawing `name` ("start" for pictures/start.svg) rendered at `size` x `size`
// pixels; a null image when there is no such drawing.
QImage RenderPicture(const QString& name, int size);

// Our drawing `name` as an icon with pixmaps of the usual sizes (16 to 32).
QIcon OwnIcon(const QString& name);

// The icon theme's `themeName` when the theme has it, else our drawing `ownName`.
QIcon ThemeIcon(const QString& themeName, const QString& ownName);

// Without a desktop session Qt knows no icon theme: this names the first installed
// of Breeze and Adwaita (searching Qt's theme paths and the XDG data folders) as
// the theme and as the fallback theme. A theme that is set already is kept.
void SetUpIconTheme();

} // namespace ospreon::console
