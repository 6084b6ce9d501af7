#include "TrayIconImages.h"

#include "res/Resources.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

QIcon TrayIconImages(int iconId)
{
    const QString name = IconThemeName(iconId);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    QIcon result;
    for (const QString& file : IconResourceFiles(iconId)) {
        // Each picture is read by the format its name gives: a reader that
        // must find the format from the contents loads every image plugin
        // Qt has (SVG, JPEG, GIF...) to ask each, and keeps them all.
        const QByteArray format = QFileInfo(file).suffix().toLatin1();
        if (format == "ico") {
            result.addFile(file);  // found by its name: every image in the file
            continue;
        }
        QImageReader reader(file, format);
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            result.addPixmap(QPixmap::fromImage(image));
    }
    return result;
}
