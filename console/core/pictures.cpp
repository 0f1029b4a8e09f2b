#include "console/core/pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QSvgRenderer>

namespace ospreon::console {

namespace {

// Menus, lists and toolbars; larger pictures of the program (a desktop's launcher)
// come from the installed SVG through the desktop entry. Larger renderings would
// also be filled on Qt's GUI thread pool, whose idle worker outlives the program's
// last paint and is reported by the sanitizer build's leak check at exit.
const int kIconSizes[] = {16, 22, 24, 32};

// Themes whose icons suit a Qt program, in order of preference.
const char* const kThemes[] = {"breeze", "Adwaita"};

QString PicturePath(const QString& name)
{
    return QStringLiteral(":/ospreon/pictures/") + name + QStringLiteral(".svg");
}

// Where icon themes live: Qt's search paths and <XDG data folder>/icons.
QStringList ThemeFolders()
{
    QStringList folders = QIcon::themeSearchPaths();
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(data + QStringLiteral("/icons"));
    folders.append(QStringLiteral("/usr/share/icons"));
    folders.removeDuplicates();
    return folders;
}

} // namespace

QImage RenderPicture(const QString& name, int size)
{
    QSvgRenderer renderer(PicturePath(name));
    if (!renderer.isValid())
        return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return image;
}

QIcon OwnIcon(const QString& name)
{
    QIcon icon;
    for (int size : kIconSizes) {
        const QImage image = RenderPicture(name, size);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon ThemeIcon(const QString& themeName, const QString& ownName)
{
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    return OwnIcon(ownName);
}

void SetUpIconTheme()
{
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return;
    const QStringList folders = ThemeFolders();
    for (const char* theme : kThemes) {
        for (const QString& folder : folders) {
            if (!QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(theme) +
                                   QStringLiteral("/index.theme")))
                continue;
            QStringList paths = QIcon::themeSearchPaths();
            if (!paths.contains(folder)) {
                paths.append(folder);
                QIcon::setThemeSearchPaths(paths);
            }
            QIcon::setThemeName(QLatin1String(theme));
            QIcon::setFallbackThemeName(QLatin1String(theme));
            return;
        }
    }
}

} // namespace ospreon::console
