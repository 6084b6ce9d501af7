#include "GameInstall.h"

#include "framework/core/Desktop.h"

#include <QDir>
#include <QSettings>
#include <QStringList>

std::optional<QString> ReadGameInstallPath()
{
    QSettings record(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Id"),
                     QStringLiteral("Quake III Arena"));
    // Only the game's own record, not an organisation-wide "Id.conf".
    record.setFallbacksEnabled(false);
    const QVariant value = record.value(QStringLiteral("INSTALLPATH"));
    if (!value.isValid() || value.typeId() == QMetaType::QStringList)
        return std::nullopt;
    QByteArray path = value.toString().toLocal8Bit();
    // The value is text up to its first zero byte.
    if (const qsizetype zero = path.indexOf('\0'); zero >= 0)
        path.truncate(zero);
    if (path.size() > MAX_INSTALL_PATH)
        return std::nullopt;
    // A relative path in a record of the whole machine is relative to
    // nothing: taken from wherever the user happened to start us, it would
    // run some other folder's quake3.exe.
    QString installPath = QString::fromLocal8Bit(path);
    if (!QDir::isAbsolutePath(installPath))
        return std::nullopt;
    return installPath;
}

void LaunchInstalledGame(const QByteArray& address)
{
    const std::optional<QString> installPath = ReadGameInstallPath();
    if (!installPath)
        return;
    const QString program = *installPath + QStringLiteral("/quake3.exe");
    const QString parameters = QStringLiteral("connect ") + QString::fromLatin1(address);
    fw::desktop().startProgram(program, parameters.split(QLatin1Char(' '), Qt::SkipEmptyParts),
                               *installPath);
}
