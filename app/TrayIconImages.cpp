#include "TrayIconImages.h"

#include "res/Resources.h"

QIcon TrayIconImages(int iconId)
{
    const QString name = IconThemeName(iconId);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    QIcon result;
    for (const QString& file : IconResourceFiles(iconId))
        result.addFile(file);
    return result;
}
