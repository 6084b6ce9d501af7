#include "GameInstall.h"

#include "framework/core/Desktop.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

QString GameRecordFile()
{
    // The first folder of the system's configuration folders (an absolute
    // one: a relative entry would name a folder below wherever we were
    // started), as QSettings takes it for a record of the whole machine.
    QString folder = QStringLiteral("/etc/xdg");
    for (const QString& dir : qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir)) {
            folder = dir;
            break;
        }
    }
    return folder + QStringLiteral("/Id/Quake III Arena.conf");
}

std::optional<QString> ReadGameInstallPath()
{
    // The record is read as the preferences store reads its own file, but
    // for one difference: the value is one text, also where it holds a comma
    // ("/opt/games/Quake III, Arena"), which QSettings would read as a list.
    QFile file(GameRecordFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QVariant value;
    for (const auto& [key, entry] : IniFile(file.readAll()).section(QString(), IniFile::Commas::AreText))
        if (key == u"INSTALLPATH")
            value = entry;
    if (!value.isValid())
        return std::nullopt;
    QByteArray path = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toLocal8Bit();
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
